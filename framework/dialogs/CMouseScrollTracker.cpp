/*
 * Holds the mouse capture for the tracker's lifetime and turns moves into new band sizes.
 */
#include "framework/dialogs/CMouseScrollTracker.h"

#include "framework/dialogs/CAFDialogContainer.h"

CMouseScrollTrackerSizeBand::CMouseScrollTrackerSizeBand(CAFDialogContainer* container, int band, int y)
    : m_container(container), m_band(band)
{
    const DialogBand& b = container->Bands()[band];
    // Keeps the border from jumping to the pointer: top 100, height 50 and a press at 153 give 3.
    m_grabOffset = y - b.top - b.height;
    container->SetCapture();
}

CMouseScrollTrackerSizeBand::~CMouseScrollTrackerSizeBand()
{
    if (m_container->m_hWnd && ::GetCapture() == m_container->m_hWnd) ::ReleaseCapture();
}

void CMouseScrollTrackerSizeBand::OnMove(int, int y) { m_container->SizeBandTo(m_band, y, m_grabOffset); }
