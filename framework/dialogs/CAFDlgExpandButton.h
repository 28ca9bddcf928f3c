// The owner-drawn caption above a dialog container's band: icon and caption text (or a strip of
// tabs for a band that groups several dialogs), small command zones at its right end, expanding
// and collapsing on a click, band drags, border drags forwarded to the container, a context
// menu, tooltips, and a drop marker while a band is dragged over it.
#pragma once

#include "mfc/Button.h"
#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

#include <vector>

namespace Gdiplus {
class Bitmap;
class CachedBitmap;
class Font;
class Graphics;
}  // namespace Gdiplus

// Caption zones (zone flags) and caption state bits.
enum : DWORD {
    AFCAP_ZONE_HELP = 0x1,
    AFCAP_ZONE_EXPAND = 0x2,
    AFCAP_ZONE_4 = 0x4,
    AFCAP_ZONE_8 = 0x8,
    AFCAP_ZONE_RECVPROPS = 0x10,
    AFCAP_ZONE_SENDPROPS = 0x20,
    AFCAP_ZONE_40 = 0x40,
    AFCAP_ZONE_OVERLAY = 0x80,
    AFCAP_ZONE_CONTENTS = 0x100,
    AFCAP_ZONE_CONTENTS3 = 0x200,
    AFCAP_ZONE_LOADCONTENTS = 0x20000000,
    AFCAP_ZONE_SCROLLLEFT = 0x40000000,
    AFCAP_ZONE_SCROLLRIGHT = 0x80000000,

    AFCAP_STATE_EXPANDED = 0x1,
    AFCAP_STATE_PRESSED = 0x2,
    AFCAP_STATE_RESIZABLE_ABOVE = 0x4,
    AFCAP_STATE_TABCLICKED = 0x8
};

struct CaptionTab {
    CString text;
    Gdiplus::Bitmap* icon = nullptr;
    int bandId = 0;
    int widthA = 0;
    int widthB = 0;
    int iconWidth = 0;
};

// Process-wide caption text colours.
COLORREF GetExpandedCaptionColor();
COLORREF GetCollapsedCaptionColor();
COLORREF GetLockedCaptionColor();
COLORREF DarkenColor(COLORREF colour);
bool IsOption41Enabled();
// Forgets the loaded colours and the cached options (for a new application).
void ResetCaptionColors();

class CAFDlgExpandButton : public CButton {
    DECLARE_DYNAMIC(CAFDlgExpandButton)
public:
    CAFDlgExpandButton(Gdiplus::Font* fontA, Gdiplus::Font* fontB, int insetX, int insetY);
    ~CAFDlgExpandButton() override;

    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    virtual void GetCaptionColors(COLORREF& top, COLORREF& bottom, COLORREF& dark);
    virtual bool UseSystemCaptionColors();
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

    void SetBand(int index, int id);
    void SetImages(Gdiplus::Bitmap* const* images);
    void SetFlags(DWORD flags);
    DWORD GetFlags() const { return m_zones; }
    void Lock() { m_locked = 1; }
    bool IsLocked() const { return m_locked != 0; }
    void SetExpanded(bool expanded);
    bool IsExpanded() const { return (m_state & AFCAP_STATE_EXPANDED) != 0; }
    void SetResizableAbove(bool resizable);
    DWORD GetStateBits() const { return m_state; }
    void SetBandIndex(int index) { m_bandIndex = index; }
    int GetBandIndex() const { return m_bandIndex; }
    void SetHelpId(int id) { m_helpId = id; }
    int GetHelpId() const { return m_helpId; }
    void SetToggle10(bool on) { m_toggle10 = on ? 1 : 0; }
    void SetTabs(const std::vector<int>& bandIds, bool keepActive, int activeIndex, bool forceNotify);
    void SelectTab(int tabIndex);
    const std::vector<CaptionTab>& Tabs() const { return m_tabs; }
    int GetSelectedTab() const { return m_selected; }
    // Where the text area ends and how far the tab strip is moved right (after a rendering).
    int GetTextAreaRight() const { return m_textRight; }
    int GetStripOffset() const { return m_stripOffset; }
    void ShowDropMarker(const CString& text);
    void HideDropMarker();
    void SetExplicitText(const CString& text);
    void Invalidate();
    // The composed caption text.
    CString ComposedText() const;
    const CString& CaptionText() const { return m_caption; }
    // The rectangle of a zone after the last rendering (empty when not shown).
    RECT ZoneRect(DWORD zone) const;
    // Renders the caption into the cache now (what DrawItem does when the cache is missing).
    void EnsureRendered();
    // The tab under a point of the client area after the last rendering; -1 for none.
    int TabAt(POINT point) const { return tabAt(CPoint(point.x, point.y)); }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnHelpMessage(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    enum ZoneSlot { kZ40, kZStore, kZLoad, kZ200, kZ20, kZ10, kZ8, kZ1, kZ2, kZ4, kZLeft, kZRight, kZoneSlots };
    static DWORD zoneFlag(int slot);
    Gdiplus::Bitmap* image(UINT id) const;
    Gdiplus::Bitmap* zoneImage(int slot) const;
    bool zoneShown(int slot) const;
    Gdiplus::Bitmap* loadIcon(UINT id, int height, int& width) const;
    int captionImageHeight() const;
    int measure(const CString& text, Gdiplus::Font* font) const;
    // One rendering pass; false when it must start again.
    bool render(Gdiplus::Bitmap*& out);
    void drawBackground(Gdiplus::Graphics& g, int width, int height);
    void drawText(Gdiplus::Graphics& g, const CString& text, Gdiplus::Font* font, COLORREF colour, float x, float y,
                  float w, float h, int align);
    int tabAt(CPoint point) const;
    int zoneAt(CPoint point) const;
    void runZone(DWORD zone);
    void forwardToParent(UINT message, CPoint point, UINT flags);
    LRESULT notifyParent(UINT message, WPARAM wParam, LPARAM lParam);

    Gdiplus::Font* m_fontA;
    Gdiplus::Font* m_fontB;
    int m_insetX;
    int m_insetY;
    CString m_caption;
    CString m_group;
    CString m_explicit;
    Gdiplus::Bitmap* m_icon = nullptr;
    int m_iconWidth = 0;
    int m_bandIndex = -1;
    int m_helpId = 0;
    DWORD m_zones = AFCAP_ZONE_HELP | AFCAP_ZONE_EXPAND;
    DWORD m_state = AFCAP_STATE_EXPANDED;
    DWORD m_pressedZone = 0;
    BYTE m_toggle8 = 0;
    BYTE m_toggle10 = 0;
    BYTE m_locked = 0;
    std::vector<CaptionTab> m_tabs;
    int m_selected = -1;
    int m_savedSelection = -1;
    int m_rememberedTab = 0;
    int m_firstVisible = 0;
    int m_textRight = 0;
    int m_stripOffset = 0;
    BYTE m_overflow = 0;
    BYTE m_fromRight = 0;
    Gdiplus::Bitmap* const* m_images = nullptr;
    Gdiplus::Bitmap* m_cache = nullptr;
    RECT m_zoneRects[kZoneSlots] = {};
    POINT m_pressPoint = {};
};
