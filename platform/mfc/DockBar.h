// CDockBar: the strip along one edge of a frame (or the inside of a floating frame) that holds
// docked control bars in rows (columns for the left and right edges).
#pragma once

#include "mfc/Array.h"
#include "mfc/ControlBar.h"

class CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL bFloating = FALSE);
    ~CDockBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    using CControlBar::Create;
    // Docks the bar at lpRect (screen coordinates: into the row under its middle) or in a new
    // row at the end; it becomes a child of this dock bar.
    void DockControlBar(CControlBar* pBar, LPCRECT lpRect = nullptr);
    // Takes the bar out (its entry other than at nPosExclude); FALSE when it is not docked here.
    // A floating dock bar that is left without bars hides (or destroys) its frame.
    BOOL RemoveControlBar(CControlBar* pBar, int nPosExclude = -1, int nAddPlaceHolder = 0);
    int GetDockedCount() const;
    int GetDockedVisibleCount() const;
    // The index of the bar in m_arrBars, -1 when absent.
    int FindBar(CControlBar* pBar, int nPosExclude = -1) const;

    BOOL IsDockBar() const override { return TRUE; }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    void DoPaint(CDC* pDC) override;

    afx_msg LRESULT OnSizeParentDock(WPARAM wParam, LPARAM lParam);

    BOOL m_bFloating;
    // The docked bars in order, rows ended by a null entry (the first entry is null too).
    CPtrArray m_arrBars;

protected:
    // Where a bar whose rectangle (client coordinates) has its middle at ptMid goes in the rows.
    int Insert(CControlBar* pBar, const CRect& rect, CPoint ptMid);

    BOOL m_bLayoutQuery;
    CRect m_rectLayout;

    DECLARE_MESSAGE_MAP()
};
