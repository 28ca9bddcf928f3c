#include "engine/render/CBackBWnd.h"

namespace {

constexpr DWORD kHiddenPopup = WS_POPUP | WS_BORDER;  // 0x80800000, never made visible

}  // namespace

CBackBWnd::CBackBWnd(int width, int height) : m_width(width), m_height(height)
{
    RECT rect = {0, 0, width, height};
    if (Create(nullptr, rect, "LIGTHBUFFER", kHiddenPopup))
        MoveWindow(0, 0, width, height, TRUE);
}

CBackBWnd::~CBackBWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

LRESULT CBackBWnd::OnNcCalcSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const LRESULT result = DefWindowProc(message, wParam, lParam);
    // No border: the whole window is client area of exactly the requested size. The first
    // rectangle is at lParam with either wParam, so creation already gets it (a move to the same
    // place need not ask again).
    *reinterpret_cast<RECT*>(lParam) = RECT{0, 0, m_width, m_height};
    return result;
}
