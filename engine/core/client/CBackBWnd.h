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

    // A new size, with a new back buffer in place of the old one; without one where it cannot be
    // made (m_made says why).
    void Resize(int width, int height);

    BEGIN_MSG_MAP(CBackBWnd)
    MESSAGE_HANDLER(WM_NCCALCSIZE, OnNcCalcSize)
    END_MSG_MAP()

    int m_width;
    int m_height;
    tvhBackBufferWrapper m_backBuffer;
    // How the window and its back buffer were made: S_OK, E_OUTOFMEMORY where memory ran short for
    // either, another error otherwise.
    HRESULT m_made = E_FAIL;

private:
    LRESULT OnNcCalcSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
};

}  // namespace tolmvis
