/*
 * Paints and drives the caption button of a band: text or a strip of tabs on the left, clickable
 * zones on the right. Setters change fields and drop the cached bitmap through Invalidate; the
 * next DrawItem or button press rebuilds it through EnsureRendered and render. Besides painting,
 * render records the zone rectangles and strip position that zoneAt, tabAt and the tooltips read,
 * so hit tests describe the last finished layout. Clicks, drags and menu choices change the
 * selection or the state bits and then reach the parent window as messages, which usually carry
 * the band index or a tab's band id.
 */
#include "framework/dialogs/CAFDlgExpandButton.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/ImageResources.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/FrameworkDialogLinks.h"
#include "framework/toolbars/MainFrameLookup.h"
#include "framework/toolbars/StatusPrompt.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"
#include "mfc/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Registered messages get their number at run time, and the same string yields the same number for
// every caller. They are therefore variables and could not be used as case labels.
const UINT wmParentIsDlgCont = ::RegisterWindowMessageA(AFMSG_PARENT_IS_DLG_CONT);
const UINT wmIsDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);

// The string with an id, up to its first '\n'.
CString firstField(UINT id)
{
    CString text;
    // Id 0 stands for "no string", and a string that fails to load is treated the same way, so
    // callers get an empty text in both cases.
    if (id == 0 || !AFLoadString(id, text)) return CString();
    int nl = text.Find('\n');
    return nl >= 0 ? text.Left(nl) : text;
}

Gdiplus::Color colourOf(COLORREF c) { return Gdiplus::Color(Gdiplus::ColorRefToArgb(c)); }

// A missing image counts as 0 by 0, so the layout code can add up widths without testing each
// pointer; a zone without an image then takes no room and cannot be hit.
int widthOf(Gdiplus::Bitmap* b) { return b ? static_cast<int>(b->GetWidth()) : 0; }
int heightOf(Gdiplus::Bitmap* b) { return b ? static_cast<int>(b->GetHeight()) : 0; }

}  // namespace

IMPLEMENT_DYNAMIC(CAFDlgExpandButton, CButton)

BEGIN_MESSAGE_MAP(CAFDlgExpandButton, CButton)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_HELP, &CAFDlgExpandButton::OnHelpMessage)
END_MESSAGE_MAP()

CAFDlgExpandButton::CAFDlgExpandButton(Gdiplus::Font* fontA, Gdiplus::Font* fontB, int insetX, int insetY)
    : m_fontA(fontA), m_fontB(fontB), m_insetX(insetX), m_insetY(insetY)
{
}

// Frees only what the button owns: the tab icons, its own icon and the cached bitmap. The fonts
// and the image array are borrowed, so they must stay valid for as long as the button can still
// draw.
CAFDlgExpandButton::~CAFDlgExpandButton()
{
    for (CaptionTab& t : m_tabs) delete t.icon;
    delete m_icon;
    delete m_cache;
}

BOOL CAFDlgExpandButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CButton::Create(caption, style, rect, parent, id);
}

int CAFDlgExpandButton::OnCreate(LPCREATESTRUCT lpcs)
{
    int result = CButton::OnCreate(lpcs);
    // With tooltips enabled, MFC asks OnToolHitTest which zone lies under the pointer.
    EnableToolTips(TRUE);
    return result;
}

// Translates an image id to its place in the array, which is packed without the gaps between the
// id ranges: 3200 to 3208 take slots 0 to 8, 3211 to 3237 take 9 to 35, 3242 to 3244 take 36 to
// 38, and 3248 takes 39. For example 3214 is slot 3214 - 3211 + 9 = 12. An id in a gap, or a call
// before SetImages, gives null. The array therefore needs 40 entries, which may be null.
Gdiplus::Bitmap* CAFDlgExpandButton::image(UINT id) const
{
    if (!m_images) return nullptr;
    int slot = -1;
    if (id >= 3200 && id <= 3208) slot = static_cast<int>(id - 3200);
    else if (id >= 3211 && id <= 3237) slot = static_cast<int>(id - 3211 + 9);
    else if (id >= 3242 && id <= 3244) slot = static_cast<int>(id - 3242 + 36);
    else if (id == 3248) slot = 39;
    return slot >= 0 ? m_images[slot] : nullptr;
}

int CAFDlgExpandButton::captionImageHeight() const { return heightOf(image(3200)); }

// The caller owns the returned bitmap and must delete it. An icon taller than the given height is
// scaled down in proportion: 48 by 32 at height 16 becomes 24 by 16. Smaller icons stay as they
// are, and a height of 0, as when no caption image is set, turns scaling off.
Gdiplus::Bitmap* CAFDlgExpandButton::loadIcon(UINT id, int height, int& width) const
{
    width = 0;
    Gdiplus::Bitmap* source = AFGetImage(id);
    if (!source) return nullptr;
    const int w = static_cast<int>(source->GetWidth()), h = static_cast<int>(source->GetHeight());
    if (height > 0 && h > height) {
        width = w * height / h;
        // For a very narrow icon the integer division can give 0, so the bitmap is made at least 1
        // pixel wide.
        auto* scaled = new Gdiplus::Bitmap(std::max(width, 1), height, PixelFormat32bppARGB);
        Gdiplus::Graphics g(scaled);
        g.DrawImage(source, 0, 0, std::max(width, 1), height);
        delete source;
        return scaled;
    }
    width = w;
    return source;
}

// The id packs two string ids: the low word names the caption and also the icon, the high word the
// group. For example 0x00120034 takes the caption from string 0x34 and the group from string 0x12.
// The full value is kept as the help id.
void CAFDlgExpandButton::SetBand(int index, int id)
{
    m_bandIndex = index;
    m_caption = firstField(static_cast<UINT>(id) & 0xFFFF);
    m_group = firstField((static_cast<UINT>(id) >> 16) & 0xFFFF);
    m_helpId = id;
    // The icon is scaled to the height of caption image 3200, so without that image loading is
    // left to SetImages.
    if (image(3200)) {
        delete m_icon;
        m_icon = loadIcon(static_cast<UINT>(m_helpId) & 0xFFFF, captionImageHeight(), m_iconWidth);
    }
    Invalidate();
}

// Keeps only the pointer, so the array must outlive its use here. The icon is loaded anew because
// its height depends on the caption image, which lets SetBand and SetImages be called in either
// order.
void CAFDlgExpandButton::SetImages(Gdiplus::Bitmap* const* images)
{
    m_images = images;
    delete m_icon;
    m_icon = loadIcon(static_cast<UINT>(m_helpId) & 0xFFFF, captionImageHeight(), m_iconWidth);
    Invalidate();
}

void CAFDlgExpandButton::SetFlags(DWORD flags)
{
    m_zones = flags;
    if (m_hWnd) Invalidate();
}

void CAFDlgExpandButton::SetExpanded(bool expanded)
{
    m_state = expanded ? (m_state | AFCAP_STATE_EXPANDED) : (m_state & ~AFCAP_STATE_EXPANDED);
    Invalidate();
}

void CAFDlgExpandButton::SetResizableAbove(bool resizable)
{
    DWORD state = resizable ? (m_state | AFCAP_STATE_RESIZABLE_ABOVE) : (m_state & ~AFCAP_STATE_RESIZABLE_ABOVE);
    // An unchanged state skips the costly redraw, so this can be called repeatedly at little cost.
    if (state != m_state) {
        m_state = state;
        Invalidate();
    }
}

void CAFDlgExpandButton::SetExplicitText(const CString& text)
{
    m_explicit = text;
    Invalidate();
}

// Every change that affects the picture must end here, because DrawItem only copies the cached
// bitmap. The zone rectangles are left alone, so hit tests keep working on the old layout until
// the next rendering.
void CAFDlgExpandButton::Invalidate()
{
    delete m_cache;
    m_cache = nullptr;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// An explicit text wins over everything. The "group: caption" form needs option 44, a group name
// and fewer than two tabs; otherwise the plain caption is used.
CString CAFDlgExpandButton::ComposedText() const
{
    if (!m_explicit.IsEmpty()) return m_explicit;
    if (AFIsOptionEnabled(44) && m_tabs.size() < 2 && !m_group.IsEmpty()) return m_group + ": " + m_caption;
    return m_caption;
}

int CAFDlgExpandButton::measure(const CString& text, Gdiplus::Font* font) const
{
    if (!font || text.IsEmpty()) return 0;
    // GDI+ needs a Graphics object to measure with; a 1 by 1 bitmap supplies one, so this also
    // works before the window exists.
    Gdiplus::Bitmap scratch(1, 1, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&scratch);
    Gdiplus::RectF box;
    const std::wstring w = AFWideText(text);
    g.MeasureString(w.c_str(), static_cast<INT>(w.size()), font, Gdiplus::PointF(0, 0), &box);
    return static_cast<int>(std::lround(box.Width));
}

// Tabs.

void CAFDlgExpandButton::SetTabs(const std::vector<int>& bandIds, bool keepActive, int activeIndex, bool forceNotify)
{
    // A forced message counts only if the first tab was selected on entry.
    forceNotify = forceNotify && m_selected == 0;
    bool notify = !keepActive;
    const int oldSelection = m_selected;
    for (CaptionTab& t : m_tabs) delete t.icon;
    m_tabs.clear();
    for (int id : bandIds) {
        CaptionTab t;
        t.bandId = id;
        t.text = firstField(static_cast<UINT>(id) & 0xFFFF);
        t.icon = loadIcon(static_cast<UINT>(id) & 0xFFFF, captionImageHeight(), t.iconWidth);
        // Both widths are stored because the selected tab is drawn in font A and the others in
        // font B, so a tab changes its width when it is selected. The 9 extra pixels cover the 5
        // pixel indent used when drawing and some room behind the text.
        t.widthA = measure(t.text, m_fontA) + t.iconWidth + 9;
        t.widthB = measure(t.text, m_fontB) + t.iconWidth + 9;
        if (m_rememberedTab != 0 && id == m_rememberedTab) {
            m_selected = static_cast<int>(m_tabs.size());
            keepActive = true;
            notify = true;
        }
        // The copy in the vector takes over the icon pointer; the local tab must not delete it.
        m_tabs.push_back(t);
    }
    Invalidate();
    // Without tabs there is no band to report, so the selection becomes -1 and the parent gets no
    // message.
    if (m_tabs.empty()) {
        m_selected = -1;
        return;
    }
    if (m_selected < 0 || m_selected >= static_cast<int>(m_tabs.size())) {
        // The old index no longer fits. If the active tab need not be kept, the last tab is
        // chosen, else the first: with old index 3 and two new tabs that gives 1 or 0. A button
        // that had no selection also starts at 0.
        m_selected = (!keepActive && oldSelection >= 0) ? static_cast<int>(m_tabs.size()) - 1 : 0;
        notify = true;
    }
    if (forceNotify || notify || (activeIndex >= 0 && activeIndex == m_selected))
        notifyParent(WM_AFDC_SELECTTAB, static_cast<WPARAM>(m_tabs[m_selected].bandId), m_bandIndex);
}

// Selecting a tab also expands the band. The parent handles the expand message completely before
// it receives the selection, since both are sent and not posted.
void CAFDlgExpandButton::SelectTab(int tabIndex)
{
    if (tabIndex < 0 || tabIndex >= static_cast<int>(m_tabs.size())) return;
    m_state |= AFCAP_STATE_EXPANDED;
    m_selected = tabIndex;
    Invalidate();
    notifyParent(WM_AFDC_EXPAND, 1, m_bandIndex);
    notifyParent(WM_AFDC_SELECTTAB, static_cast<WPARAM>(m_tabs[tabIndex].bandId), m_bandIndex);
}

// Adds a temporary selected tab that shows where a dragged band would land. Each call must be
// matched by one HideDropMarker before the next, because only one earlier selection is remembered.
void CAFDlgExpandButton::ShowDropMarker(const CString& text)
{
    // A caption without tabs is first turned into a tab of its own, so that the marker appears
    // beside it. This entry is given no band id, and HideDropMarker recognises it by that.
    if (m_tabs.empty()) {
        CaptionTab own;
        own.text = ComposedText();
        own.widthA = measure(own.text, m_fontA) + 9;
        own.widthB = measure(own.text, m_fontB) + 9;
        m_tabs.push_back(own);
    }
    CaptionTab marker;
    marker.text = text;
    marker.widthA = measure(text, m_fontA) + 9;
    marker.widthB = measure(text, m_fontB) + 9;
    m_tabs.push_back(marker);
    m_savedSelection = m_selected;
    m_selected = static_cast<int>(m_tabs.size()) - 1;
    Invalidate();
}

// Undoes ShowDropMarker and relies on the marker still being the last tab; called without it, this
// would remove a real tab.
void CAFDlgExpandButton::HideDropMarker()
{
    m_selected = m_savedSelection;
    m_savedSelection = -1;
    if (!m_tabs.empty()) {
        delete m_tabs.back().icon;
        m_tabs.pop_back();
    }
    if (m_tabs.size() == 1 && m_tabs[0].bandId == 0) {
        delete m_tabs[0].icon;
        m_tabs.clear();
    }
    Invalidate();
}

// Sends synchronously, so pointers to local variables may be passed in lParam. Without a window or
// a parent the result is 0, the same as a parent that does not answer.
LRESULT CAFDlgExpandButton::notifyParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    return parent ? ::SendMessageA(parent, message, wParam, lParam) : 0;
}

// Zones.

DWORD CAFDlgExpandButton::zoneFlag(int slot)
{
    // Indexed by slot, so the order must match the kZ constants. Slots before kZLeft are the
    // ordinary zones, which render lays out from left to right in this order; the two arrows come
    // last. Callers must rule out slot -1 first.
    static const DWORD flags[kZoneSlots] = {AFCAP_ZONE_40,        AFCAP_ZONE_CONTENTS,  AFCAP_ZONE_LOADCONTENTS,
                                            AFCAP_ZONE_CONTENTS3, AFCAP_ZONE_SENDPROPS, AFCAP_ZONE_RECVPROPS,
                                            AFCAP_ZONE_8,         AFCAP_ZONE_HELP,      AFCAP_ZONE_EXPAND,
                                            AFCAP_ZONE_4,         AFCAP_ZONE_SCROLLLEFT, AFCAP_ZONE_SCROLLRIGHT};
    return flags[slot];
}

bool CAFDlgExpandButton::zoneShown(int slot) const
{
    // The load zone has no switch of its own and appears together with the store zone.
    if (slot == kZLoad) return (m_zones & AFCAP_ZONE_CONTENTS) != 0;
    // The arrows follow the layout, not the flags: they appear once tabs do not fit or the strip
    // starts after the first tab.
    if (slot == kZLeft || slot == kZRight) return m_overflow || m_firstVisible > 0;
    return (m_zones & zoneFlag(slot)) != 0;
}

// Picks the picture from the pressed state and, for some zones, from a toggle or the expanded
// state. An arrow gets a separate picture, with no pressed form, when the selection is already at
// its end of the strip.
Gdiplus::Bitmap* CAFDlgExpandButton::zoneImage(int slot) const
{
    const bool pressed = m_pressedZone == zoneFlag(slot);
    const bool expanded = IsExpanded();
    switch (slot) {
    case kZ40: return image(3214);
    case kZStore: return image(pressed ? 3233 : 3232);
    case kZLoad: return image(pressed ? 3235 : 3234);
    case kZ200: return image(pressed ? 3237 : 3236);
    case kZ20: return image(pressed ? 3216 : 3211);
    case kZ10: return m_toggle10 ? image(pressed ? 3222 : 3212) : image(pressed ? 3223 : 3213);
    case kZ8: return m_toggle8 ? image(pressed ? 3203 : 3202) : image(pressed ? 3220 : 3221);
    case kZ1: return image(pressed ? 3218 : 3204);
    case kZ2: return expanded ? image(pressed ? 3224 : 3205) : image(pressed ? 3225 : 3206);
    case kZ4: return image(pressed ? 3217 : 3207);
    case kZLeft:
        return m_selected == 0 ? image(3228) : image(pressed ? 3227 : 3226);
    case kZRight:
        return m_selected == static_cast<int>(m_tabs.size()) - 1 ? image(3231) : image(pressed ? 3230 : 3229);
    default: return nullptr;
    }
}

RECT CAFDlgExpandButton::ZoneRect(DWORD zone) const
{
    for (int s = 0; s < kZoneSlots; ++s)
        if (zoneFlag(s) == zone) return m_zoneRects[s];
    return RECT{};
}

// Rendering.

void CAFDlgExpandButton::drawBackground(Gdiplus::Graphics& g, int width, int height)
{
    if (UseSystemCaptionColors()) {
        COLORREF top, bottom, dark;
        GetCaptionColors(top, bottom, dark);
        Gdiplus::LinearGradientBrush brush(Gdiplus::Point(0, 0), Gdiplus::Point(0, std::max(height, 1)), colourOf(top),
                                           colourOf(bottom));
        g.FillRectangle(&brush, 0, 0, width, height);
        return;
    }
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (parent) {
        RECT screen;
        ::GetWindowRect(m_hWnd, &screen);
        // The parent paints its own background into this bitmap first, so that it shows through
        // transparent parts of the caption images. A container and a plain dialog need different
        // calls; any other parent adds nothing.
        if (::SendMessageA(parent, wmIsDialogContainer, 0, 0)) {
            AFContainerDrawBackground(parent, &g, screen);
        } else if (CAFDialogImpl* dialog = QueryDialogImpl(CWnd::FromHandle(parent))) {
            Gdiplus::ScopedWindowTransform shift(&g, m_hWnd, parent);
            dialog->PaintBackground(&g, screen);
        }
    }
    const bool expanded = IsExpanded();
    Gdiplus::Bitmap* left = image(expanded ? 3242 : 3200);
    Gdiplus::Bitmap* middle = image(expanded ? 3243 : 3201);
    Gdiplus::Bitmap* right = image(expanded ? 3244 : 3208);
    const int lw = widthOf(left), rw = widthOf(right);
    if (left) g.DrawImage(left, 0, 0, lw, heightOf(left));
    if (middle && widthOf(middle) > 0) {
        const int mw = widthOf(middle), end = width - rw;
        // Repeats the middle image between the two end pieces and cuts the last copy to fit. With
        // width 100, ends of 10 and a middle of 30, copies start at 10, 40 and 70, and the last is
        // 20 wide.
        for (int x = lw; x < end; x += mw) {
            const int w = std::min(mw, end - x);
            g.DrawImage(middle, Gdiplus::Rect(x, 0, w, heightOf(middle)), 0, 0, w, heightOf(middle), Gdiplus::UnitPixel);
        }
    }
    if (right) g.DrawImage(right, width - rw, 0, rw, heightOf(right));
}

void CAFDlgExpandButton::drawText(Gdiplus::Graphics& g, const CString& text, Gdiplus::Font* font, COLORREF colour, float x,
                                  float y, float w, float h, int align)
{
    if (!font || text.IsEmpty() || w <= 0) return;
    Gdiplus::StringFormat format;
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetAlignment(align == 0 ? Gdiplus::StringAlignmentNear
                                   : align == 1 ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentFar);
    Gdiplus::SolidBrush brush(colourOf(colour));
    const std::wstring s = AFWideText(text);
    g.DrawString(s.c_str(), static_cast<INT>(s.size()), font, Gdiplus::RectF(x, y, w, h), &format, &brush);
}

// Draws the whole caption into a new bitmap and hands it to the caller. If the tabs turn out not
// to fit the assumed layout, it changes m_overflow, m_firstVisible or m_fromRight, deletes the
// bitmap and returns false; the caller must then start again, since arrows and zone positions
// depend on these fields.
bool CAFDlgExpandButton::render(Gdiplus::Bitmap*& out)
{
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    const int width = std::max<int>(client.right, 1), height = std::max<int>(client.bottom, 1);
    auto* bitmap = new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics g(bitmap);
    drawBackground(g, width, height);
    if ((m_zones & AFCAP_ZONE_OVERLAY) && image(3219)) g.DrawImage(image(3219), 0, 0);

    int zonesWidth = 0;
    for (int s = 0; s < kZLeft; ++s)
        if (zoneShown(s)) zonesWidth += widthOf(zoneImage(s));
    // Space is given out from the right edge: first the zones, then the arrows, and the rest is
    // for text. With width 200, zones of 32 and arrows of 12 each, the text first ends at 168 and
    // then at 168 - 26 = 142, which leaves a gap of 2 pixels between arrows and zones.
    m_textRight = width - zonesWidth;
    // Zones that are not shown keep an empty rectangle, which the hit tests skip.
    for (RECT& r : m_zoneRects) r = RECT{};
    const bool arrows = zoneShown(kZLeft);
    int x = m_textRight;
    if (arrows) {
        // When the first tab is selected, the strip goes back to its start, whichever end it was
        // aligned to before.
        if (m_selected == 0) {
            m_firstVisible = 0;
            m_fromRight = 0;
        }
        m_textRight -= widthOf(zoneImage(kZLeft)) + widthOf(zoneImage(kZRight)) + 2;
        int ax = m_textRight;
        for (int s : {static_cast<int>(kZLeft), static_cast<int>(kZRight)}) {
            Gdiplus::Bitmap* img = zoneImage(s);
            m_zoneRects[s] = RECT{ax, 0, ax + widthOf(img), heightOf(img)};
            if (img) g.DrawImage(img, ax, 0, widthOf(img), heightOf(img));
            ax += widthOf(img);
        }
    }
    for (int s = 0; s < kZLeft; ++s) {
        if (!zoneShown(s)) continue;
        Gdiplus::Bitmap* img = zoneImage(s);
        // A zone reacts over the full height of the button even if its image is lower; the arrows
        // react only on their image.
        m_zoneRects[s] = RECT{x, 0, x + widthOf(img), std::max(heightOf(img), height)};
        if (img) g.DrawImage(img, x, 0, widthOf(img), heightOf(img));
        x += widthOf(img);
    }

    const COLORREF locked = GetLockedCaptionColor();
    const float top = static_cast<float>(m_insetY), rowHeight = static_cast<float>(height - 2 * m_insetY);
    if (m_tabs.empty()) {
        m_stripOffset = 0;
        if (m_icon) g.DrawImage(m_icon, m_insetX, m_insetY, widthOf(m_icon), heightOf(m_icon));
        const COLORREF colour = m_locked ? locked : IsExpanded() ? GetExpandedCaptionColor() : GetCollapsedCaptionColor();
        const float left = static_cast<float>(m_insetX + m_iconWidth);
        drawText(g, ComposedText(), m_fontA, colour, left, top, static_cast<float>(m_textRight) - left, rowHeight,
                 AFIsFeatureEnabled(377) ? 0 : 1);
    } else {
        m_stripOffset = 0;
        const COLORREF lineColour = m_locked ? locked : GetCollapsedCaptionColor();
        Gdiplus::Pen line(colourOf(lineColour), 1.0f);
        // tabAt repeats this width rule and the walk along the strip. Both must change together,
        // or clicks will hit the wrong tab.
        auto tabWidth = [this](int i) { return i == m_selected ? m_tabs[i].widthA : m_tabs[i].widthB; };
        auto drawTab = [&](int i, int tx, int w, int align) {
            const CaptionTab& t = m_tabs[i];
            if (t.icon) g.DrawImage(t.icon, tx + 5, m_insetY, widthOf(t.icon), heightOf(t.icon));
            const bool sel = i == m_selected;
            const COLORREF colour = m_locked ? locked : sel ? GetExpandedCaptionColor() : GetCollapsedCaptionColor();
            drawText(g, t.text, sel ? m_fontA : m_fontB, colour, static_cast<float>(tx + t.iconWidth + 5), top,
                     static_cast<float>(w - t.iconWidth), rowHeight, align);
        };
        const int count = static_cast<int>(m_tabs.size());
        // Lays the strip out from the left edge, with m_firstVisible as its leftmost tab.
        if (!m_fromRight) {
            // A selection left of the strip (an arrow moved it there) starts the strip.
            if (m_selected >= 0 && m_selected < m_firstVisible) m_firstVisible = m_selected;
            int tx = m_insetX;
            int strip = 0;
            for (int i = 0; i < count; ++i) strip += tabWidth(i);
            // A strip that fits completely is centred: with the text ending at 200, an inset of 4
            // and tabs of 100 in total, the offset is (200 - 104) / 2 = 48. The offset is stored
            // because tabAt needs it.
            if (m_firstVisible == 0 && strip + m_insetX < m_textRight) {
                m_stripOffset = (m_textRight - (strip + m_insetX)) / 2;
                tx += m_stripOffset;
            }
            int endedAt = count;
            bool closing = true;
            for (int i = m_firstVisible; i < count; ++i) {
                const int w = tabWidth(i);
                g.DrawLine(&line, tx, m_insetY, tx, height - m_insetY);
                if (tx + w < m_textRight) {
                    drawTab(i, tx, w, 0);
                    tx += w;
                    continue;
                }
                // The selected tab would be cut off, so the layout restarts aligned to the right,
                // with that tab as the last one visible. If it is already the first tab,
                // restarting would not help and it is drawn shortened instead.
                if (i == m_selected && i != m_firstVisible) {
                    m_fromRight = 1;
                    m_firstVisible = m_selected;
                    m_overflow = 1;
                    delete bitmap;
                    return false;
                }
                endedAt = i;
                // With no room for even the icon, the tab is left out and the closing line is
                // drawn at its left edge.
                if (m_tabs[i].icon && tx + m_tabs[i].iconWidth >= m_textRight) break;
                drawTab(i, tx, m_textRight - tx, 0);
                closing = false;
                // This pass was laid out without knowing of the overflow. Setting the flag brings
                // in the arrows, which narrows the text area, so everything has to be placed
                // again.
                if (!m_overflow) {
                    m_overflow = 1;
                    delete bitmap;
                    return false;
                }
                break;
            }
            if (closing) g.DrawLine(&line, tx, m_insetY, tx, height - m_insetY);
            // The strip ended before it reached the selection. It moves on by one tab per attempt
            // until the selected tab comes into view.
            if (endedAt < m_selected) {
                ++m_firstVisible;
                m_overflow = 1;
                delete bitmap;
                return false;
            }
        } else {
            // In this mode m_firstVisible is the rightmost tab, and the strip grows from it to the
            // left. It may not lie before the selection, or the selected tab would be hidden, nor
            // beyond the end after the tabs have become fewer.
            if (m_firstVisible < m_selected || m_firstVisible >= count) m_firstVisible = m_selected;
            int tx = m_textRight;
            bool all = true;
            for (int i = m_firstVisible; i >= 0; --i) {
                const int w = tabWidth(i);
                g.DrawLine(&line, tx, m_insetY, tx, height - m_insetY);
                if (tx - w >= m_insetX) {
                    drawTab(i, tx - w, w, 0);
                    tx -= w;
                    continue;
                }
                // The selected tab does not fit at the left end, so the layout changes back to
                // left alignment, starting with that tab.
                if (i == m_selected && i != m_firstVisible) {
                    m_fromRight = 0;
                    m_firstVisible = m_selected;
                    m_overflow = 1;
                    delete bitmap;
                    return false;
                }
                // What is left for the text of the cut tab. With tx 60, an icon of 16 and an inset
                // of 4 it is 30, and the tab is drawn right-aligned; below 10 only three dots are
                // shown.
                const int rest = tx - m_tabs[i].iconWidth - m_insetX - 10;
                if (rest < 10)
                    drawText(g, "...", m_fontB, lineColour, static_cast<float>(m_insetX + 5), top, 20, rowHeight, 0);
                else
                    drawTab(i, m_insetX, rest + m_tabs[i].iconWidth, 2);
                all = false;
                if (!m_overflow) {
                    m_overflow = 1;
                    delete bitmap;
                    return false;
                }
                break;
            }
            if (all) g.DrawLine(&line, tx, m_insetY, tx, height - m_insetY);
        }
    }
    out = bitmap;
    return true;
}

void CAFDlgExpandButton::EnsureRendered()
{
    // A rendering that starts again ends at the latest when every tab was tried as the first.
    for (int attempt = 0; !m_cache && attempt < 4 + 2 * static_cast<int>(m_tabs.size()); ++attempt) {
        Gdiplus::Bitmap* out = nullptr;
        if (render(out)) m_cache = out;
    }
}

void CAFDlgExpandButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    EnsureRendered();
    if (!m_cache) return;
    Gdiplus::Graphics g(dis->hDC);
    g.DrawImage(m_cache, dis->rcItem.left, dis->rcItem.top, static_cast<INT>(m_cache->GetWidth()),
                static_cast<INT>(m_cache->GetHeight()));
    // The edge is drawn over the copied picture and is not part of the cached bitmap.
    if (m_state & AFCAP_STATE_RESIZABLE_ABOVE) {
        RECT edge = dis->rcItem;
        ::DrawEdge(dis->hDC, &edge, EDGE_RAISED, BF_TOP);
    }
}

void CAFDlgExpandButton::GetCaptionColors(COLORREF& top, COLORREF& bottom, COLORREF& dark)
{
    top = ::GetSysColor(COLOR_GRADIENTACTIVECAPTION);
    bottom = ::GetSysColor(COLOR_ACTIVECAPTION);
    dark = DarkenColor(::GetSysColor(COLOR_ACTIVECAPTION));
}

bool CAFDlgExpandButton::UseSystemCaptionColors() { return IsOption41Enabled(); }

// The cached bitmap covers the whole client area, so erasing first would only cause flicker.
BOOL CAFDlgExpandButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CAFDlgExpandButton::OnSize(UINT type, int cx, int cy)
{
    // Overflow is cleared so that the new width is first tried without arrows. If all tabs would
    // fit even at their selected width, the strip also returns to its start.
    m_overflow = 0;
    int total = 0;
    for (const CaptionTab& t : m_tabs) total += t.widthA;
    if (total < cx) {
        m_firstVisible = 0;
        m_fromRight = 0;
    }
    CButton::OnSize(type, cx, cy);
    Invalidate();
}

// Mouse.

int CAFDlgExpandButton::zoneAt(CPoint point) const
{
    static const int order[] = {kZ1, kZ40, kZ10, kZ20, kZ4, kZ2, kZ8, kZLeft, kZRight, kZ200, kZStore, kZLoad};
    for (int s : order) {
        const RECT& r = m_zoneRects[s];
        if (zoneShown(s) && r.right > r.left && point.x >= r.left && point.x < r.right && point.y >= r.top &&
            point.y < r.bottom)
            return s;
    }
    return -1;
}

// Walks the strip the way render drew it, from the left or from m_textRight, and ignores the
// vertical position. It does not stop at the right end of the text area; OnLButtonDown rejects
// such points itself when the strip overflows.
int CAFDlgExpandButton::tabAt(CPoint point) const
{
    const int count = static_cast<int>(m_tabs.size());
    auto tabWidth = [this](int i) { return i == m_selected ? m_tabs[i].widthA : m_tabs[i].widthB; };
    if (!m_fromRight) {
        int x = m_insetX + m_stripOffset;
        if (point.x < x) return -1;
        for (int i = m_firstVisible; i < count; ++i) {
            if (point.x < x + tabWidth(i)) return i;
            x += tabWidth(i);
        }
        return -1;
    }
    int x = m_textRight;
    for (int i = std::min(m_firstVisible, count - 1); i >= 0; --i) {
        if (point.x >= x - tabWidth(i) && point.x < x) return i;
        x -= tabWidth(i);
    }
    return -1;
}

// The registered message carries the original mouse message in wParam. The point is converted to
// screen coordinates because the parent has a different client origin.
void CAFDlgExpandButton::forwardToParent(UINT message, CPoint point, UINT flags)
{
    AFForwardedMouse mouse{POINT{point.x, point.y}, flags};
    ClientToScreen(&mouse.screen);
    notifyParent(wmParentIsDlgCont, message, reinterpret_cast<LPARAM>(&mouse));
}

void CAFDlgExpandButton::OnLButtonDown(UINT flags, CPoint point)
{
    // Hit testing needs current rectangles, and after an Invalidate there may not have been a
    // repaint yet.
    EnsureRendered();
    const int slot = zoneAt(point);
    m_pressedZone = slot >= 0 ? zoneFlag(slot) : 0;
    if (slot < 0) {
        // A locked caption ignores presses on its text and tabs, but its zones still work.
        if (m_locked) return;
        RECT client;
        GetClientRect(&client);
        const int d = ::GetSystemMetrics(SM_CYDRAG);
        // A press within the drag distance of the top or bottom edge belongs to the parent. The
        // pressed bit stays clear, so the following moves and the release are forwarded as well.
        if (!IsBandDragBlocked() && (m_state & AFCAP_STATE_RESIZABLE_ABOVE) &&
            (point.y <= d || point.y >= client.bottom - d)) {
            forwardToParent(WM_LBUTTONDOWN, point, flags);
            return;
        }
        if (!m_tabs.empty()) {
            if (m_overflow && point.x >= m_textRight) return;
            const int tab = tabAt(point);
            if (tab >= 0 && tab != m_selected) {
                m_selected = tab;
                // The extra bit marks a press that already changed the tab: it keeps the release
                // from toggling the band and the movement from starting a drag.
                m_state |= AFCAP_STATE_EXPANDED | AFCAP_STATE_TABCLICKED;
                Invalidate();
                notifyParent(WM_AFDC_EXPAND, 1, m_bandIndex);
                notifyParent(WM_AFDC_SELECTTAB, static_cast<WPARAM>(m_tabs[tab].bandId), m_bandIndex);
                // SetTabs looks for this band id, so the user's choice survives a rebuild of the
                // tabs.
                m_rememberedTab = m_tabs[tab].bandId;
            }
        }
    }
    // Without the pressed bit and the capture, the release runs no zone and does not toggle the
    // band; a tab selected above stays selected.
    if (IsBandDragBlocked()) {
        m_pressedZone = 0;
        return;
    }
    m_state |= AFCAP_STATE_PRESSED;
    m_pressPoint = POINT{point.x, point.y};
    SetCapture();
    Invalidate();
}

// Shared by mouse clicks and the context menu. Expanding and scrolling are sent, so the parent has
// reacted on return; the other parent messages are posted and handled later.
void CAFDlgExpandButton::runZone(DWORD zone)
{
    ClearStatusMessage(this, false);
    switch (zone) {
    case AFCAP_ZONE_HELP:
        if (CAFWinApp* app = AFGetApp()) app->WinHelp(static_cast<DWORD_PTR>(m_helpId), 1);
        break;
    case AFCAP_ZONE_EXPAND:
        m_state ^= AFCAP_STATE_EXPANDED;
        Invalidate();
        notifyParent(WM_AFDC_EXPAND, IsExpanded() ? 1 : 0, m_bandIndex);
        break;
    case AFCAP_ZONE_4: ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_ZONE4, 0, 0); break;
    case AFCAP_ZONE_8:
        // The posted value is the inverse of the new toggle: going from 0 to 1 posts 0. The next
        // zone, by contrast, posts its new value directly.
        m_toggle8 = m_toggle8 ? 0 : 1;
        ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_ZONE8, m_toggle8 ? 0 : 1, 0);
        break;
    case AFCAP_ZONE_RECVPROPS:
        m_toggle10 = m_toggle10 ? 0 : 1;
        ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_RECVPROPS, m_toggle10, m_bandIndex);
        break;
    case AFCAP_ZONE_SENDPROPS: ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_SENDPROPS, 0, m_bandIndex); break;
    case AFCAP_ZONE_40: ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_ZONE40, 0, 0); break;
    case AFCAP_ZONE_CONTENTS: ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_STORECONTENTS, m_bandIndex, 0); break;
    case AFCAP_ZONE_LOADCONTENTS: ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_LOADCONTENTS, m_bandIndex, 0); break;
    case AFCAP_ZONE_CONTENTS3: ::PostMessageA(::GetParent(m_hWnd), WM_AFDC_CONTENTS3, m_bandIndex, 0); break;
    case AFCAP_ZONE_SCROLLLEFT:
    case AFCAP_ZONE_SCROLLRIGHT: {
        // The arrows move the selection by one tab rather than just the view; render then brings
        // the new tab into sight. Steps past either end are ignored.
        int next = m_selected + (zone == AFCAP_ZONE_SCROLLLEFT ? -1 : 1);
        if (next >= 0 && next < static_cast<int>(m_tabs.size())) {
            m_selected = next;
            Invalidate();
            notifyParent(WM_AFDC_SELECTTAB, static_cast<WPARAM>(m_tabs[next].bandId), m_bandIndex);
        }
        break;
    }
    default: break;
    }
}

void CAFDlgExpandButton::OnLButtonUp(UINT flags, CPoint point)
{
    // The press was not taken here, so its release goes where the press went.
    if (!(m_state & AFCAP_STATE_PRESSED)) {
        forwardToParent(WM_LBUTTONUP, point, flags);
        return;
    }
    m_state &= ~AFCAP_STATE_PRESSED;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (m_pressedZone) {
        const DWORD zone = m_pressedZone;
        m_pressedZone = 0;
        Invalidate();
        // A zone runs only if the button is released over the zone where it was pressed; releasing
        // elsewhere cancels it.
        const int slot = zoneAt(point);
        if (slot >= 0 && zoneFlag(slot) == zone) runZone(zone);
        return;
    }
    if (m_state & AFCAP_STATE_TABCLICKED) {
        m_state &= ~AFCAP_STATE_TABCLICKED;
        return;
    }
    // A plain click on the text or on the selected tab toggles the band, provided the expand zone
    // is enabled. The selected tab is reported again after the expand message, also when
    // collapsing.
    if (m_zones & AFCAP_ZONE_EXPAND) {
        m_state ^= AFCAP_STATE_EXPANDED;
        Invalidate();
        notifyParent(WM_AFDC_EXPAND, IsExpanded() ? 1 : 0, m_bandIndex);
        if (m_selected >= 0 && m_selected < static_cast<int>(m_tabs.size()))
            notifyParent(WM_AFDC_SELECTTAB, static_cast<WPARAM>(m_tabs[m_selected].bandId), m_bandIndex);
    }
}

void CAFDlgExpandButton::OnMouseMove(UINT flags, CPoint point)
{
    // Turns a press into a band drag once the pointer has moved by the system drag distance in
    // either direction. Presses on a zone and presses that changed the tab are excluded.
    if ((m_state & AFCAP_STATE_PRESSED) && !(m_state & AFCAP_STATE_TABCLICKED) && !m_pressedZone &&
        (std::abs(point.x - m_pressPoint.x) >= ::GetSystemMetrics(SM_CXDRAG) ||
         std::abs(point.y - m_pressPoint.y) >= ::GetSystemMetrics(SM_CYDRAG))) {
        // Capture and pressed state are given up before the message, so the parent can run the
        // drag and the later release does not toggle the band.
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        m_state &= ~(AFCAP_STATE_PRESSED | AFCAP_STATE_TABCLICKED);
        // The tab is looked up where the press began, not where the pointer is now. With fewer
        // than two tabs, -1 is passed instead of a tab index.
        const int tab = m_tabs.size() < 2 ? -1 : tabAt(CPoint(m_pressPoint.x, m_pressPoint.y));
        if (!IsBandDragBlocked() && !m_locked) {
            AFBandDragInfo info{m_pressPoint, m_bandIndex, tab};
            ClientToScreen(&info.screen);
            notifyParent(WM_AFDC_DRAGBAND, 0, reinterpret_cast<LPARAM>(&info));
        }
        return;
    }
    // Until the drag distance is reached, the parent sees the pointer resting at the press point.
    forwardToParent(WM_MOUSEMOVE, (m_state & AFCAP_STATE_PRESSED) ? CPoint(m_pressPoint.x, m_pressPoint.y) : point, flags);
}

void CAFDlgExpandButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The second press sets no pressed bit, so its release is forwarded too and a double click
    // toggles the band only once.
    forwardToParent(WM_LBUTTONDBLCLK, point, flags);
}

LRESULT CAFDlgExpandButton::OnHelpMessage(WPARAM, LPARAM)
{
    // The help key uses the control id as its help context, while the help zone uses m_helpId.
    if (CWnd* main = AfxGetMainWnd()) main->WinHelp(static_cast<DWORD_PTR>(GetDlgCtrlID()), 1);
    return TRUE;
}

// Tooltips.

INT_PTR CAFDlgExpandButton::OnToolHitTest(CPoint point, TOOLINFO* ti) const
{
    struct Tool {
        int slot;
        UINT id;
        UINT text;
    };
    const Tool tools[] = {{kZ1, 1, 3204},
                          {kZ40, 2, 3214},
                          {kZ10, 3, m_toggle10 ? 3212u : 3213u},
                          {kZ20, 4, 3211},
                          {kZ4, 5, 3207},
                          {kZ2, 6, IsExpanded() ? 3205u : 3206u},
                          {kZ8, 7, m_toggle8 ? 3202u : 3209u},
                          {kZLoad, 8, 3234},
                          {kZStore, 9, 3232},
                          {kZ200, 10, 3236},
                          {kZLeft, 11, 3226},
                          {kZRight, 12, 3229}};
    for (const Tool& t : tools) {
        const RECT& r = m_zoneRects[t.slot];
        if (!zoneShown(t.slot) || r.right <= r.left) continue;
        if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) continue;
        CString text;
        AFLoadString(t.text, text);
        int nl = text.Find('\n');
        // The tip is the part after the line break, the counterpart of what firstField returns; a
        // string without a break is used whole.
        if (nl >= 0) text = text.Mid(nl + 1);
        SetStatusMessageId(const_cast<CAFDlgExpandButton*>(this), t.text);
        if (ti) {
            ti->hwnd = m_hWnd;
            ti->uId = t.id;
            ti->rect = r;
            // MFC releases this text with free, so it must be allocated by the C runtime and not
            // with new.
            ti->lpszText = ::strdup(text);
        }
        return t.id;
    }
    // Outside the zones, a locked caption shows one tip for its whole area.
    if (m_locked) {
        CString text;
        AFLoadString(2217, text);
        if (ti) {
            ti->hwnd = m_hWnd;
            ti->uId = 13;
            GetClientRect(&ti->rect);
            ti->lpszText = ::strdup(text);
        }
        return 13;
    }
    ClearStatusMessage(const_cast<CAFDlgExpandButton*>(this), false);
    return -1;
}

// Context menu.

void CAFDlgExpandButton::OnContextMenu(CWnd*, CPoint point)
{
    CMenu menu;
    if (!menu.LoadMenu(2142)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    // The menu texts serve as formats: the value replaces %s, and an empty value appears as a pair
    // of quotes. Items missing from the menu are skipped.
    auto fill = [popup](UINT item, const CString& value) {
        CString format;
        if (popup->GetMenuString(item, format, MF_BYCOMMAND) <= 0) return;
        CString text;
        if (value.IsEmpty()) {
            text = format;
            text.Replace("%s", "\"\"");
        } else {
            text.Format(format, static_cast<LPCSTR>(value));
        }
        popup->ModifyMenu(item, MF_BYCOMMAND | MF_STRING, item, text);
    };
    fill(3206, firstField(IsExpanded() ? 2146 : 2147));
    CString name = ComposedText();
    if (name.IsEmpty()) AFLoadString(static_cast<UINT>(m_helpId), name);
    if (int nl = name.Find('\n'); nl > 0) name = name.Left(nl);
    fill(3204, name);
    CString query = name;
    // The parent answers with bits and may change the text in query. Bit 0x2 keeps item 3239,
    // labelled with that text unless it is empty, and bit 0x4 checks item 3238.
    LRESULT answer = notifyParent(WM_AFDC_MENUQUERY, static_cast<WPARAM>(m_helpId), reinterpret_cast<LPARAM>(&query));
    if ((answer & 0x2) && !query.IsEmpty())
        fill(3239, query);
    else
        popup->DeleteMenu(3239, MF_BYCOMMAND);
    if (answer & 0x4) popup->CheckMenuItem(3238, MF_BYCOMMAND | MF_CHECKED);
    const struct {
        UINT item;
        int slot;
    } zoneItems[] = {{3204, kZ1}, {3206, kZ2},  {3207, kZ4},    {3202, kZ8},    {3212, kZ10}, {3211, kZ20},
                     {3214, kZ40}, {3232, kZStore}, {3234, kZLoad}, {3236, kZ200}};
    // The menu offers just the zones shown on the caption, and help only when there is a help id.
    for (const auto& z : zoneItems)
        if (!zoneShown(z.slot) || (z.item == 3204 && m_helpId == 0)) popup->DeleteMenu(z.item, MF_BYCOMMAND);
    if (!m_toggle8) popup->CheckMenuItem(3202, MF_BYCOMMAND | MF_CHECKED);
    if (m_toggle10) popup->CheckMenuItem(3212, MF_BYCOMMAND | MF_CHECKED);
    if (m_locked) {
        popup->DeleteMenu(3241, MF_BYCOMMAND);
        popup->DeleteMenu(3238, MF_BYCOMMAND);
    }
    popup->DeleteMenu(3245, MF_BYCOMMAND);
    // With TPM_RETURNCMD the chosen id is returned here and no WM_COMMAND is sent; 0, when the
    // menu is dismissed, falls to the default case. Zone items go through runZone and so behave
    // exactly like a click.
    const UINT command = popup->TrackPopupMenu(TPM_RETURNCMD, point.x, point.y, this);
    switch (command) {
    case 9:
        if (CAFWinApp* app = AFGetApp()) app->WinHelp(3240, 1);
        break;
    case 3204: runZone(AFCAP_ZONE_HELP); break;
    case 3206: runZone(AFCAP_ZONE_EXPAND); break;
    case 3207: runZone(AFCAP_ZONE_4); break;
    case 3202: runZone(AFCAP_ZONE_8); break;
    case 3211: runZone(AFCAP_ZONE_SENDPROPS); break;
    case 3212: runZone(AFCAP_ZONE_RECVPROPS); break;
    case 3214: runZone(AFCAP_ZONE_40); break;
    case 3232: runZone(AFCAP_ZONE_CONTENTS); break;
    case 3234: runZone(AFCAP_ZONE_LOADCONTENTS); break;
    case 3236: runZone(AFCAP_ZONE_CONTENTS3); break;
    case 3238: notifyParent(WM_AFDC_TOGGLEEXCLUSIVE, 0, m_bandIndex); break;
    case 3239: notifyParent(WM_AFDC_MENU199, 0, 0); break;
    case 3241: notifyParent(WM_AFDC_EXPANDALL, 0, 0); break;
    default: break;
    }
}
