/*
 * Manages a window that stacks child windows as bands under captions, where a band may itself be a
 * tab set holding sub-bands. Callers name a band by window or id. The lookups turn that into an
 * index plus a sub-index, the band's record is changed, and most changes end in RecalcLayout or a
 * message to the notify target. A tab set's own record mirrors the fields of its selected tab, so
 * code that edits a tab has to keep both in step. Windows may be supplied at once or by a creator
 * that runs when the window is first needed. The free functions at the end let dialogs find their
 * container through registered window messages.
 */
#include "framework/dialogs/CAFDialogContainer.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CMouseScrollTracker.h"
#include "framework/dialogs/CTabCtrlEx.h"
#include "framework/dialogs/FrameworkDialogLinks.h"
#include "framework/dialogs/ContainerImageSet.h"
#include "framework/dialogs/LayoutBlob.h"
#include "framework/toolbars/AFWindowClass.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/GdiObject.h"

#include <algorithm>

namespace {

// RegisterWindowMessage returns the same number for the same string throughout the session, so
// separately built modules can exchange these messages without sharing numeric constants.
const UINT wmBandIsStandard = ::RegisterWindowMessageA(AFMSG_DC_BAND_IS_STANDARD);
const UINT wmSizeChanged = ::RegisterWindowMessageA(AFMSG_DC_SIZE_CHANGED);
const UINT wmBarStateChanged = ::RegisterWindowMessageA(AFMSG_DC_BAR_STATE_CHANGED);
const UINT wmLayoutEnabled = ::RegisterWindowMessageA(AFMSG_DC_LAYOUT_ENABLED);
const UINT wmBandFlagsChanged = ::RegisterWindowMessageA(AFMSG_DC_BAND_FLAGS_CHANGED);
const UINT wmIsDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);
const UINT wmCastToDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_CAST_TO_DIALOG_CONTAINER);
const UINT wmGetBandId = ::RegisterWindowMessageA(AFMSG_DC_BANDMSG_GET_BANDID);

constexpr UINT kTitleStringId = 2056;

AFWindowClass& containerClass()
{
    // A function-local static is constructed at the first call, so the window class object does
    // not depend on the order in which global objects are initialised.
    static AFWindowClass cls("afDlgContainer");
    return cls;
}

// Tests the window's own style bit rather than calling IsWindowVisible, which also looks at the
// parents. A shown band inside a hidden container therefore still counts as visible here.
bool windowVisible(CWnd* w) { return w && w->m_hWnd && (::GetWindowLongA(w->m_hWnd, GWL_STYLE) & WS_VISIBLE); }

}  // namespace

IMPLEMENT_DYNAMIC(CAFDialogContainer, CWnd)

CAFDialogContainer::CAFDialogContainer(bool tabbed) : m_exclusive(tabbed ? 1 : 0), m_tabbed(tabbed ? 1 : 0)
{
    // Takes a reference that the destructor gives back with Release.
    m_imageSet = AFContainerImageSet::Acquire();
    m_tileImage = m_imageSet->Tile();
    if (!AFLoadString(kTitleStringId, m_title)) m_title.Empty();
    // The captions' fonts: the band's name (and the selected tab) in bold, the other tabs plain;
    // the title of placeholder bands takes the bold one. A caption is as high as its pictures.
    m_ownTitleFont = new Gdiplus::Font(L"Tahoma", 8.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPoint);
    m_ownCaptionFont = new Gdiplus::Font(L"Tahoma", 8.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    // The fonts in use are kept apart from the owned ones. The destructor deletes the m_own pair,
    // so these two pointers may be redirected without changing who frees what.
    m_titleFont = m_ownTitleFont;
    m_captionFontB = m_ownCaptionFont;
    // Without this image the caption height keeps its initial value.
    if (Gdiplus::Bitmap* piece = m_imageSet->Image(3200)) m_captionHeight = static_cast<int>(piece->GetHeight());
}

// Band windows are left alone here, hence the false. When the container had a window,
// PostNcDestroy has already emptied m_bands; when it never had one, the windows passed in stay
// with their callers.
CAFDialogContainer::~CAFDialogContainer()
{
    if (m_imageSet) m_imageSet->Release();
    for (CTabCtrlEx* t : m_tabControls) delete t;
    for (CTabCtrlEx* t : m_spareTabControls) delete t;
    delete m_tabFont;
    delete m_sideImage;
    delete m_background;
    delete m_tracker;
    for (DialogBand& band : m_bands) destroyBandObjects(band, false);
    for (CAFDlgExpandButton* caption : m_retiredCaptions) delete caption;
    delete m_ownTitleFont;
    delete m_ownCaptionFont;
}

Gdiplus::Bitmap* const* CAFDialogContainer::Images() const { return m_imageSet->Images(); }

// An explicitly set target takes precedence over the parent window.
CWnd* CAFDialogContainer::GetNotifyTarget() const { return m_notifyTarget ? m_notifyTarget : GetParent(); }

// Posting lets the current operation finish before the target reacts, so the target cannot
// re-enter the container halfway through a change to m_bands.
void CAFDialogContainer::postToNotify(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* target = GetNotifyTarget();
    if (target && target->m_hWnd) ::PostMessageA(target->m_hWnd, message, wParam, lParam);
}

// Waits for the target's answer. With no target the result is 0, which afterExpansion takes to
// mean that nobody else has handled the layout.
LRESULT CAFDialogContainer::sendToNotify(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* target = GetNotifyTarget();
    return target && target->m_hWnd ? ::SendMessageA(target->m_hWnd, message, wParam, lParam) : 0;
}

BOOL CAFDialogContainer::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = containerClass().GetName();
    return CWnd::PreCreateWindow(cs);
}

// Frees what a band holds, then does the same for its sub-bands. With deleteWindow false the
// window objects survive, as RemoveBand needs, because the caller still uses the window after
// taking it out.
void CAFDialogContainer::destroyBandObjects(DialogBand& band, bool deleteWindow)
{
    if (band.creator) band.creator->Release();
    band.creator = nullptr;
    discardCaption(band.caption);
    if (deleteWindow) {
        // A window the container owns is deleted with its object; one already destroyed may have
        // deleted itself, so only objects still known as permanent are deleted.
        if (band.window && (!band.window->m_hWnd || CWnd::FromHandlePermanent(band.window->m_hWnd) == band.window))
            delete band.window;
        band.window = nullptr;
    }
    for (DialogBand& sub : band.subBands) destroyBandObjects(sub, deleteWindow);
    band.subBands.clear();
}

// Takes the pointer by reference so that the owner's field becomes null and a second call does
// nothing. The window is destroyed before the object because, once a CWnd's destructor is running,
// the derived class's destroy handlers no longer get called.
void CAFDialogContainer::discardCaption(CAFDlgExpandButton*& caption)
{
    if (!caption) return;
    forgetDropMark(caption);
    if (caption->m_hWnd) caption->DestroyWindow();
    delete caption;
    caption = nullptr;
}

// Runs after the window and its children are gone, so it can free the objects behind them.
// Pointers are nulled as they are freed because the destructor deletes some of the same members
// again.
void CAFDialogContainer::PostNcDestroy()
{
    delete m_tracker;
    m_tracker = nullptr;
    deleteTabControls();
    deleteRetiredCaptions();
    // A marker row of a drag that never left (a marked caption is a band's and goes below).
    if (m_dropMarker && m_dropMode != 3) delete m_dropMarker;
    m_dropMarker = nullptr;
    m_markedCaption = nullptr;
    m_dropMode = 0;
    for (DialogBand& band : m_bands) {
        // The group's window is one of its sub-bands' windows.
        if (!band.subBands.empty()) band.window = nullptr;
        // The group's pointer has to be null by now. Otherwise the same window object would be
        // deleted twice, once for the group and once in the recursion into its sub-bands.
        destroyBandObjects(band, true);
    }
    m_bands.clear();
    CWnd::PostNcDestroy();
}

// Band predicates.

bool CAFDialogContainer::hasVisibleCaption(const DialogBand& band) const
{
    // A band without a window object has no visible caption by this test, even when a caption
    // button exists for it.
    return band.window && band.caption && !band.hidden && !(band.flags & (AFDC_BAND_NOCAPTION | AFDC_BAND_CAPTIONHIDDEN));
}

bool CAFDialogContainer::hasContent(const DialogBand& band) const
{
    if (band.hidden || !band.expanded) return false;
    // A plain band counts even while it has no window, so it keeps its place in the layout. A tab
    // set with no selected tab falls through to the next line, where one visible, expanded tab is
    // enough.
    if ((band.flags & AFDC_BAND_PLACEHOLDER) || band.window || band.subBands.empty()) return true;
    return std::any_of(band.subBands.begin(), band.subBands.end(), [this](const DialogBand& s) { return hasContent(s); });
}

bool CAFDialogContainer::shownInMode(const DialogBand& band) const
{
    // A mode mask of 0 switches the filter off; otherwise one common bit is enough. With a mode
    // mask of 4, a band mask of 6 is shown and a band mask of 3 is not.
    return m_modeMask == 0 || (m_modeMask & band.modeMask) != 0;
}

// Finding bands.

bool CAFDialogContainer::findByWindow(CWnd* window, int& index, int& sub) const
{
    // Windows are compared by handle, not by object address, so a temporary CWnd from FromHandle
    // also matches. A sub of -1 means a plain band; otherwise index is the tab set and sub the tab
    // in it. On failure neither output is written, so test the result before using them.
    if (!window) return false;
    for (size_t i = 0; i < m_bands.size(); ++i) {
        const DialogBand& b = m_bands[i];
        if (b.subBands.empty() && b.window && b.window->m_hWnd == window->m_hWnd) {
            index = static_cast<int>(i);
            sub = -1;
            return true;
        }
        for (size_t s = 0; s < b.subBands.size(); ++s)
            if (b.subBands[s].window && b.subBands[s].window->m_hWnd == window->m_hWnd) {
                index = static_cast<int>(i);
                sub = static_cast<int>(s);
                return true;
            }
    }
    return false;
}

bool CAFDialogContainer::findById(int id, int& index, int& sub) const
{
    for (size_t i = 0; i < m_bands.size(); ++i) {
        const DialogBand& b = m_bands[i];
        // A tab set's own id is not tested here. Its first tab began as a copy of the original
        // band and carries that id, so the search finds the tab instead.
        if (b.subBands.empty() && b.id == id) {
            index = static_cast<int>(i);
            sub = -1;
            return true;
        }
        for (size_t s = 0; s < b.subBands.size(); ++s)
            if (b.subBands[s].id == id) {
                index = static_cast<int>(i);
                sub = static_cast<int>(s);
                return true;
            }
    }
    return false;
}

// The result points into a vector, so it becomes invalid as soon as bands are inserted or erased.
// A negative sub returns the top-level record, matching what the find methods deliver for a plain
// band.
DialogBand* CAFDialogContainer::bandAt(int index, int sub)
{
    if (index < 0 || index >= static_cast<int>(m_bands.size())) return nullptr;
    DialogBand& b = m_bands[index];
    if (sub < 0) return &b;
    return sub < static_cast<int>(b.subBands.size()) ? &b.subBands[sub] : nullptr;
}

// Looks at top-level records alone. A tab set matches through its selected tab's window, so the
// window of a background tab gives -1 here although findByWindow would find it.
int CAFDialogContainer::GetBandIndex(CWnd* window)
{
    if (!window) return -1;
    for (size_t i = 0; i < m_bands.size(); ++i)
        if (m_bands[i].window && m_bands[i].window->m_hWnd == window->m_hWnd) return static_cast<int>(i);
    return -1;
}

// Unlike the search by window, this also returns the tab set's index for the id of a background
// tab.
int CAFDialogContainer::GetBandIndexById(int id)
{
    for (size_t i = 0; i < m_bands.size(); ++i) {
        if (m_bands[i].id == id && m_bands[i].subBands.empty()) return static_cast<int>(i);
        for (const DialogBand& s : m_bands[i].subBands)
            if (s.id == id) return static_cast<int>(i);
    }
    return -1;
}

void CAFDialogContainer::ForEachBandWithCaptionId(int captionId, IAFBandCallback* callback)
{
    if (!callback) return;
    for (const DialogBand& b : m_bands) {
        if (b.subBands.empty()) {
            if (b.captionId == captionId) {
                // The reference is a local that lives for this one call, so the callback has to
                // copy what it wants to keep. It must not add or remove bands either, since the
                // loops are iterating over the vectors.
                AFBandRef ref{b.id, b.window};
                callback->OnBand(&ref);
            }
        } else {
            for (const DialogBand& s : b.subBands)
                if (s.captionId == captionId) {
                    AFBandRef ref{s.id, s.window};
                    callback->OnBand(&ref);
                }
        }
    }
}

int CAFDialogContainer::GetCaptionId(CWnd* window)
{
    int i = GetBandIndex(window);
    return i >= 0 ? m_bands[i].captionId : 0;
}

bool CAFDialogContainer::SetCaptionId(CWnd* window, int captionId)
{
    int index, sub;
    if (!findByWindow(window, index, sub)) return false;
    DialogBand& group = m_bands[index];
    DialogBand* band = bandAt(index, sub);
    band->captionId = captionId;
    // For the selected tab, the tab set's mirrored copy and the caption have to change as well. A
    // background tab needs no more than its own record, because copyActiveFields carries the value
    // over when the tab is selected.
    bool active = sub < 0 || (group.window && band->window && group.window->m_hWnd == band->window->m_hWnd);
    if (active) {
        if (sub >= 0) group.captionId = captionId;
        if (group.caption) group.caption->SetHelpId(captionId);
    }
    return true;
}

bool CAFDialogContainer::HoldsBand(CWnd* window) const
{
    int index, sub;
    return findByWindow(window, index, sub);
}

// Returns 0 for a window that is not a band. QueryBandId relies on this and goes on to ask the
// window itself.
int CAFDialogContainer::GetBandId(CWnd* window)
{
    int index, sub;
    if (!findByWindow(window, index, sub)) return 0;
    return bandAt(index, sub)->id;
}

// Inserting bands.

bool CAFDialogContainer::AddBand(int id, CWnd* window, DWORD flags, void* picture, int captionId)
{
    return AddBandDeferred(nullptr, id, window, flags, picture, captionId);
}

bool CAFDialogContainer::InsertBand(int index, int id, CWnd* window, DWORD flags, void* picture, int captionId)
{
    return InsertBandDeferred(nullptr, index, id, window, flags, picture, captionId);
}

bool CAFDialogContainer::AddTab(int groupBandId, int id, CWnd* window, DWORD flags, void* picture, int captionId)
{
    return AddTabDeferred(nullptr, groupBandId, id, window, flags, picture, captionId);
}

bool CAFDialogContainer::AddBandDeferred(IAFBandWindowCreator* creator, int id, CWnd* window, DWORD flags,
                                         void* picture, int captionId)
{
    return InsertBandDeferred(creator, static_cast<int>(m_bands.size()), id, window, flags, picture, captionId);
}

// Without a creator the window is adopted, measured and laid out at once. With one, the record is
// merely stored, and createPendingWindow does the measuring when the window is needed.
bool CAFDialogContainer::InsertBandDeferred(IAFBandWindowCreator* creator, int index, int id, CWnd* window,
                                            DWORD flags, void*, int captionId)
{
    m_tabWidth = m_tabHeight = 0;
    const bool direct = window && !creator;
    // The window is told before its rectangle is read below, so a size it changes in reply is the
    // one recorded.
    if (direct && (flags & AFDC_BAND_STANDARD) && window->m_hWnd) ::SendMessageA(window->m_hWnd, wmBandIsStandard, 1, 0);

    DialogBand band;
    band.id = id;
    band.creator = creator;
    band.flags = flags;
    band.window = window;
    band.expanded = 1;

    if (direct && window->m_hWnd) {
        // SetParent does not alter the window's style, so WS_CHILD has to be added separately.
        window->SetParent(this);
        window->ModifyStyle(0, WS_CHILD);
    }
    bool otherOpen = false;
    for (const DialogBand& b : m_bands)
        if (!b.hidden && b.expanded) otherOpen = true;
    // In exclusive mode a new band starts collapsed when another visible band is open, so that
    // adding a band does not close the one in use.
    if ((flags & AFDC_BAND_COLLAPSED) || (m_exclusive && otherOpen)) {
        if (direct && window->m_hWnd) window->ShowWindow(SW_HIDE);
        band.expanded = 0;
        band.flags &= ~AFDC_BAND_COLLAPSED;
    }
    if (direct && window->m_hWnd) {
        RECT r;
        window->GetWindowRect(&r);
        // Only differences of the coordinates are used, so the conversion does not affect the
        // sizes: top 300 and bottom 450 give 150 either way. That height also becomes the minimum,
        // below which setHeightAt will not shrink the band.
        if (m_hWnd) ScreenToClient(&r);
        band.height = band.userHeight = band.minHeight = r.bottom - r.top;
        band.width = r.right - r.left;
    }
    // Without a caption id the low 16 bits of the band id serve instead: 0x12345 becomes 0x2345.
    band.captionId = captionId ? captionId : (id & 0xFFFF);
    if (!(flags & AFDC_BAND_NOCAPTION)) {
        band.id = id;
        band.flags = flags;
        // The index passed is the one for appending. When the band goes in further up,
        // updateCaptionButtons corrects it: inserting at 0 before three bands first gives the
        // caption 3, then 0.
        if (!m_tabbed && m_hWnd) EnsureCaptionButton(static_cast<int>(m_bands.size()), band);
    }
    if (direct && window->m_hWnd) {
        // SWP_NOMOVE makes the position arguments ineffective. The call applies the measured size
        // and puts the window at the top of the z-order.
        if (!(flags & AFDC_BAND_KEEPWIDTH))
            window->SetWindowPos(&CWnd::wndTop, m_sideImageWidth, 0, band.width, band.height,
                                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        window->ModifyStyleEx(WS_EX_TRANSPARENT, 0);
    }
    band.top = 0;
    // Positions out of range are tolerated: a negative one inserts at the front, one past the end
    // appends.
    if (index < 0) index = 0;
    if (index < static_cast<int>(m_bands.size()))
        m_bands.insert(m_bands.begin() + index, std::move(band));
    else
        m_bands.push_back(std::move(band));
    // Deferred bands skip the layout, so several can be added cheaply. They take effect at the
    // next layout, which the caller has to bring about.
    if (!creator) {
        updateCaptionButtons(false);
        RecalcLayout();
    }
    return true;
}

// Makes the window of a deferred band on first need and then measures it as InsertBandDeferred
// does for a ready window. Without a creator it does nothing, so callers may call it freely before
// they use band.window.
void CAFDialogContainer::createPendingWindow(DialogBand& band)
{
    if (!band.creator) return;
    IAFBandWindowCreator* creator = band.creator;
    // Cleared before the call so that, if creating the window leads back to this band, the creator
    // is not run a second time. The band is used again after the call, so the creator must not
    // insert or erase bands, which could move the record.
    band.creator = nullptr;
    CWnd* window = creator->CreateBandWindow(band.window, this);
    band.window = window;
    if (!window || !window->m_hWnd) return;  // stays without window, like a placeholder
    if (band.flags & AFDC_BAND_STANDARD) ::SendMessageA(window->m_hWnd, wmBandIsStandard, 1, 0);
    RECT r;
    window->GetWindowRect(&r);
    band.height = band.userHeight = band.minHeight = r.bottom - r.top;
    band.width = r.right - r.left;
    if (!(band.flags & AFDC_BAND_KEEPWIDTH))
        window->SetWindowPos(&CWnd::wndTop, m_sideImageWidth, 0, band.width, band.height,
                             SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    window->ModifyStyleEx(WS_EX_TRANSPARENT, 0);
}

CAFDlgExpandButton* CAFDialogContainer::NewCaptionButton(Gdiplus::Font* font)
{
    return new CAFDlgExpandButton(font, m_captionFontB, m_captionArgX, m_captionArgY);
}

// Derives the caption's clickable zones from the band's flags. It is called again when another tab
// is selected or flags change, so it has to remove zones as well as add them.
void CAFDialogContainer::ConfigureCaptionButton(CAFDlgExpandButton* button, int index, int id, DWORD flags,
                                                int captionId)
{
    button->SetBand(index, id);
    button->SetImages(Images());
    const int helpId = captionId ? captionId : id;
    // The zones that depend on flags are cleared first, or the previous tab's zones would linger.
    // The expand zone is not among them and keeps its state unless the band is locked.
    DWORD zones = button->GetFlags() & ~(AFCAP_ZONE_HELP | AFCAP_ZONE_RECVPROPS | AFCAP_ZONE_SENDPROPS |
                                         AFCAP_ZONE_CONTENTS | AFCAP_ZONE_CONTENTS3);
    if (helpId) zones |= AFCAP_ZONE_HELP;
    // Either flag makes the zone appear, and the ON flag decides the toggle's position. With
    // neither, the band has no such zone.
    if (flags & (AFDC_BAND_RECVPROPS_ON | AFDC_BAND_RECVPROPS_OFF)) {
        zones |= AFCAP_ZONE_RECVPROPS;
        button->SetToggle10((flags & AFDC_BAND_RECVPROPS_ON) != 0);
    }
    if (flags & AFDC_BAND_SENDPROPS) zones |= AFCAP_ZONE_SENDPROPS;
    if (flags & AFDC_BAND_CONTENTS) zones |= AFCAP_ZONE_CONTENTS;
    if (flags & AFDC_BAND_CONTENTS3) zones |= AFCAP_ZONE_CONTENTS3;
    if (flags & AFDC_BAND_LOCKED) {
        button->Lock();
        zones &= ~AFCAP_ZONE_EXPAND;
    }
    button->SetFlags(zones);
    button->SetHelpId(helpId);
}

CAFDlgExpandButton* CAFDialogContainer::CreateCaptionButton(int index, int id, DWORD flags, int width, bool expanded,
                                                            int captionId, Gdiplus::Font* font)
{
    CAFDlgExpandButton* button = NewCaptionButton(font);
    ConfigureCaptionButton(button, index, id, flags, captionId);
    // The button is as high as the first image, or 0 high when that image is missing.
    Gdiplus::Bitmap* first = Images()[0];
    RECT r{0, 0, width, first ? static_cast<LONG>(first->GetHeight()) : 0};
    DWORD style = GetCaptionButtonStyle() | ((flags & AFDC_BAND_CAPTIONHIDDEN) ? 0 : WS_VISIBLE);
    button->Create("", style, r, this, kAFCaptionButtonId);
    if (!expanded) button->SetExpanded(false);
    return button;
}

// Makes a new button each time and overwrites the pointer, so callers first check that
// band.caption is null; otherwise the old button would be lost. Tabbed containers get no caption
// buttons.
void CAFDialogContainer::EnsureCaptionButton(int index, DialogBand& band)
{
    if (m_tabbed) return;
    band.caption = CreateCaptionButton(index, band.id, band.flags, band.width, band.expanded != 0, band.captionId,
                                       m_titleFont);
}

// Run after the band list changes. The captions store their band's index, and without the
// renumbering a click could be applied to the wrong band.
void CAFDialogContainer::updateCaptionButtons(bool rebuild)
{
    if (m_tabbed) return;
    for (size_t i = 0; i < m_bands.size(); ++i) {
        DialogBand& b = m_bands[i];
        if (!b.caption) continue;
        if (b.flags & AFDC_BAND_LOCKED)
            b.caption->Lock();
        else
            b.caption->SetFlags(b.caption->GetFlags() | AFCAP_ZONE_EXPAND);
        b.caption->SetBandIndex(static_cast<int>(i));
    }
    if (rebuild)
        for (size_t i = 0; i < m_bands.size(); ++i)
            if (!m_bands[i].subBands.empty()) rebuildTabs(static_cast<int>(i), false, -1, false);
    // A single band cannot be collapsed, so its expand zone is taken away. The loop above gives it
    // back once a second band exists, unless the band is locked.
    if (m_bands.size() == 1 && m_bands[0].caption) {
        if (m_bands[0].flags & AFDC_BAND_LOCKED) m_bands[0].caption->Lock();
        m_bands[0].caption->SetFlags(m_bands[0].caption->GetFlags() & ~AFCAP_ZONE_EXPAND);
    }
}

// Makes the tab set's record mirror the selected tab, so code that reads top-level records works
// for both kinds of band. Id, height, minimum height, expanded and hidden are not copied and stay
// the set's own.
void CAFDialogContainer::copyActiveFields(DialogBand& group, const DialogBand& from)
{
    group.window = from.window;
    group.creator = from.creator;
    group.captionId = from.captionId;
    group.flags = from.flags;
    group.groupKey = from.groupKey;
    group.userHeight = from.userHeight;
}

// Leaves the tab set with no selected tab. A null window is the sign for this, and rebuildTabs
// reacts to it by arranging a new selection.
void CAFDialogContainer::clearActiveFields(DialogBand& group)
{
    group.window = nullptr;
    group.creator = nullptr;
    group.captionId = 0;
    group.flags = 0;
    group.groupKey = 0;
    group.userHeight = 0;
}

// Tab sets.

bool CAFDialogContainer::AddTabDeferred(IAFBandWindowCreator* creator, int groupBandId, int id, CWnd* window,
                                        DWORD flags, void* picture, int captionId)
{
    m_tabWidth = m_tabHeight = 0;
    if (window && !creator && (flags & AFDC_BAND_STANDARD) && window->m_hWnd)
        ::SendMessageA(window->m_hWnd, wmBandIsStandard, 1, 0);
    int g = -1;
    // The target may be named by the id of the set or of a tab in it. A plain band qualifies too,
    // and moveIntoTabSet turns it into a set.
    for (size_t i = 0; i < m_bands.size() && g < 0; ++i) {
        if (m_bands[i].id == groupBandId) g = static_cast<int>(i);
        for (const DialogBand& s : m_bands[i].subBands)
            if (s.id == groupBandId) g = static_cast<int>(i);
    }
    if (g < 0) return false;
    // The new tab is first appended as an ordinary band. The lock keeps that intermediate state
    // from being laid out and shown.
    EnableLayout(false);
    const size_t before = m_bands.size();
    bool added = AddBandDeferred(creator, id, window, flags, picture, captionId) && m_bands.size() == before + 1;
    // The new band is the last one, so removing it from the top level does not shift g.
    if (added) moveIntoTabSet(static_cast<int>(m_bands.size()) - 1, g);
    EnableLayout(true);
    return added;
}

// Here g is the tab set's index after the erase. Moving band 3 into band 1 leaves 1 valid, but
// moving band 0 into band 2 requires the caller to pass 1.
void CAFDialogContainer::moveIntoTabSet(int bandIndex, int g)
{
    DialogBand b = std::move(m_bands[bandIndex]);
    m_bands.erase(m_bands.begin() + bandIndex);
    // A tab has no caption of its own.
    discardCaption(b.caption);
    DialogBand& group = m_bands[g];
    if (group.subBands.empty()) {
        // The first tab of a new set is a copy of the plain band. The caption then returns to the
        // group and is cleared in the copy, so one record owns it; clearActiveFields likewise
        // leaves any pending creator with the copy alone.
        DialogBand first = group;
        first.subBands.clear();
        if (!first.caption && !m_tabbed) EnsureCaptionButton(g, first);
        group.caption = first.caption;
        first.caption = nullptr;
        group.subBands.push_back(std::move(first));
        group.subBands.push_back(std::move(b));
        clearActiveFields(group);
    } else {
        group.subBands.push_back(std::move(b));
    }
    rebuildTabs(g, true, -1, false);
    updateCaptionButtons(false);
}

// Brings a tab set in line with its list of tabs after one is added, removed, hidden or shown. A
// tabbed container just makes sure a visible tab is active; otherwise the caption gets the new tab
// list. The result tells whether the set still has something to show, and showFound hides or shows
// the whole set by it.
bool CAFDialogContainer::rebuildTabs(int index, bool showActive, int activeIndex, bool forceNotify)
{
    DialogBand& group = m_bands[index];
    if (m_tabbed) {
        DialogBand* current = nullptr;
        for (DialogBand& s : group.subBands)
            if (group.window && s.window && s.window->m_hWnd == group.window->m_hWnd) current = &s;
        if (current && current->hidden) clearActiveFields(group);
        if (!group.window)
            for (DialogBand& s : group.subBands)
                if (!s.hidden) {
                    // The window is created before the copy, so the group receives the finished
                    // window and no pending creator.
                    createPendingWindow(s);
                    copyActiveFields(group, s);
                    break;
                }
        return group.window != nullptr;
    }
    std::vector<int> ids;
    for (DialogBand& s : group.subBands) {
        createPendingWindow(s);
        if (s.caption && s.caption->m_hWnd) s.caption->ShowWindow(SW_HIDE);
        if (s.window && s.window->m_hWnd) {
            bool isCurrent = group.window && group.window->m_hWnd == s.window->m_hWnd;
            // Background tabs are hidden in any case. The current one stays as it is only when the
            // caller asks for the active tab to be shown.
            if (!showActive || !group.window || !isCurrent) s.window->ShowWindow(SW_HIDE);
        }
        if (!s.hidden && s.window) {
            ids.push_back(s.id);
            // The set grows to the largest minimum among its visible tabs and does not shrink
            // here: tabs with minimums of 120 and 200 give 200, even after the taller one has
            // gone.
            group.minHeight = std::max(group.minHeight, s.minHeight);
            group.height = std::max(group.height, s.minHeight);
        }
    }
    if (!group.caption) EnsureCaptionButton(index, group);
    // Tabs remain but none is selected, for instance after the selected one was removed, so the
    // caption is told to notify even if the caller did not ask for it.
    if (!group.window && !ids.empty()) forceNotify = true;
    if (group.caption) group.caption->SetTabs(ids, showActive, activeIndex, forceNotify);
    return !ids.empty();
}

// Switches a tab set to another tab: hide the old window, create the new one if it is pending,
// then copy its fields into the group. The new window is not shown here; that is left to
// RecalcLayout. An unknown tab id changes no selection.
void CAFDialogContainer::selectSubBand(int subId, int index)
{
    if (subId == 0 || index < 0 || index >= static_cast<int>(m_bands.size())) return;
    DialogBand& group = m_bands[index];
    if (group.subBands.empty()) return;
    DialogBand* target = nullptr;
    for (DialogBand& s : group.subBands) {
        // The set's present height is stored with the tab being left.
        if (group.window && s.window && s.window->m_hWnd == group.window->m_hWnd) s.height = group.height;
        if (s.id == subId) target = &s;
    }
    if (!target) return;
    createPendingWindow(group);
    if (group.window && group.window->m_hWnd) group.window->ShowWindow(SW_HIDE);
    createPendingWindow(*target);
    copyActiveFields(group, *target);
    if (!group.caption && !m_tabbed) EnsureCaptionButton(index, group);
    // The new tab's height is taken only when the set has none yet, so switching tabs does not
    // make the bands below jump.
    if (group.height == 0) group.height = target->height;
    if (group.caption) ConfigureCaptionButton(group.caption, index, group.id, target->flags, target->captionId);
    postToNotify(WM_AFDC_SUBBANDSELECTED, 0, 0);
    RecalcLayout();
}

// Removing and replacing.

bool CAFDialogContainer::RemoveBand(CWnd* window)
{
    int index, sub;
    if (!findByWindow(window, index, sub)) return false;
    if (sub < 0) {
        destroyBandObjects(m_bands[index], false);
        m_bands.erase(m_bands.begin() + index);
        updateCaptionButtons(false);
    } else {
        DialogBand& group = m_bands[index];
        DialogBand& s = group.subBands[sub];
        // The mirrored fields go first, or the group would still point at a window that is no
        // longer one of its tabs.
        if (group.window && s.window && group.window->m_hWnd == s.window->m_hWnd) clearActiveFields(group);
        destroyBandObjects(s, false);
        group.subBands.erase(group.subBands.begin() + sub);
        // A set reduced to one tab becomes a plain band again. Otherwise rebuildTabs picks up the
        // missing tab and, if it was the selected one, forces a notification.
        if (group.subBands.size() == 1)
            ungroupLastSubBand(index, false);
        else
            rebuildTabs(index, true, -1, false);
    }
    postToNotify(wmSizeChanged, 0, 0);
    return true;
}

// Turns a tab set with one tab left back into a plain band. A busy caption is retired rather than
// deleted, because a button whose own code may still be running further up the call stack has to
// outlive that call.
void CAFDialogContainer::ungroupLastSubBand(int index, bool captionBusy)
{
    DialogBand& group = m_bands[index];
    // The group's caption shows the tabs; the band that is left gets a plain one of its own.
    if (captionBusy) {
        if (group.caption) retireCaption(group.caption);
        group.caption = nullptr;
    } else {
        discardCaption(group.caption);
    }
    // The tab is moved into a local first: assigning to the group replaces the vector that holds
    // it, so it cannot be the direct source of the assignment.
    DialogBand last = std::move(group.subBands[0]);
    last.subBands.clear();
    group = std::move(last);
    if (!group.caption && !m_tabbed && m_hWnd && !(group.flags & AFDC_BAND_NOCAPTION)) EnsureCaptionButton(index, group);
    updateCaptionButtons(false);
}

// Swaps the window but keeps the band's id, flags and heights; the new window is not measured. The
// old window is neither hidden nor destroyed, so the caller has to deal with it.
bool CAFDialogContainer::ReplaceBandWindow(CWnd* oldWindow, CWnd* newWindow)
{
    if (!oldWindow || !newWindow) return false;
    int index, sub;
    if (!findByWindow(oldWindow, index, sub)) return false;
    DialogBand& group = m_bands[index];
    DialogBand* band = bandAt(index, sub);
    // For the selected tab the window is recorded twice, in the set and in the tab. Both have to
    // change, since the two are compared to tell which tab is active.
    if (sub >= 0 && group.window && group.window->m_hWnd == oldWindow->m_hWnd) group.window = newWindow;
    band->window = newWindow;
    if (newWindow->m_hWnd && oldWindow->m_hWnd) {
        ::SetParent(newWindow->m_hWnd, ::GetParent(oldWindow->m_hWnd));
        newWindow->ShowWindow(windowVisible(oldWindow) ? SW_SHOW : SW_HIDE);
    }
    RecalcLayout();
    return true;
}

// Expanding and showing.

void CAFDialogContainer::SetBandExpanded(int index, bool expand, bool updateCaption)
{
    if (index < 0 || index >= static_cast<int>(m_bands.size())) return;
    DialogBand& band = m_bands[index];
    band.expanded = expand ? 1 : 0;
    // Opening a flexible band returns it, and the open flexible bands whose top lies in view, to
    // the height stored in userHeight. With a scroll position of 100 and a client height of 400,
    // tops from 100 to 500 count as in view.
    if (expand && (band.flags & AFDC_BAND_FLEXIBLE)) {
        band.height = band.userHeight;
        RECT client{};
        if (m_hWnd) GetClientRect(&client);
        for (DialogBand& b : m_bands)
            if ((b.flags & AFDC_BAND_FLEXIBLE) && hasContent(b) && b.top >= m_scrollPos &&
                b.top <= m_scrollPos + client.bottom)
                b.height = b.userHeight;
    }
    if (updateCaption && band.caption) band.caption->SetExpanded(expand);
    afterExpansion(index);
}

// Applies the exclusive rule around the given band, then has the layout done. Both the expanding
// methods and SetExclusiveGroup end here.
void CAFDialogContainer::afterExpansion(int index)
{
    if (m_exclusive) {
        const int key = m_bands[index].groupKey;
        const bool listed = std::find(m_exclusiveKeys.begin(), m_exclusiveKeys.end(), key) != m_exclusiveKeys.end();
        for (size_t i = 0; i < m_bands.size(); ++i) {
            if (static_cast<int>(i) == index) continue;
            DialogBand& b = m_bands[i];
            // With key 0, every other open band collapses. With another key, bands sharing it
            // collapse, and only if the key is listed: with 5 listed, opening a band of key 5
            // leaves those of key 7 open, while an unlisted key closes nothing.
            bool collapse = key == 0 ? (!b.hidden && b.expanded) : (listed && b.groupKey == key);
            if (collapse) {
                b.expanded = 0;
                if (b.caption) b.caption->SetExpanded(false);
            }
        }
    }
    // This message is sent, not posted, because the answer matters: a non-zero reply means that
    // the target takes care of the layout itself.
    if (sendToNotify(wmBarStateChanged, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(m_hWnd)) == 0)
        RecalcLayout();
}

// For a tab, expanding means selecting it, unless it is selected already and the whole set is
// meant.
bool CAFDialogContainer::expandFound(int index, int sub, bool expand)
{
    if (sub < 0) {
        SetBandExpanded(index, expand, true);
        return true;
    }
    DialogBand& group = m_bands[index];
    DialogBand& s = group.subBands[sub];
    if (group.window && s.window && group.window->m_hWnd == s.window->m_hWnd) {
        SetBandExpanded(index, expand, true);
        return true;
    }
    // A background tab is not on display, so a request to collapse it succeeds without a change.
    if (!expand) return true;
    if (m_tabbed) {
        for (DialogBand& other : group.subBands) other.expanded = 0;
        s.expanded = 1;
        copyActiveFields(group, s);
        tabbedLayout();
    } else if (group.caption) {
        // The caption lists visible tabs only, so its positions can differ from those in subBands.
        // The tab is therefore looked up by id, and a hidden one is not selected.
        const auto& tabs = group.caption->Tabs();
        for (size_t t = 0; t < tabs.size(); ++t)
            if (tabs[t].bandId == s.id) group.caption->SelectTab(static_cast<int>(t));
    }
    return true;
}

bool CAFDialogContainer::ExpandBand(CWnd* window, bool expand)
{
    int index, sub;
    return findByWindow(window, index, sub) && expandFound(index, sub, expand);
}

bool CAFDialogContainer::ExpandBandById(int id, bool expand)
{
    int index, sub;
    return findById(id, index, sub) && expandFound(index, sub, expand);
}

// Changes the hidden state and adjusts what depends on it: the tab set around a tab, the exclusive
// rule, and the layout when it is needed.
bool CAFDialogContainer::showFound(int index, int sub, bool show)
{
    bool viaGroup = false;
    DialogBand* band = &m_bands[index];
    bool changed = false;
    if (sub >= 0) {
        DialogBand& s = m_bands[index].subBands[sub];
        const bool visibilityChanged = s.hidden != (show ? 0 : 1);
        s.hidden = show ? 0 : 1;
        const bool anyVisible = rebuildTabs(index, true, -1, visibilityChanged);
        DialogBand& group = m_bands[index];
        // A set should be hidden exactly when it has no visible tab. If that already holds, the
        // work is done; if not, the flag is flipped. Hiding the last visible tab gives anyVisible
        // false with hidden 0, so the set becomes hidden.
        if ((group.hidden != 0) == !anyVisible) return true;
        group.hidden = group.hidden ? 0 : 1;
        viaGroup = true;
        changed = true;
    } else {
        changed = band->hidden != (show ? 0 : 1);
        band->hidden = show ? 0 : 1;
    }
    bool otherOpen = false;
    for (size_t i = 0; i < m_bands.size(); ++i)
        if (static_cast<int>(i) != index && !m_bands[i].hidden && m_bands[i].expanded) otherOpen = true;
    // In exclusive mode a band that reappears gives way to the one already open.
    if (m_exclusive && !band->hidden && band->expanded && otherOpen) {
        band->expanded = 0;
        if (band->caption) band->caption->SetExpanded(false);
    } else if (band->flags & (AFDC_BAND_NOCAPTION | AFDC_BAND_CAPTIONHIDDEN)) {
        // Without a caption the user has no button to open the band, so it has to be expanded.
        band->expanded = 1;
    }
    bool runLayout = true;
    // A plain band whose window and caption already have the wanted visibility needs no new
    // layout. A change that reached the whole set is laid out regardless.
    if (!viaGroup && changed) {
        const bool want = !band->hidden;
        bool agrees = true;
        if (band->window && band->window->m_hWnd && (windowVisible(band->window) != want)) agrees = false;
        if (band->caption && band->caption->m_hWnd && (windowVisible(band->caption) != want)) agrees = false;
        runLayout = !agrees;
    }
    if (runLayout) RecalcLayout();
    return true;
}

bool CAFDialogContainer::ShowBand(CWnd* window, bool show)
{
    int index, sub;
    return findByWindow(window, index, sub) && showFound(index, sub, show);
}

bool CAFDialogContainer::ShowBandById(int id, bool show)
{
    int index, sub;
    return findById(id, index, sub) && showFound(index, sub, show);
}

bool CAFDialogContainer::IsBandOpen(CWnd* window, bool ignoreCollapsed)
{
    int index, sub;
    if (!findByWindow(window, index, sub)) return false;
    const DialogBand& group = m_bands[index];
    if (sub < 0) return !group.hidden && (ignoreCollapsed || group.expanded);
    const DialogBand& s = group.subBands[sub];
    // A background tab counts as open while its set is open with a tab selected, so a true result
    // does not mean that this tab is on display. With ignoreCollapsed, the tab's own hidden flag
    // alone decides.
    return !s.hidden && (ignoreCollapsed || (group.window && !group.hidden && group.expanded));
}

bool CAFDialogContainer::IsBandOpenById(int id, bool ignoreCollapsed)
{
    int index, sub;
    if (!findById(id, index, sub)) return false;
    DialogBand* b = bandAt(index, sub);
    // Without a window there is nothing to look up by handle, so the record answers. A tab in that
    // state counts as open only with ignoreCollapsed.
    return b->window ? IsBandOpen(b->window, ignoreCollapsed)
                     : (!b->hidden && (ignoreCollapsed || (sub < 0 ? b->expanded != 0 : false)));
}

bool CAFDialogContainer::IsBandVisible(CWnd* window) { return windowVisible(this) && IsBandOpen(window, true); }

bool CAFDialogContainer::IsBandVisibleById(int id) { return windowVisible(this) && IsBandOpenById(id, true); }

bool CAFDialogContainer::IsBandExpandedAt(int index)
{
    return index >= 0 && index < static_cast<int>(m_bands.size()) && m_bands[index].expanded;
}

// Heights and flags.

void CAFDialogContainer::setHeightAt(int index, int height, bool onlyWhenChanged)
{
    DialogBand& b = m_bands[index];
    const int old = b.height;
    // The lower bound is applied last and therefore wins. With a minimum of 120, a request for 80
    // gives 120.
    b.height = std::max(std::min(height, kMaxBandHeight), b.minHeight);
    if (!onlyWhenChanged || height != old) RecalcLayout();
}

void CAFDialogContainer::SetBandHeight(CWnd* window, int height)
{
    int i = GetBandIndex(window);
    if (i >= 0) setHeightAt(i, height, false);
}

void CAFDialogContainer::SetBandHeightById(int id, int height)
{
    for (size_t i = 0; i < m_bands.size(); ++i)
        if (m_bands[i].id == id) {
            setHeightAt(static_cast<int>(i), height, true);
            return;
        }
}

bool CAFDialogContainer::setFlagsAt(int index, int sub, DWORD mask, DWORD flags)
{
    DialogBand* band = bandAt(index, sub);
    // Bits inside the mask are replaced and the others kept: old 0110 with mask 0011 and flags
    // 0001 gives 0101. The new flags are not masked themselves, so a caller should pass only bits
    // that the mask covers.
    band->flags = flags | (band->flags & ~mask);
    DialogBand& group = m_bands[index];
    bool active = sub < 0 || (group.window && band->window && group.window->m_hWnd == band->window->m_hWnd);
    // Keeps the set's mirrored flags equal to those of its selected tab.
    if (sub >= 0 && active) group.flags = band->flags;
    // The caption follows the merged flags, so that bits outside the mask keep their zones.
    if (active && group.caption) ConfigureCaptionButton(group.caption, index, group.id, band->flags, band->captionId);
    if (m_bands.size() == 1 && m_bands[0].subBands.empty()) postToNotify(wmBandFlagsChanged, 0, 0);
    return true;
}

bool CAFDialogContainer::SetBandFlags(CWnd* window, DWORD mask, DWORD flags)
{
    int index, sub;
    return findByWindow(window, index, sub) && setFlagsAt(index, sub, mask, flags);
}

bool CAFDialogContainer::SetBandFlagsById(int id, DWORD mask, DWORD flags)
{
    int index, sub;
    return findById(id, index, sub) && setFlagsAt(index, sub, mask, flags);
}

DWORD CAFDialogContainer::GetBandFlags(CWnd* window)
{
    int index, sub;
    return findByWindow(window, index, sub) ? bandAt(index, sub)->flags : 0;
}

int CAFDialogContainer::GetMinBandHeight(CWnd* window)
{
    int i = GetBandIndex(window);
    return i >= 0 ? m_bands[i].minHeight : 0;
}

int CAFDialogContainer::GetMinBandHeightById(int id)
{
    for (const DialogBand& b : m_bands)
        if (b.id == id) return b.minHeight;
    return 0;
}

bool CAFDialogContainer::SetBandGroup(int id, int groupKey)
{
    int index, sub;
    if (!findById(id, index, sub)) return false;
    bandAt(index, sub)->groupKey = groupKey;
    return true;
}

// Exclusive expansion.

bool CAFDialogContainer::SetExclusiveGroup(int groupKey, bool keep)
{
    // With keep, the key ends up listed in any case. Without it the call toggles: a listed key is
    // removed, an unlisted one added.
    auto it = std::find(m_exclusiveKeys.begin(), m_exclusiveKeys.end(), groupKey);
    if (it == m_exclusiveKeys.end())
        m_exclusiveKeys.push_back(groupKey);
    else if (!keep)
        m_exclusiveKeys.erase(it);
    // Outside exclusive mode the list is merely remembered for later, and the result is false.
    if (!m_exclusive) return false;
    for (size_t i = 0; i < m_bands.size(); ++i) {
        bool match = m_bands[i].groupKey == groupKey;
        for (const DialogBand& s : m_bands[i].subBands) match = match || s.groupKey == groupKey;
        if (match) {
            // The first band carrying the key is the one left alone; if the key is now listed, the
            // others with that key collapse.
            afterExpansion(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

void CAFDialogContainer::toggleExclusive(int index)
{
    if (index < 0 || index >= static_cast<int>(m_bands.size())) return;
    const int key = m_bands[index].groupKey;
    if (key != 0) {
        auto it = std::find(m_exclusiveKeys.begin(), m_exclusiveKeys.end(), key);
        if (it == m_exclusiveKeys.end())
            m_exclusiveKeys.push_back(key);
        else
            m_exclusiveKeys.erase(it);
    }
    m_exclusive = m_exclusive ? 0 : 1;
    // Expanding this band is what collapses the others. Turning the mode off leaves the bands as
    // they are.
    if (m_exclusive) SetBandExpanded(index, true, true);
}

void CAFDialogContainer::expandAll()
{
    for (DialogBand& b : m_bands)
        if (!(b.flags & AFDC_BAND_LOCKED)) {
            b.expanded = 1;
            if (b.caption) b.caption->SetExpanded(true);
        }
    // Several open bands contradict the exclusive mode, so it is switched off. Locked bands keep
    // their state.
    m_exclusive = 0;
    RecalcLayout();
}

// The layout lock.

void CAFDialogContainer::EnableLayout(bool enable)
{
    // The lock counts, so calls may be nested: after two calls with false, the first true leaves
    // it at 1 and the second runs the pending layout. AddTabDeferred can thus work within a
    // caller's own lock. An extra true has no effect.
    if (!enable) {
        ++m_layoutLock;
        return;
    }
    if (m_layoutLock > 0 && --m_layoutLock == 0 && m_layoutPending) {
        RecalcLayout();
        postToNotify(wmLayoutEnabled, 0, 0);
    }
}

// The stored layout.

int CAFDialogContainer::GetStateSize() { return static_cast<int>(AFLayoutBlobSize(m_bands.size())); }

// Stores one record for each top-level band, so the tabs inside a set are not saved separately.
bool CAFDialogContainer::GetState(BYTE* buffer, int size)
{
    if (size < GetStateSize()) return false;
    std::vector<AFLayoutRecord> records;
    for (const DialogBand& b : m_bands) records.push_back(AFLayoutRecord{b.id, b.expanded ? 1 : 0, b.height, b.userHeight});
    return AFWriteLayoutBlob(records, buffer, static_cast<size_t>(size));
}

bool CAFDialogContainer::SetState(const BYTE* buffer, int size)
{
    std::vector<AFLayoutRecord> records;
    if (size < 0 || !AFReadLayoutBlob(buffer, static_cast<size_t>(size), records)) return false;
    size_t cursor = 0;
    for (const AFLayoutRecord& r : records) {
        if (m_bands.empty()) break;
        // An id that differs from the last match is searched for from the front, so the stored
        // order need not match the present one.
        if (m_bands[cursor].id != r.id) {
            cursor = 0;
            for (size_t i = 0; i < m_bands.size(); ++i)
                if (m_bands[i].id == r.id) {
                    cursor = i;
                    break;
                }
        }
        DialogBand& b = m_bands[cursor];
        // The search leaves the cursor at 0 when the id is unknown, so this second test keeps a
        // record for a vanished band from being applied to the first one. Bands without a record
        // keep their state.
        if (b.id != r.id) continue;
        b.expanded = r.expanded != 0 ? 1 : 0;
        // A damaged blob may carry negative or huge sizes: they are bounded to what a window
        // can show, so that the layout's sums stay in range.
        b.height = std::clamp(r.height, 0, kMaxBandHeight);
        b.userHeight = std::clamp(r.userHeight, 0, kMaxBandHeight);
        if (b.caption) b.caption->SetExpanded(b.expanded != 0);
    }
    RecalcLayout();
    return true;
}

// Questions from dialogs inside the container.

int CAFDialogContainer::ContentHeight()
{
    if (m_tabbed) return GetRequiredHeight();
    int height = 0;
    for (const DialogBand& b : m_bands) {
        if (hasVisibleCaption(b)) height += m_captionHeight;
        if (hasContent(b)) {
            // A dialog is asked for its own content height, which may differ from the height the
            // band has now; other windows count with the stored height.
            CAFDialogImpl* dialog = b.window ? dynamic_cast<CAFDialogImpl*>(b.window) : nullptr;
            height += dialog && dialog->m_hWnd ? dialog->ContentHeight() : b.height;
        }
    }
    return height;
}

namespace {

CAFDialogContainer* containerOf(HWND window)
{
    // A window that does not know the registered message passes it to DefWindowProc, which returns
    // 0, so arbitrary windows can be asked. The object's address comes back as the message result
    // and is meaningful only inside the process that owns the window.
    if (!window || !::SendMessageA(window, wmIsDialogContainer, 0, 0)) return nullptr;
    return reinterpret_cast<CAFDialogContainer*>(::SendMessageA(window, wmCastToDialogContainer, 0, 0));
}

}  // namespace

int QueryBandId(CWnd* window)
{
    if (!window || !window->m_hWnd) return 0;
    // This handle trails one step behind parent, so at the container it is the container's direct
    // child, the band window. For a control in a dialog in a container, it is first the control
    // and then the dialog.
    HWND below = window->m_hWnd;
    for (HWND parent = ::GetParent(below); parent; below = parent, parent = ::GetParent(parent)) {
        if (!::SendMessageA(parent, wmIsDialogContainer, 0, 0)) continue;
        auto* container = reinterpret_cast<CAFDialogContainer*>(::SendMessageA(parent, wmCastToDialogContainer, 0, 0));
        if (!container) break;
        // FromHandle may return a temporary object, which suffices because GetBandId compares
        // handles. The nearest container settles the matter; if it has no id for the window, the
        // window itself is asked.
        if (int id = container->GetBandId(CWnd::FromHandle(below))) return id;
        return static_cast<int>(::SendMessageA(below, wmGetBandId, 0, 0));
    }
    // Reached when no container could be used. Each ancestor is then asked directly, and the first
    // non-zero answer counts.
    for (HWND parent = ::GetParent(window->m_hWnd); parent; parent = ::GetParent(parent))
        if (LRESULT id = ::SendMessageA(parent, wmGetBandId, 0, 0)) return static_cast<int>(id);
    return 0;
}

// Stricter than QueryBandId: the window itself has to be a band or tab of the nearest container. A
// control deeper inside a band gives null, and containers further out are not tried.
IAFDialogContainer* AFBandContainerOf(CWnd* window)
{
    if (!window || !window->m_hWnd) return nullptr;
    for (HWND parent = ::GetParent(window->m_hWnd); parent; parent = ::GetParent(parent))
        if (CAFDialogContainer* container = containerOf(parent)) return container->HoldsBand(window) ? container : nullptr;
    return nullptr;
}

// The dialogs' links to containers.

bool AFContainerUniformColour(HWND container, Gdiplus::ARGB& colour)
{
    // These links take a plain handle, and a handle that is no container is allowed: this one then
    // returns false, the drawing does nothing and the content height is 0.
    CAFDialogContainer* c = containerOf(container);
    return c && c->GetUniformColour(colour);
}

void AFContainerDrawBackground(HWND container, Gdiplus::Graphics* graphics, const RECT& screenRect)
{
    if (CAFDialogContainer* c = containerOf(container)) c->DrawBackground(graphics, screenRect);
}

int AFContainerContentHeight(HWND container)
{
    CAFDialogContainer* c = containerOf(container);
    return c ? c->ContentHeight() : 0;
}


