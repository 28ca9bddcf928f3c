// The hidden window the light-buffer and visibility passes render through: a popup that is never
// shown, whose client area is exactly the requested size. Callers make the back buffer on it.
#pragma once

#include "mfc/WindowImpl.h"

class CBackBWnd : public CWindowImpl<CBackBWnd, CWindow, CNullTraits> {
public:
    CBackBWnd(int width, int height);
    ~CBackBWnd() override;
    CBackBWnd(const CBackBWnd&) = delete;
    CBackBWnd& operator=(const CBackBWnd&) = delete;

    BEGIN_MSG_MAP(CBackBWnd)
    MESSAGE_HANDLER(WM_NCCALCSIZE, OnNcCalcSize)
    END_MSG_MAP()

private:
    LRESULT OnNcCalcSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    int m_width;
    int m_height;
};
