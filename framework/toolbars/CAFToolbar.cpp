/*
 * Builds and runs a customizable toolbar made of image buttons, slots for embedded child windows,
 * separators and captioned groups. A build starts from a parsed resource or from the manager's
 * record; both paths clear the old elements, fill the run-time lists, sort them into layout order
 * and end in FinishBuild, which settles background, fonts, images and design size. Item indexes
 * are positions in the sorted list, so each element also keeps the index of its definition.
 * Setters change flags in these lists and then lay out or repaint the bar, while command updates
 * visit the shown items first and the child controls afterwards.
 */
#include "framework/toolbars/CAFToolbar.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/toolbars/AFWindowClass.h"
#include "framework/toolbars/MainFrameLookup.h"
#include "framework/toolbars/StatusPrompt.h"
#include "framework/toolbars/TextFields.h"
#include "framework/toolbars/ToolbarCmdUI.h"
#include "framework/toolbars/ToolbarManager.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/AfxDefs.h"
#include "mfc/DC.h"
#include "win32/user/Window.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CAFToolbar, CControlBar)

namespace {

// The number of a registered message is assigned by the system at run time, so it cannot be a
// compile-time constant and needs ON_REGISTERED_MESSAGE in the map.
const UINT wmDrawChildBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);

constexpr ARGB kDefaultTextColor = 0xFF000000;
constexpr ARGB kDefaultDisabledTextColor = 0xFF8C8C8C;
// Window styles of toolbars that the bar does not interpret: no parent alignment, no vertical
// move, no divider, no resizing.
constexpr DWORD kToolbarControlStyles = 0x4E;
constexpr UINT kStandardToolbarId = 0xE800;

}  // namespace

// WindowProc sees each message before this map does, which is how picture mode keeps the left
// button from the handlers listed here.
BEGIN_MESSAGE_MAP(CAFToolbar, CControlBar)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_CAPTURECHANGED()
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(WM_PRINTCLIENT, &CAFToolbar::OnPrintClientMessage)
    ON_MESSAGE(WM_AFTB_IDENTIFY, &CAFToolbar::OnIdentify)
    ON_MESSAGE(WM_AFTB_PICTUREMODE, &CAFToolbar::OnPictureMode)
    ON_MESSAGE(WM_AFTB_DROPCACHE, &CAFToolbar::OnDropCache)
    ON_MESSAGE(WM_AFTB_SETHOTCOMMAND, &CAFToolbar::OnSetHotCommand)
    ON_REGISTERED_MESSAGE(wmDrawChildBackground, &CAFToolbar::OnDrawChildBackgroundMessage)
END_MESSAGE_MAP()

// --- Items -----------------------------------------------------------------------------------

AFToolbarItem::~AFToolbarItem()
{
    // Frees only the state images marked as owned; the other pointers are borrowed.
    FreeStateImages();
    delete[] text;
}

// The old text goes in any case, so a null-length result leaves the item with no text and a length
// of 0.
void AFToolbarItem::SetText(LPCSTR ansi)
{
    WideText wide;
    wide.FromAnsi(ansi);
    delete[] text;
    text = nullptr;
    textLength = 0;
    if (wide.length > 0 && wide.text) {
        text = new WCHAR[wide.length + 1];
        // The extra element copies the terminating zero along; textLength does not count it.
        std::copy(wide.text, wide.text + wide.length + 1, text);
        textLength = wide.length;
    }
}

// The hit mask is dropped together with the images, since it would otherwise go on describing
// pictures that the item no longer has.
void AFToolbarItem::FreeStateImages()
{
    for (int s = 0; s < AFTB_STATE_COUNT; ++s) {
        if (owned[s]) delete images[s];
        images[s] = nullptr;
        owned[s] = false;
    }
    hitMask.clear();
}

// --- Construction ----------------------------------------------------------------------------

CAFToolbar::CAFToolbar()
{
    // These are GDI+ objects, so GDI+ must be started before a bar is constructed and may be shut
    // down only after the last bar is destroyed. They live as long as the bar; later colour
    // changes only recolour the brushes.
    m_stringFormat = new StringFormat(0x5000);
    m_stringFormat->SetAlignment(StringAlignmentCenter);
    m_stringFormat->SetLineAlignment(StringAlignmentCenter);
    m_textBrushA = new SolidBrush(Color(kDefaultTextColor));
    m_textBrushB = new SolidBrush(Color(kDefaultTextColor));
    m_disabledTextBrush = new SolidBrush(Color(kDefaultDisabledTextColor));
}

CAFToolbar::~CAFToolbar()
{
    ClearImageCaches();
    // Usually the second run, after the one in PostNcDestroy. The fonts are reset to null and the
    // lists emptied there, so this run finds nothing to free twice; it matters for a bar that
    // never had a window.
    ClearElements();
    DropCachedBitmaps();
    delete m_textBrushA;
    delete m_textBrushB;
    delete m_disabledTextBrush;
    delete m_stringFormat;
}

// The four numbers of rect are used as the bar's border widths as well as for the window. No class
// name is passed here, because PreCreateWindow supplies it.
BOOL CAFToolbar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, const RECT& rect, UINT nID)
{
    m_cxLeftBorder = rect.left;
    m_cyTopBorder = rect.top;
    m_cxRightBorder = rect.right;
    m_cyBottomBorder = rect.bottom;
    const DWORD withClip = dwStyle | WS_CLIPCHILDREN;
    // The control-bar bits are kept in m_dwStyle and removed from the window style below, where
    // the same bit values would be read as ordinary window or control styles.
    m_dwStyle = withClip & CBRS_ALL;
    if (nID == kStandardToolbarId) m_dwStyle |= CBRS_HIDE_INPLACE;
    const DWORD windowStyle = (withClip & ~CBRS_ALL) | dwCtrlStyle | kToolbarControlStyles;
    return CWnd::Create(nullptr, nullptr, windowStyle, rect, pParentWnd, nID);
}

BOOL CAFToolbar::PreCreateWindow(CREATESTRUCT& cs)
{
    // The first bar created registers the class through this call. The name is set before the base
    // class runs, so that the base class finds a class already chosen.
    cs.lpszClass = AFToolbarWindowClass().GetName();
    return CControlBar::PreCreateWindow(cs);
}

int CAFToolbar::OnCreate(LPCREATESTRUCT lpcs)
{
    m_dwStyle |= CBRS_TOOLTIPS;
    return CControlBar::OnCreate(lpcs);
}

void CAFToolbar::PostNcDestroy()
{
    // Must come before the base call, which deletes the bar object itself when auto-delete is on.
    ClearElements();
    CControlBar::PostNcDestroy();
}

// --- Building --------------------------------------------------------------------------------

void CAFToolbar::ClearElements()
{
    // The lists own their contents in different ways: items free themselves through unique_ptr,
    // while placeholders and separator images are raw pointers and are deleted before their
    // records go.
    m_items.clear();
    for (AFToolbarControlSlot& slot : m_slots) delete slot.placeholder;
    m_slots.clear();
    for (AFToolbarSeparator& sep : m_separators) delete sep.image;
    m_separators.clear();
    m_groups.clear();
    delete m_primaryFont;
    delete m_secondaryFont;
    m_primaryFont = m_secondaryFont = nullptr;
    // Saved positions belong to the element lists entry by entry, so they lose their meaning
    // together with them.
    m_savedItemPositions.clear();
    m_savedSlotRects.clear();
    m_savedSeparatorRects.clear();
    m_positionsSaved = false;
    // Background images come from AFGetSharedImage and are not owned by the bar, so the sets are
    // dropped without deleting a bitmap.
    m_backgrounds.clear();
    m_currentBackground = -1;
    m_cuts.clear();
}

void CAFToolbar::ClearImageCaches() { m_imageSets.clear(); }

// The disabled colour is the first colour moved halfway to white, channel by channel: 0 becomes
// 128, 100 becomes 178 and 255 stays 255.
void CAFToolbar::ApplyColors(COLORREF colorA, COLORREF colorB)
{
    m_colorB = colorB;
    m_textBrushA->SetColor(Color(ColorRefToArgb(colorA)));
    m_textBrushB->SetColor(Color(ColorRefToArgb(colorB)));
    auto lighten = [](BYTE c) { return static_cast<BYTE>(std::min(255, c / 2 + 128)); };
    m_disabledTextBrush->SetColor(
        Color(255, lighten(GetRValue(colorA)), lighten(GetGValue(colorA)), lighten(GetBValue(colorA))));
}

BOOL CAFToolbar::LoadToolBar(UINT id, UINT alternativeId)
{
    // Loading goes into a local definition first, so a missing or damaged resource returns before
    // the present contents of the bar are touched.
    AFToolbarDefinition definition;
    if (!AFLoadToolbarResource(id, alternativeId, definition)) return FALSE;
    return BuildFromDefinition(definition, id, alternativeId);
}

// Copies a parsed resource into the run-time lists. The order matters: the orientation is settled
// from the raw positions, the elements are then sorted, and only after that are separator
// rectangles read by index.
BOOL CAFToolbar::BuildFromDefinition(const AFToolbarDefinition& d, UINT id, UINT alternativeId)
{
    ClearElements();
    m_resourceId = id;
    m_alternativeId = alternativeId;
    m_definitionFlags = d.flags;
    // A resource without an orientation keeps the bar's present one for the moment; the check
    // further down decides whether that value stands.
    if (d.orientation != 0) m_orientation = d.orientation;
    m_gradients = d.gradients;
    m_backButton.SetRectEmpty();
    m_forwardButton.SetRectEmpty();
    m_scrollX = m_scrollY = 0;
    ApplyColors(d.colorA, d.colorB);
    m_primaryFaceId = d.primaryFaceId;
    m_secondaryFaceId = d.secondaryFaceId;
    m_primaryWeight = d.primaryWeight;
    m_secondaryWeight = d.secondaryWeight;

    // Item sizes are not known yet, so items count with their top left corner only, while slots
    // count with their full rectangle. FinishBuild widens the extent once the images are there.
    CRect extent(0, 0, 0, 0);
    for (const AFToolbarItemDef& item : d.items) {
        extent.right = std::max<LONG>(extent.right, item.x);
        extent.bottom = std::max<LONG>(extent.bottom, item.y);
    }
    for (const AFToolbarControlDef& slot : d.controls) {
        extent.right = std::max(extent.right, slot.rect.right);
        extent.bottom = std::max(extent.bottom, slot.rect.bottom);
    }
    // The orientation the resource was designed in follows from its extent; a resource may give
    // the bar another one.
    const int derived = extent.right >= extent.bottom ? AFTB_HORIZONTAL : AFTB_VERTICAL;
    // A design reaching 300 to the right and 40 down counts as horizontal, and so does a square
    // one. The derived value replaces the bar's orientation unless the resource fixes it and a
    // value is present.
    m_designOrientation = derived;
    if (!(d.flags & AFTB_FIXEDORIENTATION) || m_orientation == 0) m_orientation = derived;

    for (size_t i = 0; i < d.items.size(); ++i) {
        const AFToolbarItemDef& def = d.items[i];
        auto item = std::make_unique<AFToolbarItem>();
        item->commandId = def.commandId;
        item->resourceId = id;
        item->alternativeId = alternativeId;
        item->frameSetId = def.frameSetId;
        item->overlaySetId = def.overlaySetId;
        for (int s = 0; s < AFTB_STATE_COUNT; ++s) item->stateImages[s] = def.images[s];
        // A style of 0 in the resource means not given and keeps the item's default.
        if (def.style) item->style = def.style;
        item->x = def.x;
        item->y = def.y;
        item->textRect = def.textRect;
        item->textShiftX = def.textShiftX;
        item->textShiftY = def.textShiftY;
        // Sorting moves the item away from its place in the definition; this index is the
        // remaining link back to it.
        item->definitionIndex = static_cast<int>(i);
        // Brings each kind of empty rectangle to all zeros: {5, 5, 5, 9} has no width and is
        // stored as {0, 0, 0, 0}.
        item->hitRect = ::IsRectEmpty(&def.hitRect) ? RECT{} : def.hitRect;
        item->flags = def.flags;
        // With modes ignored the item gets all mask bits, so later mode tests need no special case
        // for such a bar.
        item->modeMask = (d.flags & AFTB_IGNOREMODES) ? 0xFFFFFFFF : def.modeMask;
        m_items.push_back(std::move(item));
    }
    SortItemsIntoLayoutOrder();

    for (size_t i = 0; i < d.controls.size(); ++i) {
        AFToolbarControlSlot slot;
        slot.id = d.controls[i].id;
        slot.modeMask = d.controls[i].modeMask;
        slot.rect = d.controls[i].rect;
        slot.definitionIndex = static_cast<int>(i);
        m_slots.push_back(slot);
    }
    for (size_t i = 0; i < d.separators.size(); ++i) {
        const AFToolbarSeparatorDef& def = d.separators[i];
        AFToolbarSeparator sep;
        // This image belongs to the separator and is deleted in ClearElements, unlike the shared
        // background images.
        sep.image = AFGetImage(def.imageId);
        sep.x = static_cast<float>(def.rect.left);
        sep.y = static_cast<float>(def.rect.top);
        sep.width = static_cast<float>(def.rect.right - def.rect.left);
        sep.height = static_cast<float>(def.rect.bottom - def.rect.top);
        // Width and height are replaced independently: a rectangle 0 wide and 20 high over a 2 by
        // 16 image becomes 2 by 20. Without an image a zero size stays zero.
        if (sep.image) {
            if (sep.width == 0) sep.width = static_cast<float>(sep.image->GetWidth());
            if (sep.height == 0) sep.height = static_cast<float>(sep.image->GetHeight());
        }
        sep.modeMask = def.modeMask;
        sep.kind = def.kind;
        sep.imageId = def.imageId;
        sep.definitionIndex = static_cast<int>(i);
        m_separators.push_back(sep);
    }
    SortSlotsAndSeparatorsIntoLayoutOrder();
    // Runs after the sort, because SeparatorRect looks the separator up by its index in the list.
    // Fractions are rounded up, so a right edge at 10.5 extends the design to 11.
    for (size_t i = 0; i < m_separators.size(); ++i) {
        const RectF r = SeparatorRect(static_cast<int>(i));
        extent.right = std::max<LONG>(extent.right, static_cast<LONG>(std::ceil(r.GetRight())));
        extent.bottom = std::max<LONG>(extent.bottom, static_cast<LONG>(std::ceil(r.GetBottom())));
    }
    for (const AFToolbarGroupDef& def : d.groups) m_groups.push_back(MakeGroup(def));

    // Brings the backgrounds into the manager's record form, so that both ways of building can
    // share FinishBuild.
    std::vector<AFToolBarBackgroundRecord> backgrounds;
    for (const AFToolbarBackgroundDef& bg : d.backgrounds)
        backgrounds.push_back(AFToolBarBackgroundRecord{bg.modeMask, bg.tileImageId, bg.startImageId, bg.endImageId});
    return FinishBuild(extent, backgrounds);
}

AFToolbarGroup CAFToolbar::MakeGroup(const AFToolbarGroupDef& def)
{
    AFToolbarGroup group;
    group.captionId = def.captionId;
    group.modeMask = def.modeMask;
    group.frameColor = def.frameColor;
    group.penWidth = def.penWidth;
    group.commandIds = def.commandIds;
    // The caption is read from the string resource once per build; painting can then use the
    // stored text.
    CString text;
    AFLoadString(def.captionId, text);
    group.caption = AFGetTextFieldOrAll(text, 2);
    return group;
}

// Common end of both builds; expects the element lists to be filled and sorted. Returns false when
// there is no background and the bar is not a selector without one. In that case the element lists
// stay filled, but fonts, state images and layout are not made.
bool CAFToolbar::FinishBuild(CRect extent, const std::vector<AFToolBarBackgroundRecord>& backgrounds)
{
    // Without a window there is no style to ask, so none of the style-dependent choices below
    // applies.
    const DWORD style = m_hWnd ? GetStyle() : 0;
    if (!(style & AFTBS_NOBACKGROUND)) {
        for (const AFToolBarBackgroundRecord& bg : backgrounds) {
            AFToolbarBackgroundSet set;
            set.def = AFToolbarBackgroundDef{bg.tileImageId, bg.startImageId, bg.endImageId, bg.modeMask};
            set.tile = AFGetSharedImage(bg.tileImageId);
            set.start = AFGetSharedImage(bg.startImageId);
            set.end = AFGetSharedImage(bg.endImageId);
            m_backgrounds.push_back(set);
        }
        // The first set is only a starting choice; SetMode later picks the first one whose mask
        // fits the mode.
        if (!m_backgrounds.empty()) m_currentBackground = 0;
    }
    // Both indexes refer to the item list of the previous build and must not be used with the new
    // one.
    m_pressedItem = -1;
    m_pendingRadioItem = -1;
    if (m_currentBackground < 0) {
        // A selector without background has no image to give it a size, so its design size is that
        // of the client area.
        if ((style & AFTBS_SELECTOR) && (style & AFTBS_NOBACKGROUND)) {
            CRect client;
            GetClientRect(&client);
            m_designWidth = client.Width();
            m_designHeight = client.Height();
        } else {
            m_designWidth = m_designHeight = 0;
            m_backgroundWidth = m_backgroundHeight = 0;
            return false;
        }
    } else {
        // The set may exist while its tile image is missing; the background size is then 0 and the
        // elements alone determine the design size.
        Bitmap* tile = m_backgrounds[m_currentBackground].tile;
        m_backgroundWidth = tile ? static_cast<int>(tile->GetWidth()) : 0;
        m_backgroundHeight = tile ? static_cast<int>(tile->GetHeight()) : 0;
        m_designWidth = m_backgroundWidth;
        m_designHeight = m_backgroundHeight;
    }

    // Fonts are made against a device context of the parent when there is one. A bar without a
    // window gets no fonts here.
    if (m_hWnd) {
        CWnd* parent = GetParent();
        CClientDC dc(parent ? parent : this);
        CreateFonts(dc.GetSafeHdc());
    }
    // Widths and heights enter the extent only after the images are built: an item at x 100 that
    // is 24 wide moves the right edge to 124.
    for (auto& item : m_items) {
        BuildStateImages(*item, 0);
        extent.right = std::max<LONG>(extent.right, item->x + item->width);
        extent.bottom = std::max<LONG>(extent.bottom, item->y + item->height);
    }
    // A wrapping bar with automatic layout takes the extent of its elements even when the
    // background is larger. With a background 200 wide and elements up to 150 it becomes 150 wide;
    // other bars stay at 200.
    if ((m_definitionFlags & AFTB_AUTOLAYOUT) && (style & AFTBS_WRAP)) {
        m_designWidth = extent.right;
        m_designHeight = extent.bottom;
    } else {
        m_designWidth = std::max<int>(m_designWidth, extent.right);
        m_designHeight = std::max<int>(m_designHeight, extent.bottom);
    }

    OnSizeChanged();
    if (m_definitionFlags & AFTB_AUTOLAYOUT) {
        m_scrollX = m_scrollY = 0;
        DoLayout(TRUE);
        if (m_hWnd) InvalidateBackground();
    }
    return true;
}

// Counterpart of BuildFromDefinition for the manager's lists. It also takes over what a resource
// item lacks here, namely radio groups and drop-down settings, and uses the record's flags and
// masks as they are.
BOOL CAFToolbar::BuildFromManagerRecord(const AFToolBarItemLists& record)
{
    ClearElements();
    m_resourceId = record.id;
    m_alternativeId = record.alternativeId;
    m_definitionFlags = record.flags;
    m_backButton.SetRectEmpty();
    m_forwardButton.SetRectEmpty();
    m_scrollX = m_scrollY = 0;
    ApplyColors(record.colorA, record.colorB);
    m_primaryFaceId = record.primaryFaceId;
    m_secondaryFaceId = record.secondaryFaceId;
    m_primaryWeight = record.primaryWeight;
    m_secondaryWeight = record.secondaryWeight;

    CRect extent(0, 0, 0, 0);
    for (const AFToolBarItemRecord& item : record.items) {
        extent.right = std::max<LONG>(extent.right, item.x);
        extent.bottom = std::max<LONG>(extent.bottom, item.y);
    }
    for (const AFToolBarControlRecord& slot : record.controls) {
        extent.right = std::max(extent.right, slot.rect.right);
        extent.bottom = std::max(extent.bottom, slot.rect.bottom);
    }
    const int derived = extent.right >= extent.bottom ? AFTB_HORIZONTAL : AFTB_VERTICAL;
    m_designOrientation = derived;
    // The record brings no orientation of its own: with the fixed flag the bar keeps the one it
    // has, unless that is still 0.
    if (!(record.flags & AFTB_FIXEDORIENTATION) || m_orientation == 0) m_orientation = derived;

    for (size_t i = 0; i < record.items.size(); ++i) {
        const AFToolBarItemRecord& r = record.items[i];
        auto item = std::make_unique<AFToolbarItem>();
        item->commandId = r.commandId;
        // An item can name another bar's resource as its source; 0 means the resource of this
        // record.
        item->resourceId = r.barId ? r.barId : record.id;
        item->alternativeId = record.alternativeId;
        item->frameSetId = r.frameSetId;
        item->overlaySetId = r.overlaySetId;
        for (int s = 0; s < AFTB_STATE_COUNT; ++s) item->stateImages[s] = r.images[s];
        item->style = r.style;
        item->radioGroup = r.radioGroup;
        item->dropDownCommand = reinterpret_cast<UINT_PTR>(r.dropDownMenu);
        item->dropDown = r.dropDown != 0;
        item->x = r.x;
        item->y = r.y;
        item->textRect = r.textRect;
        item->textShiftX = r.textShiftX;
        item->textShiftY = r.textShiftY;
        item->definitionIndex = static_cast<int>(i);
        item->hitRect = ::IsRectEmpty(&r.hitRect) ? RECT{} : r.hitRect;
        item->flags = r.flags2;
        item->modeMask = r.modeMask2;
        m_items.push_back(std::move(item));
    }
    SortItemsIntoLayoutOrder();
    // The group-start flags follow the layout order: on the first item of each radio group.
    std::vector<uint32_t> seen;
    for (auto& item : m_items) {
        // SetItemState finds the limits of a radio group by these flags, so they are rebuilt after
        // the sort. Items with the groups 0, 7, 7, 3, 3 get the flag at indexes 1 and 3.
        item->flags &= ~AFTBI_GROUPSTART;
        if (item->radioGroup == 0) continue;
        if (std::find(seen.begin(), seen.end(), item->radioGroup) == seen.end()) {
            seen.push_back(item->radioGroup);
            item->flags |= AFTBI_GROUPSTART;
        }
    }

    for (size_t i = 0; i < record.controls.size(); ++i) {
        AFToolbarControlSlot slot;
        slot.id = record.controls[i].id;
        slot.modeMask = record.controls[i].modeMask;
        slot.rect = record.controls[i].rect;
        slot.definitionIndex = static_cast<int>(i);
        m_slots.push_back(slot);
    }
    for (size_t i = 0; i < record.separators.size(); ++i) {
        const AFToolBarSeparatorRecord& r = record.separators[i];
        AFToolbarSeparator sep;
        sep.image = AFGetImage(r.imageId);
        sep.x = static_cast<float>(r.rect.left);
        sep.y = static_cast<float>(r.rect.top);
        sep.width = static_cast<float>(r.rect.right - r.rect.left);
        sep.height = static_cast<float>(r.rect.bottom - r.rect.top);
        if (sep.image) {
            if (sep.width == 0) sep.width = static_cast<float>(sep.image->GetWidth());
            if (sep.height == 0) sep.height = static_cast<float>(sep.image->GetHeight());
        }
        sep.modeMask = r.modeMask;
        sep.kind = static_cast<int32_t>(r.kind);
        sep.imageId = r.imageId;
        sep.definitionIndex = static_cast<int>(i);
        m_separators.push_back(sep);
    }
    SortSlotsAndSeparatorsIntoLayoutOrder();
    // Needs the sorted list and the sizes filled in from the images, so it cannot be joined with
    // the loop that creates the separators.
    for (size_t i = 0; i < m_separators.size(); ++i) {
        const RectF r = SeparatorRect(static_cast<int>(i));
        extent.right = std::max<LONG>(extent.right, static_cast<LONG>(std::ceil(r.GetRight())));
        extent.bottom = std::max<LONG>(extent.bottom, static_cast<LONG>(std::ceil(r.GetBottom())));
    }
    for (const AFToolbarGroupDef& def : record.groups) m_groups.push_back(MakeGroup(def));
    return FinishBuild(extent, record.backgrounds);
}

// Loads the resource again and puts the command settings and the mode back on top. An alternative
// id of 0 keeps the present one. The result is 0 when loading fails, because Reset clears the id
// and only a build sets it again.
UINT CAFToolbar::Reload(UINT alternativeId)
{
    const uint32_t mode = m_mode;
    // Both ids must be read before Reset, which sets them to 0.
    const UINT id = m_resourceId;
    const UINT alternative = alternativeId ? alternativeId : m_alternativeId;
    AFGetToolBarManager()->ReleaseToolBarImages(id);
    Reset();
    LoadToolBar(id, alternative);
    // The items are new objects after the load, so settings made on the old ones have to be
    // applied again.
    AFGetToolBarManager()->ApplyCommandSettings(this);
    // The build starts with the first background; this selects the one for the mode and updates
    // the child windows.
    if (mode != 0 && !(m_definitionFlags & AFTB_IGNOREMODES)) SetMode(mode);
    return m_resourceId;
}

// Returns the bar to an unloaded state but keeps the window, the mode and the orientation. The
// brushes are recoloured rather than replaced, so they remain valid for the next build.
void CAFToolbar::Reset()
{
    ClearImageCaches();
    ClearElements();
    DropCachedBitmaps();
    m_textBrushA->SetColor(Color(kDefaultTextColor));
    m_textBrushB->SetColor(Color(kDefaultTextColor));
    m_disabledTextBrush->SetColor(Color(kDefaultDisabledTextColor));
    m_designWidth = m_designHeight = 0;
    m_backgroundWidth = m_backgroundHeight = 0;
    m_visibleExtent = 0;
    m_scrollX = m_scrollY = 0;
    m_definitionFlags = 0;
    m_resourceId = 0;
    m_alternativeId = 0;
    m_hotCommand = 0;
    m_currentItem = -1;
    m_pressedItem = -1;
    m_pendingRadioItem = -1;
    m_gradients.clear();
}

// Puts a button in front of the first end-anchored item, or at index 0 when there is none; the
// position argument is not used. The caller keeps its bitmap, since the item works on clones.
BOOL CAFToolbar::InsertImageItem(int, UINT command, Bitmap* bitmap, LPCSTR text)
{
    if (!bitmap) return FALSE;
    size_t at = 0;
    const AFToolbarItem* anchor = nullptr;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->flags & AFTBI_ENDANCHORED) {
            at = i;
            anchor = m_items[i].get();
            break;
        }
    }
    auto item = std::make_unique<AFToolbarItem>();
    item->commandId = command;
    item->resourceId = m_resourceId;
    item->alternativeId = m_alternativeId;
    // Each owned state image is deleted on its own, so the two states need separate clones;
    // sharing one pointer would free it twice.
    item->images[AFTBST_CHECKED] = bitmap->Clone();
    item->owned[AFTBST_CHECKED] = true;
    item->images[AFTBST_NORMAL] = bitmap->Clone();
    item->owned[AFTBST_NORMAL] = true;
    item->width = static_cast<int32_t>(bitmap->GetWidth());
    item->height = static_cast<int32_t>(bitmap->GetHeight());
    // The hit rectangle covers the whole image, so transparent pixels react to the mouse too.
    item->hitRect = RECT{0, 0, item->width, item->height};
    if (text) {
        item->tooltip = text;
        item->hasTooltip = true;
    }
    // Being end-anchored itself, this button becomes the anchor for the next insertion, and so the
    // buttons line up towards the start: with the anchor at x 200 a 16 wide button is placed at
    // 182, leaving a gap of 2.
    item->flags = AFTBI_ENDANCHORED;
    item->modeMask = 0xFFFFFFFF;
    item->definitionIndex = static_cast<int>(m_items.size());
    // A bar without items takes the button at its start.
    item->x = anchor ? anchor->x - item->width - 2 : 1;
    item->y = anchor ? anchor->y : 1;
    // Saved positions run parallel to the items; without an entry at the same place each later
    // item would get its neighbour's position back.
    if (m_positionsSaved && at <= m_savedItemPositions.size())
        m_savedItemPositions.insert(m_savedItemPositions.begin() + static_cast<std::ptrdiff_t>(at), CPoint(item->x, item->y));
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    // Indexes at or behind the insertion point move up by one: with the insertion at 2, a pressed
    // item 3 becomes 4. The value -1 for none is below each possible position and stays.
    if (m_pressedItem >= static_cast<int>(at)) ++m_pressedItem;
    if (m_pendingRadioItem >= static_cast<int>(at)) ++m_pendingRadioItem;
    if (m_currentItem >= static_cast<int>(at)) ++m_currentItem;
    if (m_hWnd) InvalidateBackground();
    return TRUE;
}

// --- Queries and changes ---------------------------------------------------------------------

const AFToolbarItem* CAFToolbar::GetItem(int index) const
{
    // The pointer stays valid only until the item is removed, so it must not be held across a
    // rebuild.
    return index >= 0 && index < GetItemCount() ? m_items[index].get() : nullptr;
}

const AFToolbarControlSlot* CAFToolbar::GetControlSlot(int index) const
{
    // Points into the vector itself, so any change to the slot list can invalidate it, not just
    // the removal of this slot.
    return index >= 0 && index < GetControlSlotCount() ? &m_slots[index] : nullptr;
}

const AFToolbarSeparator* CAFToolbar::GetSeparator(int index) const
{
    return index >= 0 && index < GetSeparatorCount() ? &m_separators[index] : nullptr;
}

// Gives the first match in layout order when a command occurs more than once. The -1 for an
// unknown command can be passed on to GetItem and GetItemState, which accept it.
int CAFToolbar::CommandToIndex(UINT command) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->commandId == command) return static_cast<int>(i);
    return -1;
}

uint32_t CAFToolbar::GetItemState(int index) const
{
    const AFToolbarItem* item = GetItem(index);
    return item ? item->flags : 0;
}

uint32_t CAFToolbar::GetItemStateByCommand(UINT command) const { return GetItemState(CommandToIndex(command)); }

CRect CAFToolbar::GetItemRect(int index) const
{
    const AFToolbarItem* item = GetItem(index);
    if (!item) return CRect(0, 0, 0, 0);
    return CRect(item->x, item->y, item->x + item->width, item->y + item->height);
}

// Leaves rect unchanged when no slot has this id.
BOOL CAFToolbar::GetControlRect(UINT id, RECT& rect) const
{
    for (const AFToolbarControlSlot& slot : m_slots) {
        if (slot.id == id) {
            rect = slot.rect;
            return TRUE;
        }
    }
    return FALSE;
}

// The meaning of the id depends on the kind: the command of an item, the id of a control, the
// image of a separator or the caption of a group.
BOOL CAFToolbar::HasElement(int kind, UINT id) const
{
    switch (kind) {
    case AFTB_ELEMENT_ITEM: return CommandToIndex(id) >= 0;
    case AFTB_ELEMENT_CONTROL:
        return std::any_of(m_slots.begin(), m_slots.end(), [id](const AFToolbarControlSlot& s) { return s.id == id; });
    case AFTB_ELEMENT_SEPARATOR:
        return std::any_of(m_separators.begin(), m_separators.end(),
                           [id](const AFToolbarSeparator& s) { return s.imageId == id; });
    case AFTB_ELEMENT_GROUP:
        return std::any_of(m_groups.begin(), m_groups.end(), [id](const AFToolbarGroup& g) { return g.captionId == id; });
    default: return FALSE;
    }
}

void CAFToolbar::SetItemState(int index, uint32_t flags)
{
    if (index < 0 || index >= GetItemCount()) return;
    AFToolbarItem& item = *m_items[index];
    // Leaves early when nothing changes, so repeated updates with the same state cause no repaint.
    if (item.flags == flags) return;
    if ((item.flags & AFTBI_CHECKITEM) && !(item.flags & AFTBI_CHECKED) && (flags & AFTBI_CHECKED)) {
        // One checked item per radio group: the group runs between group-start items.
        int other = -1;
        // The backward search may still look at the group-start item but not past it, while the
        // forward search stops in front of the next one. With starts at 2 and 5 and index 3, the
        // items 2 and 4 are examined.
        for (int i = index - 1; i >= 0 && !(m_items[i + 1]->flags & AFTBI_GROUPSTART); --i) {
            if ((m_items[i]->flags & AFTBI_CHECKITEM) && (m_items[i]->flags & AFTBI_CHECKED)) {
                other = i;
                break;
            }
        }
        if (other < 0) {
            for (int i = index + 1; i < GetItemCount() && !(m_items[i]->flags & AFTBI_GROUPSTART); ++i) {
                if ((m_items[i]->flags & AFTBI_CHECKITEM) && (m_items[i]->flags & AFTBI_CHECKED)) {
                    other = i;
                    break;
                }
            }
        }
        m_pendingRadioItem = other;
        if (other >= 0) {
            if (other == m_pressedItem) {
                m_pressedItem = -1;
                m_pendingRadioItem = -1;
                return;
            }
            m_items[other]->flags &= ~(AFTBI_CHECKED | AFTBI_PRESSED);
        }
        item.flags |= AFTBI_CHECKED;
    } else {
        item.flags = flags;
    }
    if (m_hWnd) {
        if (item.flags & AFTBI_ENDANCHORED) OnSizeChanged();
        else InvalidateBackground();
    }
}

// TRUE says only that the index is valid: an item without a text rectangle has no place for text
// and does not store it.
BOOL CAFToolbar::SetItemText(int index, LPCSTR text)
{
    if (index < 0 || index >= GetItemCount()) return FALSE;
    AFToolbarItem& item = *m_items[index];
    if (!::IsRectEmpty(&item.textRect)) {
        item.SetText(text);
        if (m_hWnd) InvalidateBackground();
    }
    return TRUE;
}

BOOL CAFToolbar::SetItemTooltip(int kind, UINT command, LPCSTR text)
{
    if (kind != AFTB_ELEMENT_ITEM) return FALSE;
    const int index = CommandToIndex(command);
    if (index < 0) return FALSE;
    // A null text becomes an empty one, and the flag below still marks it as set, so an empty
    // tooltip differs from none at all.
    m_items[index]->tooltip = text ? text : "";
    m_items[index]->hasTooltip = true;
    return TRUE;
}

// Changes each item with this command, not just the first, because a command can occur more than
// once on a bar.
BOOL CAFToolbar::SetItemDropDownMenu(UINT command, UINT_PTR menuCommand)
{
    BOOL found = FALSE;
    for (auto& item : m_items) {
        if (item->commandId != command) continue;
        item->dropDownCommand = menuCommand;
        found = TRUE;
    }
    return found;
}

BOOL CAFToolbar::SetItemDropDown(UINT command, BOOL flag)
{
    BOOL found = FALSE;
    for (auto& item : m_items) {
        if (item->commandId != command) continue;
        item->dropDown = flag != FALSE;
        found = TRUE;
    }
    if (found && m_hWnd) InvalidateBackground();
    return found;
}

// The target is kept as a bare pointer and called later by ExecuteItem and UpdateItemsCmdUI. It
// must outlive the bar's use of it or be replaced here beforehand.
BOOL CAFToolbar::SetItemCommandTarget(UINT command, CCmdTarget* target)
{
    BOOL found = FALSE;
    for (auto& item : m_items) {
        if (item->commandId != command) continue;
        item->target = target;
        found = TRUE;
    }
    return found;
}

// Sets the flag only; unlike ShowItem it neither lays out nor repaints, so the caller has to see
// to that.
void CAFToolbar::HideCommand(UINT command)
{
    for (auto& item : m_items)
        if (item->commandId == command) item->flags |= AFTBI_HIDDEN;
}

// One id can stand for a child window, a slot and an item at once, so all three are looked up. Of
// the items only the first match changes. FALSE means that nothing had this id.
BOOL CAFToolbar::ShowItem(UINT command, BOOL show)
{
    BOOL matched = FALSE;
    if (m_hWnd) {
        if (CWnd* child = GetDlgItem(static_cast<int>(command))) {
            child->ShowWindow(show ? SW_SHOW : SW_HIDE);
            matched = TRUE;
        }
    }
    for (AFToolbarControlSlot& slot : m_slots) {
        if (slot.id == command) {
            // Remembered in the slot because SetMode and the end of picture mode show or hide the
            // child again and would otherwise undo this choice.
            slot.shown = show != FALSE;
            matched = TRUE;
        }
    }
    const int index = CommandToIndex(command);
    bool endAnchored = false;
    if (index >= 0) {
        AFToolbarItem& item = *m_items[index];
        if (show) item.flags &= ~AFTBI_HIDDEN;
        else item.flags |= AFTBI_HIDDEN;
        endAnchored = (item.flags & AFTBI_ENDANCHORED) != 0;
        matched = TRUE;
    }
    if (!matched) return FALSE;
    // Layout has to follow the flag changes above, since it works from the elements' new
    // visibility.
    if (m_definitionFlags & AFTB_AUTOLAYOUT) DoLayout(FALSE);
    if (m_hWnd) {
        if (endAnchored) OnSizeChanged();
        else InvalidateBackground();
    }
    return TRUE;
}

// Checks the given command and clears the others; a command outside the group leaves the whole
// group unchecked. Pass a group id other than 0, because 0 matches each item that belongs to no
// group.
BOOL CAFToolbar::CheckRadioGroup(uint32_t groupId, UINT command)
{
    BOOL any = FALSE;
    for (auto& item : m_items) {
        if (item->radioGroup != groupId) continue;
        any = TRUE;
        if (item->commandId == command) item->flags |= AFTBI_CHECKED | AFTBI_PRESSED;
        else item->flags &= ~(AFTBI_CHECKED | AFTBI_PRESSED);
    }
    if (any && m_hWnd) InvalidateBackground();
    return any;
}

// Id and old index must both match, as ids may repeat. When equal ids move up, start with the
// highest index: changing 3 to 4 and then 4 to 5 would carry both elements to 5.
void CAFToolbar::RenumberElement(int kind, int oldIndex, UINT id, int newIndex)
{
    switch (kind) {
    case AFTB_ELEMENT_ITEM:
        for (auto& item : m_items)
            if (item->commandId == id && item->definitionIndex == oldIndex) item->definitionIndex = newIndex;
        break;
    case AFTB_ELEMENT_CONTROL:
        for (AFToolbarControlSlot& slot : m_slots)
            if (slot.id == id && slot.definitionIndex == oldIndex) slot.definitionIndex = newIndex;
        break;
    case AFTB_ELEMENT_SEPARATOR:
        for (AFToolbarSeparator& sep : m_separators)
            if (sep.imageId == id && sep.definitionIndex == oldIndex) sep.definitionIndex = newIndex;
        break;
    default: break;
    }
}

BOOL CAFToolbar::SetMode(uint32_t mode)
{
    // Stored even when the bar ignores modes, because UpdateItemsCmdUI reads it for such bars as
    // well.
    m_mode = mode;
    if (m_definitionFlags & AFTB_IGNOREMODES) return FALSE;
    InvalidateGroups();
    // The first set in resource order whose mask fits wins, so overlapping masks are decided by
    // their order. If none fits, the bar has no background in this mode and the function returns
    // FALSE.
    m_currentBackground = -1;
    for (size_t i = 0; i < m_backgrounds.size(); ++i) {
        if (IsVisibleInMode(m_backgrounds[i].def.modeMask, mode)) {
            m_currentBackground = static_cast<int>(i);
            break;
        }
    }
    if (m_hWnd) {
        InvalidateBackground();
        for (const AFToolbarControlSlot& slot : m_slots) {
            if (CWnd* child = GetDlgItem(static_cast<int>(slot.id)))
                child->ShowWindow(slot.shown && IsVisibleInMode(slot.modeMask, mode) ? SW_SHOW : SW_HIDE);
        }
    }
    if (m_definitionFlags & AFTB_AUTOLAYOUT) {
        // A scroll position from the previous mode would refer to a different set of visible
        // elements.
        m_scrollX = m_scrollY = 0;
        DoLayout(TRUE);
    }
    OnSizeChanged();
    return m_currentBackground >= 0;
}

uint32_t CAFToolbar::GetFilterMode() const
{
    // Asks the manager for the mode instead of using the bar's own m_mode; 0 is the answer for a
    // bar that ignores modes.
    return (m_definitionFlags & AFTB_IGNOREMODES) ? 0 : AFGetToolBarManager()->GetMode();
}

bool CAFToolbar::HasHotImages() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const std::unique_ptr<AFToolbarItem>& item) {
        return item->HasImage(AFTBST_CHECKED_HOT) || item->HasImage(AFTBST_HOT);
    });
}

// --- Commands and command UI -----------------------------------------------------------------

CWnd* CAFToolbar::GetCommandTarget()
{
    // A floating bar sits in a dock bar inside a small frame of its own, so its commands are
    // directed to the main frame instead of the parent.
    CWnd* parent = GetParent();
    if (parent && parent->GetDlgCtrlID() == static_cast<int>(AFX_IDW_DOCKBAR_FLOAT)) return AFFindMainFrame(parent);
    return parent;
}

// Posting lets the current mouse or key handling finish before the command runs, so a command that
// rebuilds the bar does not do so in the middle of it.
void CAFToolbar::PostCommand(UINT_PTR command)
{
    CWnd* target = GetCommandTarget();
    if (target && target->GetSafeHwnd()) target->PostMessage(WM_COMMAND, command, 0);
}

void CAFToolbar::ExecuteItem(AFToolbarItem& item)
{
    // A target of its own receives the command directly, and the handler runs before this call
    // returns. Other commands are posted and run later.
    if (item.target) item.target->OnCmdMsg(item.commandId, CN_COMMAND, nullptr, nullptr);
    else PostCommand(item.commandId);
}

void CAFToolbar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    UpdateItemsCmdUI(pTarget, bDisableIfNoHndler);
}

void CAFToolbar::UpdateItemsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // One object serves all items in turn. An item with its own target is updated by that alone;
    // for the others the reflected message comes first, then the bar's own handlers and at last
    // pTarget, and the first to handle it ends the search.
    CAFToolCmdUI state(this);
    for (int i = 0; i < GetItemCount(); ++i) {
        // A handler may rebuild or hide items; re-read the item each time.
        AFToolbarItem& item = *m_items[i];
        // Items not shown in the present mode are left out, so their state can be out of date
        // until they appear.
        if (!IsItemShown(item, m_mode)) continue;
        state.m_nID = item.commandId;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = static_cast<UINT>(GetItemCount());
        if (item.target) {
            state.DoUpdate(item.target, bDisableIfNoHndler);
            continue;
        }
        if (CWnd::OnCmdMsg(0, MAKELONG(CN_UPDATE_COMMAND_UI_WORD, WM_COMMAND + WM_REFLECT_BASE), &state, nullptr)) continue;
        if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) continue;
        if (pTarget) state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
    UpdateControlsCmdUI(pTarget, bDisableIfNoHndler);
}

void CAFToolbar::UpdateControlsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // The item handler can veto the update of the embedded controls by returning false; the items
    // have been updated by then.
    if (m_itemHandler && !m_itemHandler->BeforeControlsUpdate(pTarget, bDisableIfNoHndler)) return;
    if (pTarget) UpdateDialogControls(pTarget, bDisableIfNoHndler);
}

BOOL CAFToolbar::PreTranslateMessage(MSG* pMsg)
{
    // The handler sees each message before the base class, and TRUE from it ends the processing.
    if (m_itemHandler && m_itemHandler->PreTranslateMessage(pMsg)) return TRUE;
    return CControlBar::PreTranslateMessage(pMsg);
}

LRESULT CAFToolbar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // In picture mode the manager's customisation owns the left button.
    if (m_pictureMode && (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)) return 0;
    return CControlBar::WindowProc(message, wParam, lParam);
}

// --- Messages --------------------------------------------------------------------------------

LRESULT CAFToolbar::OnIdentify(WPARAM, LPARAM) { return 42; }

// A non-zero wParam enters picture mode, where images stand in for the embedded child windows;
// zero leaves it. Repainting happens only if a slot was affected.
LRESULT CAFToolbar::OnPictureMode(WPARAM wParam, LPARAM)
{
    bool touched = false;
    if (wParam) {
        m_pictureMode = true;
        for (AFToolbarControlSlot& slot : m_slots) {
            CWnd* child = GetDlgItem(static_cast<int>(slot.id));
            if (!child) continue;
            delete slot.placeholder;
            slot.placeholder = child->IsWindowVisible() ? AFGetImage(slot.id) : nullptr;
            child->ShowWindow(SW_HIDE);
            touched = true;
        }
    } else {
        m_pictureMode = false;
        for (AFToolbarControlSlot& slot : m_slots) {
            if (!slot.placeholder) continue;
            // Uses the slot's remembered choice, so a ShowItem call made during picture mode takes
            // effect here.
            if (CWnd* child = GetDlgItem(static_cast<int>(slot.id))) child->ShowWindow(slot.shown ? SW_SHOW : SW_HIDE);
            delete slot.placeholder;
            slot.placeholder = nullptr;
            touched = true;
        }
    }
    if (touched) InvalidateBackground();
    return 0;
}

LRESULT CAFToolbar::OnDropCache(WPARAM, LPARAM)
{
    InvalidateBackground();
    return 0;
}

LRESULT CAFToolbar::OnSetHotCommand(WPARAM wParam, LPARAM)
{
    const UINT command = static_cast<UINT>(wParam);
    // The comparison keeps repeated messages for the same command from repainting the bar each
    // time.
    if (command != m_hotCommand) {
        m_hotCommand = command;
        InvalidateBackground();
    }
    return 0;
}

// TRUE tells Windows that no erasing is needed, which avoids a flash before the background images
// are painted. Without a current background the bar reports that it has not erased.
BOOL CAFToolbar::OnEraseBkgnd(CDC*) { return m_currentBackground >= 0; }

void CAFToolbar::OnShowWindow(BOOL bShow, UINT nStatus) { CControlBar::OnShowWindow(bShow, nStatus); }

void CAFToolbar::OnMouseLeave()
{
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_AFTB_PROMPT, 0, 0);
    ClearStatusMessage(this, false);
    // Calls the handler directly with command 0, which clears the highlight and repaints; skipped
    // when nothing is highlighted.
    if (m_hotCommand) OnSetHotCommand(0, 0);
}
