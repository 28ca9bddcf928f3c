/*
 * Computes, when a part is constructed, where it is drawn and shown: its place on the screen, a
 * source rectangle at the back buffer's top-left corner, a destination in the window's client
 * coordinates and a viewport of the same size. ScreenToNormalized later uses that viewport and the
 * owner's window to map a screen point.
 */
#include "engine/core/BackBufferPart_.h"

#include "engine/core/BackBuffer_.h"
#include "engine/core/EngineWindows.h"

BackBufferPart_::BackBufferPart_(Device_* device, BackBuffer_* owner, const RECT& area, LONG offsetX, LONG offsetY)
    : m_device(device), m_owner(owner), m_area(area), m_offsetX(offsetX), m_offsetY(offsetY), m_busy(0)
{
    m_screenRect = RECT{area.left + offsetX, area.top + offsetY, area.right + offsetX, area.bottom + offsetY};
    const LONG width = area.right - area.left;
    const LONG height = area.bottom - area.top;
    m_presentSource = RECT{0, 0, width, height};

    EngineWindows& windows = GetEngineWindows();
    POINT topLeft = {m_screenRect.left, m_screenRect.top};
    POINT bottomRight = {m_screenRect.right, m_screenRect.bottom};
    // Reads the owner's window, so the owner must have its handle set before it creates parts.
    windows.ScreenToClientPoint(owner->m_window, &topLeft);
    windows.ScreenToClientPoint(owner->m_window, &bottomRight);
    m_clientRect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};

    m_viewport.X = 0;
    m_viewport.Y = 0;
    m_viewport.Width = static_cast<DWORD>(width);
    m_viewport.Height = static_cast<DWORD>(height);
    m_viewport.MinZ = 0.0f;
    m_viewport.MaxZ = 1.0f;
}

void BackBufferPart_::ScreenToNormalized(const POINT& point, D3DVECTOR* result) const
{
    POINT client = point;
    GetEngineWindows().ScreenToClientPoint(m_owner->m_window, &client);
    const float width = static_cast<float>(m_viewport.Width);
    const float height = static_cast<float>(m_viewport.Height);
    result->x = static_cast<float>(client.x) * 2.0f / width - 1.0f;
    // Client y grows downwards, so the sign is turned: with a height of 200, y 50 gives 0.5.
    result->y = -(static_cast<float>(client.y) * 2.0f / height - 1.0f);
    result->z = 0.0f;
}
