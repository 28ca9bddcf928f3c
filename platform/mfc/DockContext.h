// CDockContext: dragging a control bar with the mouse to another edge of its frame or out into a
// floating frame, and double-click toggling between the two.
#pragma once

#include "mfc/Geometry.h"
#include "win32/kernel/Types.h"

class CControlBar;
class CDockBar;
class CFrameWnd;

class CDockContext {
public:
    explicit CDockContext(CControlBar* pBar);
    virtual ~CDockContext() = default;

    // Tracks the mouse from pt (screen coordinates) until the button is released (the bar docks
    // where its outline is over a dock bar it may use, or floats there), Escape or a lost
    // capture cancels.
    virtual void StartDrag(CPoint pt);
    // Floats a docked bar (at its last floating place) or docks a floating one (at its last
    // docked place).
    void ToggleDocking();

    CControlBar* m_pBar;
    CFrameWnd* m_pDockSite;
    DWORD m_dwDockStyle;
    DWORD m_dwOverDockStyle;
    BOOL m_bDragging;
    CPoint m_ptLast;
    CRect m_rectDragHorz;
    CRect m_rectDragVert;
    UINT m_uMRUDockID;
    CRect m_rectMRUDockPos;
    CPoint m_ptMRUFloatPos;

protected:
    BOOL Track();
    void Move(CPoint pt);
    void EndDrag();
    void CancelLoop();
    void DrawFocusRect(BOOL bRemoveRect = FALSE);
    // The alignment (CBRS_ALIGN_xxx) of a dock bar under the outline that the bar may use, or 0.
    DWORD CanDock();
    CDockBar* GetDockBar(DWORD dwOverDockStyle);

    CRect m_rectLast;
    BOOL m_bRectDrawn;
};
