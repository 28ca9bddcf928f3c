#include "engine/core/client/CBackBWnd.h"

#include "win32/kernel/LastError.h"

namespace tolmvis {

namespace {

constexpr DWORD kHiddenPopup = WS_POPUP | WS_BORDER;  // 0x80800000, never made visible

}  // namespace

CBackBWnd::CBackBWnd(int width, int height) : m_width(width), m_height(height)
{
    RECT rect = {0, 0, width, height};
    if (!Create(nullptr, rect, "BACKBUFFER", kHiddenPopup)) {
        m_made = ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : E_FAIL;
        return;
    }
    MoveWindow(0, 0, width, height, TRUE);
    m_made = m_backBuffer.CreateForWindow(m_hWnd);
}

CBackBWnd::~CBackBWnd()
{
    if (m_hWnd)
        DestroyWindow();
    m_backBuffer.Release();
}

void CBackBWnd::Resize(int width, int height)
{
    m_width = width;
    m_height = height;
    if (!m_hWnd)
        return;
    MoveWindow(0, 0, width, height, TRUE);
    // The old size's back buffer is not drawn into in place of one that could not be made.
    m_made = m_backBuffer.CreateForWindow(m_hWnd);
    if (FAILED(m_made))
        m_backBuffer.Release();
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

}  // namespace tolmvis
