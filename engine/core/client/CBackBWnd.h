// The hidden window the scene drawers render pictures through: a popup that is never shown, whose
// client area is exactly the requested size, with a back buffer of its own.
#pragma once

#include "engine/core/client/HandleWrappers.h"
#include "mfc/WindowImpl.h"

namespace tolmvis {

class CBackBWnd : public CWindowImpl<CBackBWnd, CWindow, CNullTraits> {
public:
    CBackBWnd(int width, int height);
    ~CBackBWnd() override;
    CBackBWnd(const CBackBWnd&) = delete;
    CBackBWnd& operator=(const CBackBWnd&) = delete;

    // A new size, with a new back buffer in place of the old one.
    void Resize(int width, int height);

    BEGIN_MSG_MAP(CBackBWnd)
    MESSAGE_HANDLER(WM_NCCALCSIZE, OnNcCalcSize)
    END_MSG_MAP()

    int m_width;
    int m_height;
    tvhBackBufferWrapper m_backBuffer;

private:
    LRESULT OnNcCalcSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
};

}  // namespace tolmvis
