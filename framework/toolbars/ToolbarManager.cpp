/*
 * Keeps one record per toolbar resource id and passes shared settings from those records to the
 * live bars. RegisterToolBar turns a definition into a record, dropping elements whose feature is
 * off, and CreateToolBar binds a bar window to it. DockToolBars then reads and applies the
 * configuration and enables docking, and RestoreToolBarPositions puts each bar at its recorded
 * place. Mode and per-command calls walk the same records; drop-down settings are also kept in
 * maps so that ApplyCommandSettings can replay them on bars made later. Image sets load on first
 * request and belong to the record. Pointers to records last only until the record vector changes.
 */
#include "framework/toolbars/ToolbarManager.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/FeatureManager.h"
#include "framework/core/FrameworkWiring.h"
#include "framework/toolbars/CAFToolbar.h"
#include "framework/toolbars/TextFields.h"
#include "gdiplus/Bitmap.h"
#include "mfc/DockBar.h"
#include "mfc/FrameWnd.h"
#include "mfc/WinThread.h"
#include "win32/user/Monitors.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/Window.h"

#include <algorithm>

namespace {

CAFToolBarManager theManager;
// Stays false until an application object exists, so a call to AFGetToolBarManager before that
// does not lose the registration.
bool cleanerRegistered = false;

// The dock bars in the order the bars are enabled for docking, then floating.
constexpr uint32_t kDockOrder[] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT,
                                   AFX_IDW_DOCKBAR_RIGHT, 0xFFFFFFFF};
// Comparisons use the low 16 bits only, so a stored 0xFFFF and this value both mean floating.
constexpr uint32_t kFloating = 0xFFFFFFFF;
// Left equals right and top equals bottom: the rectangle has no size and gives only a position,
// relative to the frame's corner.
constexpr RECT kDefaultFloatRect = {60, 210, 60, 210};
constexpr DWORD kParkingBarStyle = 0x40002002;
constexpr DWORD kParkingControlStyle = 0x800;

bool IsFloatingDock(uint32_t dockBarId) { return (dockBarId & 0xFFFF) == 0xFFFF; }

// Modes are bits. Mask 5 is shown in modes 1 and 4 but not in mode 2; mode 0 shows every bar, and
// mask 0 is shown in mode 0 only.
bool ShownInMode(uint32_t mask, uint32_t mode) { return mode == 0 || (mask & mode) != 0; }

// Null when there is no main window or it is not a frame window; callers then skip showing and
// hiding bars.
CFrameWnd* MainFrame()
{
    CWnd* main = CAFToolBarManager::GetMainWindow();
    return main && main->IsFrameWnd() ? static_cast<CFrameWnd*>(main) : nullptr;
}

}  // namespace

// Usable before the application object exists: each call tries again to register the exit cleaner
// until AFGetApp returns an application, and then registers it just once.
CAFToolBarManager* AFGetToolBarManager()
{
    if (!cleanerRegistered) {
        if (CAFWinApp* app = AFGetApp()) {
            app->RegisterExitCleaner(&theManager);
            cleanerRegistered = true;
        }
    }
    return &theManager;
}

// Feature id 0 means no condition. With any other id, a missing feature manager counts as
// disabled, so conditional elements drop out.
bool AFIsFeatureBitEnabled(uint32_t featureId, uint32_t featureBit)
{
    if (featureId == 0) return true;
    CABFeatureManagerInterface* features = GetFeatureManager();
    if (!features) return false;
    // Bits count from 1: bit 3 of the value 4 (binary 100) gives 4 >> 2 = 1, so it is enabled.
    // Numbers above 32 count as disabled and never reach the shift.
    if (featureBit != 0) return featureBit <= 32 && ((features->GetFeatureValue(featureId) >> (featureBit - 1)) & 1) != 0;
    return features->IsFeatureOn(featureId);
}

// Shifts the rectangle without resizing it. With a work area from 0 to 1920, a rectangle from 1800
// to 2000 moves by -80 to 1720..1920. False means either that it already fitted or that no monitor
// data was available.
bool AFClampRectToMonitor(RECT& rect)
{
    HMONITOR monitor = ::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return false;
    MONITORINFO info{};
    // GetMonitorInfo fails unless the size is filled in first.
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoA(monitor, &info)) return false;
    const RECT before = rect;
    const RECT& work = info.rcWork;
    if (rect.right > work.right) ::OffsetRect(&rect, work.right - rect.right, 0);
    // Tested after the right edge, so a rectangle wider than the work area ends up flush with the
    // left side. Vertically the bottom edge is tested last and decides.
    if (rect.left < work.left) ::OffsetRect(&rect, work.left - rect.left, 0);
    if (rect.top < work.top) ::OffsetRect(&rect, 0, work.top - rect.top);
    if (rect.bottom > work.bottom) ::OffsetRect(&rect, 0, work.bottom - rect.bottom);
    return !::EqualRect(&before, &rect);
}

// What the application class asks of the toolbar manager.
void AFWireToolbars()
{
    // The lambdas fetch the manager when they are called, not when they are wired, so wiring may
    // happen before the application object exists.
    AFFrameworkPieces& pieces = AFWiredPieces();
    pieces.toolBarManagerSaveConfig = [] { return AFGetToolBarManager()->SaveConfig(); };
    pieces.toolBarManagerGetConfigPath = [](CString& path) { AFGetToolBarManager()->GetConfigPath(path); };
    pieces.toolBarManagerResetToolBarRecords = [] { AFGetToolBarManager()->ResetToolBarRecords(); };
    pieces.toolBarManagerReloadConfig = [](LPCSTR path) { return AFGetToolBarManager()->ReloadConfig(path); };
    pieces.toolBarManagerApplyMenuBlob = [] { AFGetToolBarManager()->ApplyMenuBlob(); };
    pieces.toolBarManagerRestoreFloatingBars = [](CWnd* frame) {
        // The hook receives a plain CWnd; the static cast is valid only after IsFrameWnd, and
        // other windows are ignored.
        if (frame && frame->IsFrameWnd()) AFGetToolBarManager()->RestoreToolBarPositions(static_cast<CFrameWnd*>(frame));
    };
}

// --- Records ---------------------------------------------------------------------------------

void AFToolBarRecord::ReleaseImages()
{
    for (std::vector<AFToolBarImageSet>* sets : {&frameSets, &overlaySets}) {
        for (AFToolBarImageSet& set : *sets) {
            for (Gdiplus::Bitmap* image : set.images) delete image;
            set.images.clear();
        }
    }
}

CAFToolBarManager::CAFToolBarManager() = default;

CAFToolBarManager::~CAFToolBarManager()
{
    // At the program's end the window system may be gone: the parking bar's window is left.
    if (m_parkingBar) {
        // Detach separates the window handle from the object, so the delete does not try to
        // destroy the window. With the pointer then null, DestroyToolBars skips its own
        // DestroyWindow call as well.
        m_parkingBar->Detach();
        delete m_parkingBar;
        m_parkingBar = nullptr;
    }
    DestroyToolBars();
}

CWnd* CAFToolBarManager::GetMainWindow() { return AfxGetMainWnd(); }

// The pointer refers into the vector: registering or erasing a record can invalidate it, so look
// it up again after such a call.
AFToolBarRecord* CAFToolBarManager::FindRecord(UINT id)
{
    for (AFToolBarRecord& record : m_records)
        if (record.id == id) return &record;
    return nullptr;
}

AFToolBarRecord* CAFToolBarManager::GetRecord(int index)
{
    return index >= 0 && index < GetToolBarCount() ? &m_records[index] : nullptr;
}

// Registers the toolbar even if its own feature is off; that test is made by IsToolBarEnabled and
// CreateToolBar. Fails only if the resource cannot be loaded or registered.
bool CAFToolBarManager::LoadToolBarDefinition(UINT id, UINT alternativeId, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR)
{
    AFToolbarDefinition definition;
    if (!AFLoadToolbarResource(id, alternativeId, definition)) return false;
    return RegisterToolBar(id, alternativeId, definition);
}

bool CAFToolBarManager::RegisterToolBar(UINT id, UINT alternativeId, const AFToolbarDefinition& d)
{
    AFToolBarRecord record;
    record.id = id;
    record.alternativeId = alternativeId;
    record.modeMask = d.modeMask;
    record.featureId = d.featureId;
    record.definitionFlags = d.flags;
    record.primaryFaceId = d.primaryFaceId;
    record.secondaryFaceId = d.secondaryFaceId;
    record.primaryWeight = d.primaryWeight;
    record.secondaryWeight = d.secondaryWeight;
    record.colorA = d.colorA;
    record.colorB = d.colorB;
    auto hasSet = [](const std::vector<AFToolBarImageSet>& sets, uint16_t setId) {
        return std::any_of(sets.begin(), sets.end(), [setId](const AFToolBarImageSet& s) { return s.SetId() == setId; });
    };
    for (const AFToolbarFrameSetDef& set : d.frameSets) {
        // Set ids are unique within each kind: the first set with an id wins and later ones are
        // dropped. A frame set and an overlay set may share an id.
        if (hasSet(record.frameSets, set.setId)) continue;
        AFToolBarImageSet entry;
        entry.frames = set;
        record.frameSets.push_back(std::move(entry));
    }
    for (const AFToolbarOverlaySetDef& set : d.overlaySets) {
        if (hasSet(record.overlaySets, set.setId)) continue;
        AFToolBarImageSet entry;
        entry.overlay = true;
        entry.overlays = set;
        record.overlaySets.push_back(std::move(entry));
    }
    // Items from the last to the first; radio groups are numbered along the way, so that an item
    // with 0x6 shares its number with the check items before it in resource order.
    uint32_t group = 0;
    for (auto it = d.items.rbegin(); it != d.items.rend(); ++it) {
        if (!AFIsFeatureBitEnabled(it->featureId, it->featureBit)) continue;
        AFToolBarItemRecord item = AFToolBarItemRecord::FromDefinition(*it, id);
        // Example in resource order: check items A and B, then C with both flags, then D, a check
        // item. Walking backwards, D gets 0, C takes a new number, and B and A share it. The
        // counter belongs to the manager, so numbers do not repeat between toolbars and
        // CheckRadioGroup can address all bars with one.
        if ((it->flags & (AFTBI_CHECKITEM | AFTBI_GROUPSTART)) == (AFTBI_CHECKITEM | AFTBI_GROUPSTART))
            group = ++m_radioGroupCounter;
        item.radioGroup = (it->flags & AFTBI_CHECKITEM) ? group : 0;
        // The record therefore holds its items in reverse resource order.
        record.items.push_back(item);
    }
    record.itemCount = static_cast<uint32_t>(record.items.size());
    for (const AFToolbarControlDef& slot : d.controls) {
        if (!AFIsFeatureBitEnabled(slot.featureId, slot.featureBit)) continue;
        record.controls.push_back(AFToolBarControlRecord{slot.id, slot.modeMask, slot.rect});
    }
    record.groups = d.groups;
    for (const AFToolbarBackgroundDef& bg : d.backgrounds)
        record.backgrounds.push_back(AFToolBarBackgroundRecord{bg.modeMask, bg.tileImageId, bg.startImageId, bg.endImageId});
    for (const AFToolbarSeparatorDef& sep : d.separators) {
        if (!AFIsFeatureBitEnabled(sep.featureId, sep.featureBit)) continue;
        record.separators.push_back(AFToolBarSeparatorRecord{sep.imageId, sep.modeMask, sep.rect, static_cast<uint32_t>(sep.kind)});
    }
    // Growth of the vector moves records instead of copying them. The moved-from record is left
    // with empty set lists, so its destructor does not delete bitmaps that now belong to the new
    // one.
    m_records.push_back(std::move(record));
    return true;
}

bool CAFToolBarManager::IsToolBarEnabled(UINT id)
{
    AFToolBarRecord* record = FindRecord(id);
    return record && AFIsFeatureBitEnabled(record->featureId, 0);
}

// Binds a bar to its record, loading and registering the definition if none exists yet. The bar
// may be null or have no window; the title is then not set. False means the resource could not be
// loaded or the toolbar's feature is off, and no binding is made.
bool CAFToolBarManager::CreateToolBar(CAFToolbar* bar, UINT id, UINT alternativeId, UINT_PTR wordA, UINT_PTR wordB,
                                      DWORD dockStyle)
{
    AFToolBarRecord* record = FindRecord(id);
    bool ok = true;
    if (!record) {
        AFToolbarDefinition d;
        if (AFLoadToolbarResource(id, alternativeId, d)) {
            if (!AFIsFeatureBitEnabled(d.featureId, 0) || !RegisterToolBar(id, alternativeId, d)) {
                ok = false;
            } else if (bar) {
                for (const AFToolbarGradientDef& gradient : d.gradients) bar->AppendGradient(gradient);
                if (d.orientation != 0) bar->SetOrientation(d.orientation);
            }
        }
        // Looked up afresh because RegisterToolBar has just changed the vector.
        record = ok ? FindRecord(id) : nullptr;
    }
    if (record && !AFIsFeatureBitEnabled(record->featureId, 0)) record = nullptr;
    if (!record) {
        auto it = std::find_if(m_records.begin(), m_records.end(), [id](const AFToolBarRecord& r) { return r.id == id; });
        // A toolbar whose feature is off loses its existing record too, so it no longer counts in
        // GetToolBarCount and the indexes after it shift down.
        if (it != m_records.end()) m_records.erase(it);
        return false;
    }
    record->callerWordA = wordA;
    record->callerWordB = wordB;
    record->bar = bar;
    record->dockStyle = dockStyle;
    CString text;
    if (!AFLoadString(id, text)) text.Format("Not found (ID=%d)", id);
    CString title, field;
    // The title is the third field, else the second, else the whole text: "Prompt\nTip\nTitle"
    // gives "Title", and "Prompt\nTip" gives "Tip". Empty fields are passed over.
    if (AFGetTextField(text, 2, field) && !field.IsEmpty()) title = field;
    else if (AFGetTextField(text, 1, field) && !field.IsEmpty()) title = field;
    else title = text;
    if (bar && bar->GetSafeHwnd()) bar->SetWindowText(title);
    return true;
}

// Call it before RestoreToolBarPositions, which needs the dock ids settled here. The file is read
// only while m_configRead is false, but the configuration is applied on each call.
bool CAFToolBarManager::DockToolBars(CFrameWnd* frame)
{
    if (!m_configRead) LoadConfig();
    ApplyConfig();
    for (uint32_t dock : kDockOrder) {
        for (AFToolBarRecord& record : m_records) {
            if (record.dockStyle == 0) continue;
            // A bar with no known place becomes floating during the first pass, so the last pass,
            // the one for floating bars, picks it up.
            if (record.dockBarId == 0) record.dockBarId = kFloating;
            if ((record.dockBarId & 0xFFFF) != (dock & 0xFFFF) || !record.bar) continue;
            record.bar->EnableDocking(record.dockStyle);
            // Bars are left hidden here; SetMode shows those that are visible and belong to the
            // mode.
            if (frame) frame->ShowControlBar(record.bar, FALSE, FALSE);
        }
    }
    if (frame) frame->RecalcLayout(TRUE);
    return true;
}

// Places each bound bar in one of three ways: floating, docked, or, for a dock style of 0, just
// kept on screen. The frame's IAFToolBarFrame interface is optional; if present, its begin and end
// calls enclose the whole loop.
void CAFToolBarManager::RestoreToolBarPositions(CFrameWnd* frame)
{
    if (!frame) return;
    auto* hooks = dynamic_cast<IAFToolBarFrame*>(frame);
    if (hooks) hooks->OnToolBarRestoreBegin();
    for (AFToolBarRecord& record : m_records) {
        CAFToolbar* bar = record.bar;
        if (!bar) continue;
        // Taken before docking can alter the style, so that ResetToolBarPositions can put it back.
        record.savedBarStyle = bar->GetBarStyle();
        if (record.dockStyle != 0 && IsFloatingDock(record.dockBarId)) {
            // The frame may write a rectangle straight into the record. If there is still none,
            // the bar is docked at the frame's default place instead of floating.
            if (::IsRectEmpty(&record.placement) && !(hooks && hooks->GetToolBarFloatRect(bar, record.placement))) {
                frame->DockControlBar(bar, static_cast<CDockBar*>(nullptr), nullptr);
                continue;
            }
            // The default applies only when the frame claimed to supply a rectangle but left it
            // empty.
            RECT r = ::IsRectEmpty(&record.placement) ? kDefaultFloatRect : record.placement;
            CRect frameRect;
            frame->GetWindowRect(&frameRect);
            ::OffsetRect(&r, frameRect.left, frameRect.top);
            AFClampRectToMonitor(r);
            // The placement describes the bar, while FloatControlBar takes the corner of the
            // surrounding floating window, so borders and caption are subtracted. With a border of
            // 1 and a small caption of 20, (160, 260) becomes (158, 238).
            r.left -= 2 * ::GetSystemMetrics(SM_CXBORDER);
            r.top -= ::GetSystemMetrics(SM_CYSMCAPTION) + ::GetSystemMetrics(SM_CYBORDER) + 1;
            frame->FloatControlBar(bar, CPoint(r.left, r.top), record.dockStyle);
        } else if (record.dockStyle != 0) {
            CControlBar* dock = frame->GetControlBar(record.dockBarId & 0xFFFF);
            if (dock && dock->IsDockBar()) {
                CRect dockRect;
                dock->GetWindowRect(&dockRect);
                // Docked placements are relative to the dock bar's window; DockControlBar expects
                // screen coordinates.
                RECT r = record.placement;
                ::OffsetRect(&r, dockRect.left, dockRect.top);
                AFClampRectToMonitor(r);
                frame->DockControlBar(bar, static_cast<CDockBar*>(dock), &r);
            } else {
                // The frame has no dock bar with this id, so the bar becomes a non-docking one:
                // with a dock style of 0, later docking and reset passes skip it.
                record.dockBarId = 0;
                record.dockStyle = 0;
                record.savePlacement = true;
            }
        } else {
            RECT r = record.placement;
            // Here the placement is in screen coordinates. The window is moved only if clamping
            // changed the rectangle.
            if (AFClampRectToMonitor(r)) {
                record.placement = r;
                // MoveWindow takes parent coordinates for a child window and screen coordinates
                // for others. The record keeps the screen version.
                if (CWnd* parent = bar->GetParent(); parent && (bar->GetStyle() & WS_CHILD)) parent->ScreenToClient(&r);
                bar->MoveWindow(&r, TRUE);
            }
        }
    }
    if (hooks) hooks->OnToolBarRestoreEnd();
}

// Works in two passes: every docked bar leaves its dock before any is docked again, so the new
// places do not depend on bars still sitting at their old ones. Bars in floating docks are left to
// DockControlBar.
void CAFToolBarManager::ResetToolBarPositions(CFrameWnd* frame)
{
    for (AFToolBarRecord& record : m_records) {
        if (record.dockStyle == 0 || !record.bar) continue;
        CDockBar* dock = record.bar->m_pDockBar;
        if (dock && !dock->m_bFloating) {
            // -1 excludes no position and 0 leaves no placeholder, so the dock keeps no memory of
            // the old place.
            dock->RemoveControlBar(record.bar, -1, 0);
            // Otherwise the docking in the second pass would still take the bar for a member of
            // its old dock.
            record.bar->m_pDockBar = nullptr;
        }
    }
    for (AFToolBarRecord& record : m_records) {
        if (record.dockStyle == 0 || !record.bar) continue;
        if (record.savedBarStyle != 0) record.bar->SetBarStyle(record.savedBarStyle);
        if (frame) frame->DockControlBar(record.bar, static_cast<CDockBar*>(nullptr), nullptr);
    }
}

// The first bar in record order that has the id wins, and within a bar an item comes before a
// child control.
bool CAFToolBarManager::GetCommandRect(UINT id, RECT& rect, CAFToolbar*& barOut)
{
    for (AFToolBarRecord& record : m_records) {
        CAFToolbar* bar = record.bar;
        if (!bar) continue;
        const int index = bar->CommandToIndex(id);
        if (index >= 0) {
            rect = bar->GetItemRect(index);
            barOut = bar;
            return true;
        }
        if (CWnd* control = bar->GetSafeHwnd() ? bar->GetDlgItem(static_cast<int>(id)) : nullptr) {
            CRect r;
            control->GetWindowRect(&r);
            // A control's window rectangle is in screen coordinates and is converted to the bar's
            // client area.
            bar->ScreenToClient(&r);
            rect = r;
            return true;
        }
    }
    return false;
}

bool CAFToolBarManager::GetToolBarInfo(int index, UINT& id, UINT& alternativeId, UINT_PTR& wordA, UINT_PTR& wordB)
{
    AFToolBarRecord* record = GetRecord(index);
    if (!record) return false;
    id = record->id;
    alternativeId = record->alternativeId;
    wordA = record->callerWordA;
    wordB = record->callerWordB;
    return true;
}

// The same preference as in CreateToolBar, except that the last resort is the first field and not
// the whole text. True says only that the index is valid.
bool CAFToolBarManager::GetToolBarTitle(int index, CString& text)
{
    AFToolBarRecord* record = GetRecord(index);
    if (!record) return false;
    CString string, field;
    AFLoadString(record->id, string);
    if (AFGetTextField(string, 2, field) && !field.IsEmpty()) text = field;
    else if (AFGetTextField(string, 1, field) && !field.IsEmpty()) text = field;
    else AFGetTextField(string, 0, text);
    return true;
}

// Separators alone do not count as content.
bool CAFToolBarManager::HasToolBarItems(int index)
{
    AFToolBarRecord* record = GetRecord(index);
    return record && (!record->items.empty() || !record->controls.empty());
}

// Appends to the list without clearing it. RegisterToolBar leaves out items that are disabled at
// that time, so this finds those whose feature has been turned off since.
bool CAFToolBarManager::GetDisabledCommands(std::vector<UINT>& ids, UINT barId)
{
    AFToolBarRecord* record = FindRecord(barId);
    if (!record) return false;
    for (const AFToolBarItemRecord& item : record->items)
        if (!AFIsFeatureBitEnabled(item.featureId, item.featureBit)) ids.push_back(item.commandId);
    return true;
}

bool CAFToolBarManager::IsAutoLayoutToolBar(UINT id)
{
    AFToolBarRecord* record = FindRecord(id);
    return record && (record->definitionFlags & AFTB_AUTOLAYOUT);
}

// Created on first request and then reused, so a parent set later has no effect on an existing
// bar. Null if there is no parent window or creation fails; nothing is stored then, and the next
// call tries again.
CAFToolbar* CAFToolBarManager::GetParkingBar()
{
    if (m_parkingBar) return m_parkingBar;
    CWnd* parent = m_parkingParent ? m_parkingParent : GetMainWindow();
    if (!parent || !parent->GetSafeHwnd()) return nullptr;
    auto* bar = new CAFToolbar;
    if (!bar->CreateEx(parent, kParkingControlStyle, kParkingBarStyle, CRect(0, 0, 0, 0), 0)) {
        delete bar;
        return nullptr;
    }
    m_parkingBar = bar;
    return m_parkingBar;
}

// Runs as the exit cleaner and again from the destructor. The second run finds empty lists and a
// null parking bar, so repeating it does no harm.
void CAFToolBarManager::DestroyToolBars()
{
    ClearAddOns();
    for (AFToolBarRecord& record : m_records) record.ReleaseImages();
    m_records.clear();
    if (m_parkingBar) {
        if (m_parkingBar->GetSafeHwnd()) m_parkingBar->DestroyWindow();
        delete m_parkingBar;
        m_parkingBar = nullptr;
    }
    FreeChunks();
}

// --- Modes and visibility --------------------------------------------------------------------

bool CAFToolBarManager::SetMode(uint32_t mode)
{
    m_mode = mode;
    CFrameWnd* main = MainFrame();
    for (AFToolBarRecord& record : m_records) {
        if (!record.bar) continue;
        record.bar->SetMode(mode);
        // The mode filters but does not overwrite the visible flag, so a bar hidden by one mode
        // returns in the next one that includes it.
        if (main) main->ShowControlBar(record.bar, record.visible && ShownInMode(record.modeMask, mode), TRUE);
    }
    return true;
}

void CAFToolBarManager::SetToolBarModeMask(CAFToolbar* bar, uint32_t mask, bool apply)
{
    if (!bar) return;
    for (AFToolBarRecord& record : m_records) {
        if (record.bar != bar) continue;
        const bool shown = record.visible && ShownInMode(record.modeMask, m_mode);
        record.modeMask = mask;
        // The first comparison holds only for a bar that is marked visible but was kept out by its
        // old mask. In mode 2, changing the mask from 1 to 3 shows it. A mask that now excludes
        // the mode hides nothing here; the next SetMode does that.
        if (apply && shown != record.visible && ShownInMode(mask, m_mode)) {
            if (CFrameWnd* main = MainFrame()) main->ShowControlBar(bar, TRUE, TRUE);
        }
    }
}

// Only records the state; no window is shown or hidden until a call such as SetMode applies it.
void CAFToolBarManager::SetToolBarVisible(UINT id, bool value)
{
    if (id == AFTB_PSEUDO_VISIBILITY) {
        // The pseudo-bar keeps one bit per mode: in mode 2, switching it off turns 0xFFFFFFFF into
        // 0xFFFFFFFD and leaves the other modes as they were.
        if (value) m_visibilityMask |= m_mode;
        else m_visibilityMask &= ~m_mode;
    } else if (id == AFTB_PSEUDO_FLAG) {
        m_flag2089 = value;
    } else if (AFToolBarRecord* record = FindRecord(id)) {
        record->visible = value;
    }
}

bool CAFToolBarManager::IsToolBarVisible(UINT id)
{
    // Both masks must contain the current mode's bit. For real toolbars the result below is the
    // stored flag, whatever the mode; unknown ids give false.
    if (id == AFTB_PSEUDO_VISIBILITY) return (m_visibilityMask & m_modeVisibilityMask & m_mode) != 0;
    if (id == AFTB_PSEUDO_FLAG) return m_flag2089;
    AFToolBarRecord* record = FindRecord(id);
    return record && record->visible;
}

void CAFToolBarManager::SetVisibilityMasks(uint32_t visibilityMask, uint32_t modeVisibilityMask)
{
    m_visibilityMask = visibilityMask;
    m_modeVisibilityMask = modeVisibilityMask;
}

// --- Per-command settings --------------------------------------------------------------------

bool CAFToolBarManager::SetCommandDropDownMenu(UINT command, HMENU menu)
{
    // Kept even when no record has the command and the result is false, so that
    // ApplyCommandSettings can hand it to a bar created later.
    m_dropDownMenus[command] = menu;
    bool found = false;
    for (AFToolBarRecord& record : m_records) {
        for (AFToolBarItemRecord& item : record.items) {
            if (item.commandId != command) continue;
            item.dropDownMenu = menu;
            found = true;
        }
        // The bars keep the value as the command that asks for the drop-down.
        if (record.bar) record.bar->SetItemDropDownMenu(command, reinterpret_cast<UINT_PTR>(menu));
    }
    return found;
}

// Follows the same path as SetCommandDropDownMenu: map, then records, then live bars. The records
// keep the flag's exact value, the bars only whether it is nonzero.
bool CAFToolBarManager::SetCommandDropDown(UINT command, uint8_t flag)
{
    m_dropDownFlags[command] = flag;
    bool found = false;
    for (AFToolBarRecord& record : m_records) {
        for (AFToolBarItemRecord& item : record.items) {
            if (item.commandId != command) continue;
            item.dropDown = flag;
            found = true;
        }
        if (record.bar) record.bar->SetItemDropDown(command, flag != 0);
    }
    return found;
}

// Replays the remembered drop-down settings on one bar and its record. Call it once the bar has
// its items; commands absent from the maps keep their present values.
void CAFToolBarManager::ApplyCommandSettings(CAFToolbar* bar)
{
    if (!bar) return;
    for (const auto& [command, menu] : m_dropDownMenus)
        bar->SetItemDropDownMenu(command, reinterpret_cast<UINT_PTR>(menu));
    for (const auto& [command, flag] : m_dropDownFlags) bar->SetItemDropDown(command, flag != 0);
    if (AFToolBarRecord* record = FindRecord(bar->GetResourceId())) {
        for (AFToolBarItemRecord& item : record->items) {
            auto menu = m_dropDownMenus.find(item.commandId);
            if (menu != m_dropDownMenus.end()) item.dropDownMenu = menu->second;
            auto flag = m_dropDownFlags.find(item.commandId);
            if (flag != m_dropDownFlags.end()) item.dropDown = flag->second;
        }
    }
}

bool CAFToolBarManager::ShowCommand(UINT command, bool show)
{
    bool any = false;
    // Every bar is asked, without stopping at the first hit, because a command may sit on several
    // bars.
    for (AFToolBarRecord& record : m_records)
        if (record.bar && record.bar->ShowItem(command, show)) any = true;
    return any;
}

// One hidden occurrence is enough, even if another bar shows the same command. Records without a
// bar are not considered.
bool CAFToolBarManager::IsCommandHidden(UINT command)
{
    for (AFToolBarRecord& record : m_records) {
        if (!record.bar) continue;
        for (int i = 0; i < record.bar->GetItemCount(); ++i) {
            const AFToolbarItem* item = record.bar->GetItem(i);
            if (item->commandId == command && (item->flags & AFTBI_HIDDEN)) return true;
        }
    }
    return false;
}

// 0 means that the command is unknown or belongs to no group. The first record with the command
// decides, whether or not a bar is bound to it.
uint32_t CAFToolBarManager::GetRadioGroup(UINT command)
{
    for (AFToolBarRecord& record : m_records) {
        record.EnsureLayoutLists();
        for (const AFToolBarItemRecord& item : record.items)
            if (item.commandId == command) return item.radioGroup;
    }
    return 0;
}

bool CAFToolBarManager::CheckRadioGroup(uint32_t group, UINT command)
{
    // Callers may pass 0 to have the group found from the command. A command without a group
    // changes nothing and gives false.
    if (group == 0) group = GetRadioGroup(command);
    if (group == 0) return false;
    bool any = false;
    for (AFToolBarRecord& record : m_records)
        if (record.bar && record.bar->CheckRadioGroup(group, command)) any = true;
    return any;
}

bool CAFToolBarManager::SetCommandText(UINT command, int kind, LPCSTR text)
{
    // Rejects unknown kinds before LayoutList is called, since its result is dereferenced without
    // a null test.
    if (kind < AFTB_KIND_ITEM || kind > AFTB_KIND_SEPARATOR) return false;
    bool any = false;
    for (AFToolBarRecord& record : m_records) {
        if (!record.bar) continue;
        const std::vector<AFToolBarLayoutEntry>* list = record.LayoutList(kind);
        const bool listed = std::any_of(list->begin(), list->end(),
                                        [command](const AFToolBarLayoutEntry& e) { return e.id == static_cast<int32_t>(command); });
        // Only items that the bar's layout lists get a new text. The control and separator kinds
        // are accepted as arguments but change nothing and give false.
        if (!listed || kind != AFTB_KIND_ITEM) continue;
        if (record.bar->SetItemText(record.bar->CommandToIndex(command), text)) any = true;
    }
    return any;
}

// --- Shared image sets -----------------------------------------------------------------------

namespace {

AFToolBarImageSet* FindSet(std::vector<AFToolBarImageSet>& sets, uint32_t setId)
{
    for (AFToolBarImageSet& set : sets)
        if (set.SetId() == setId) return &set;
    return nullptr;
}

}  // namespace

// Hands out the definition and copies of the bitmap pointers, while the record stays the owner.
// Callers must not delete them or use them after ReleaseToolBarImages or DestroyToolBars.
bool CAFToolBarManager::GetFrameSet(UINT barId, uint32_t setId, AFToolbarFrameSetDef& def, std::vector<Gdiplus::Bitmap*>& images)
{
    AFToolBarRecord* record = FindRecord(barId);
    AFToolBarImageSet* set = record ? FindSet(record->frameSets, setId) : nullptr;
    if (!set) return false;
    // An empty list means not loaded yet. All states are loaded at once, so an index into the list
    // is the state number.
    if (set->images.empty())
        for (int s = 0; s < AFTB_STATE_COUNT; ++s) set->images.push_back(AFGetImage(set->frames.imageIds[s]));
    def = set->frames;
    images = set->images;
    return true;
}

bool CAFToolBarManager::GetOverlaySet(UINT barId, uint32_t setId, AFToolbarOverlaySetDef& def,
                                      std::vector<Gdiplus::Bitmap*>& images)
{
    AFToolBarRecord* record = FindRecord(barId);
    AFToolBarImageSet* set = record ? FindSet(record->overlaySets, setId) : nullptr;
    if (!set) return false;
    if (set->images.empty())
        for (int s = 0; s < AFTB_STATE_COUNT; ++s) set->images.push_back(AFGetImage(set->overlays.images[s].imageId));
    def = set->overlays;
    images = set->images;
    return true;
}

// Bitmap pointers obtained earlier from GetFrameSet or GetOverlaySet for this toolbar become
// invalid. The set definitions go as well, so later requests return false and do not load the
// images again.
void CAFToolBarManager::ReleaseToolBarImages(UINT id)
{
    AFToolBarRecord* record = FindRecord(id);
    if (!record) return;
    record->ReleaseImages();
    // Afterwards the bar loads its images itself.
    record->frameSets.clear();
    record->overlaySets.clear();
}
