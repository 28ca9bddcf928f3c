// CStatic: a text, icon or frame; owner-drawn statics are drawn by DrawItem.
#pragma once

#include "mfc/Wnd.h"
#include "win32/controls/Static.h"

// Wraps a static control, which holds the icon itself. Owner drawing enters through OnChildNotify,
// which passes the draw structure to the virtual DrawItem.
class CStatic : public CWnd {
    DECLARE_DYNCREATE(CStatic)
public:
    CStatic() = default;

    virtual BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    using CWnd::Create;
    // Returns the previous icon, so the caller can still release it.
    HICON SetIcon(HICON hIcon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon))); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
