// CSliderCtrl: a trackbar of the common controls.
#pragma once

#include "mfc/Wnd.h"

// Drives a trackbar window by messages: the methods pack their arguments into WPARAM and LPARAM
// and cast the result back. The class has no fields of its own, so position, range, ticks and
// selection live in the control, and the window must exist before they are set or read.
class CSliderCtrl : public CWnd {
    DECLARE_DYNCREATE(CSliderCtrl)
public:
    CSliderCtrl() = default;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;

    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // The TRUE makes the control redraw the slider at its new position.
    void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    void GetRange(int& nMin, int& nMax) const
    {
        nMin = GetRangeMin();
        nMax = GetRangeMax();
    }
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin); }
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax); }
    // The minimum is sent without a redraw, so the control repaints at most once, when both ends
    // are in place.
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE)
    {
        SetRangeMin(nMin, FALSE);
        SetRangeMax(nMax, bRedraw);
    }
    int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
    // Returns the previous line size.
    int SetLineSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, nSize)); }
    int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
    int SetPageSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
    void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq)); }
    // The tick must lie inside the current range, so set the range first.
    BOOL SetTic(int nTic) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, nTic)); }
    void ClearTics(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(bRedraw)); }
    int GetNumTics() const { return static_cast<int>(SendMessage(TBM_GETNUMTICS)); }
    // Only the second message asks for a redraw, which then shows both new ends.
    void SetSelection(int nMin, int nMax)
    {
        SendMessage(TBM_SETSELSTART, FALSE, nMin);
        SendMessage(TBM_SETSELEND, TRUE, nMax);
    }
    void GetSelection(int& nMin, int& nMax) const
    {
        nMin = static_cast<int>(SendMessage(TBM_GETSELSTART));
        nMax = static_cast<int>(SendMessage(TBM_GETSELEND));
    }
    void ClearSel(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARSEL, static_cast<WPARAM>(bRedraw)); }
    // The control writes the rectangle through the pointer during the call.
    void GetChannelRect(LPRECT lprc) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
    void GetThumbRect(LPRECT lprc) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
    // TRUE for fLocation means the left side of a horizontal trackbar or the top of a vertical
    // one, FALSE the opposite end. The result is the buddy that was at that place before.
    CWnd* SetBuddy(CWnd* pWndBuddy, BOOL fLocation = TRUE)
    {
        return FromHandle(reinterpret_cast<HWND>(
            SendMessage(TBM_SETBUDDY, static_cast<WPARAM>(fLocation), reinterpret_cast<LPARAM>(AfxGetSafeHwnd(pWndBuddy)))));
    }
    CWnd* GetBuddy(BOOL fLocation = TRUE) const
    {
        return FromHandle(reinterpret_cast<HWND>(SendMessage(TBM_GETBUDDY, static_cast<WPARAM>(fLocation))));
    }
};
