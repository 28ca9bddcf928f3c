// The user's arrangement of toolbar items: per toolbar record three layout lists (buttons,
// embedded controls, separators) with the bar each element comes from and its design position,
// a signature of the record's own elements, and the bar's items handed over in that arrangement.
#include "framework/toolbars/ToolbarManager.h"

#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/CAFToolbar.h"
#include "win32/user/WindowPos.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr UINT kAddOnFeature = 144;

// Feeds one more block into a running zlib CRC. The result of each call is the seed of the next,
// so the order of the calls is part of the value.
void Crc(uLong& crc, const uint8_t* bytes, size_t size)
{
    crc = crc32(crc, bytes, static_cast<uInt>(size));
}

// Relies on the three AFTB_KIND values being consecutive, with item lowest and separator highest.
// The editing methods check it first because LayoutList returns null for any other kind and they
// use its result without a test.
bool ValidKind(int kind) { return kind >= AFTB_KIND_ITEM && kind <= AFTB_KIND_SEPARATOR; }

// Maps a layout list kind to the element kind the toolbar works with. Whatever is neither item nor
// control comes out as a separator, so the kind must have been checked before.
int ElementKind(int kind)
{
    return kind == AFTB_KIND_ITEM ? AFTB_ELEMENT_ITEM : kind == AFTB_KIND_CONTROL ? AFTB_ELEMENT_CONTROL : AFTB_ELEMENT_SEPARATOR;
}

}  // namespace

// --- Records ---------------------------------------------------------------------------------

std::vector<AFToolBarLayoutEntry>* AFToolBarRecord::LayoutList(int kind)
{
    switch (kind) {
    case AFTB_KIND_ITEM: return &itemLayout;
    case AFTB_KIND_CONTROL: return &controlLayout;
    case AFTB_KIND_SEPARATOR: return &separatorLayout;
    default: return nullptr;
    }
}

// Checksums the record's own items, controls and separators, not the layout lists, so rearranging
// a bar leaves the signature as it was while a change in a serialized element alters it.
uint32_t AFToolBarRecord::ComputeSignature()
{
    uLong crc = crc32(0, nullptr, 0);
    uint8_t counts[12];
    // The three counts go in first, so the checksum also covers how the elements are divided among
    // the lists.
    const uint32_t values[3] = {static_cast<uint32_t>(items.size()), static_cast<uint32_t>(controls.size()),
                                static_cast<uint32_t>(separators.size())};
    // Writes each count lowest byte first whatever the machine's byte order: 258 items become 2,
    // 1, 0, 0.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b) counts[4 * i + b] = static_cast<uint8_t>(values[i] >> (8 * b));
    Crc(crc, counts, sizeof counts);
    // One buffer serves all three loops, so AF_ITEM_RECORD_SIZE must be no smaller than the
    // control and separator record sizes.
    uint8_t buffer[AF_ITEM_RECORD_SIZE];
    for (const AFToolBarItemRecord& item : items) {
        item.Serialize(buffer, false);
        Crc(crc, buffer, AF_ITEM_RECORD_SIZE);
    }
    for (const AFToolBarControlRecord& control : controls) {
        control.Serialize(buffer);
        Crc(crc, buffer, AF_CONTROL_RECORD_SIZE);
    }
    for (const AFToolBarSeparatorRecord& sep : separators) {
        sep.Serialize(buffer);
        Crc(crc, buffer, AF_SEPARATOR_RECORD_SIZE);
    }
    layoutSignature = static_cast<uint32_t>(crc);
    return layoutSignature;
}

// Fills the layout lists once from the record's own elements, each entry naming this bar as its
// origin. Only empty lists are filled, so an arrangement already present is kept.
void AFToolBarRecord::EnsureLayoutLists()
{
    // With the flag set, a list that was emptied entry by entry stays empty instead of getting its
    // defaults back. ResetLayout clears the flag.
    if (layoutListsReady) return;
    layoutListsReady = true;
    ComputeSignature();
    const int32_t self = static_cast<int32_t>(id);
    if (itemLayout.empty())
        for (const AFToolBarItemRecord& item : items)
            itemLayout.push_back(AFToolBarLayoutEntry{self, static_cast<int32_t>(item.commandId), item.x, item.y});
    if (controlLayout.empty())
        for (const AFToolBarControlRecord& control : controls)
            controlLayout.push_back(
                AFToolBarLayoutEntry{self, static_cast<int32_t>(control.id), control.rect.left, control.rect.top});
    if (separatorLayout.empty())
        for (const AFToolBarSeparatorRecord& sep : separators)
            separatorLayout.push_back(AFToolBarLayoutEntry{self, static_cast<int32_t>(sep.imageId), sep.rect.left, sep.rect.top});
}

// Returns the record to the unfilled state, so the next EnsureLayoutLists builds the lists again
// from the record's own elements. The signature and savePlacement are left alone.
void AFToolBarRecord::ResetLayout()
{
    layoutListsReady = false;
    itemLayout.clear();
    controlLayout.clear();
    separatorLayout.clear();
}

// --- Manager ---------------------------------------------------------------------------------

void CAFToolBarManager::ResetToolBarRecords()
{
    for (AFToolBarRecord& record : m_records) record.ResetLayout();
}

// Takes the arrangement afresh from the toolbar resources rather than from the records' elements,
// leaving out whatever has its feature bit switched off. The bars themselves are not touched here;
// ApplyConfig hands the lists over.
void CAFToolBarManager::RebuildLayoutLists()
{
    for (AFToolBarRecord& record : m_records) {
        // Cleared before the resource is loaded, so a record whose definition can't be loaded
        // loses the mark too, though it keeps its lists.
        record.savePlacement = false;
        AFToolbarDefinition d;
        if (!AFLoadToolbarResource(record.id, record.alternativeId, d)) continue;
        const int32_t self = static_cast<int32_t>(record.id);
        record.itemLayout.clear();
        // Items are taken from last to first: a definition holding A, B, C gives the list C, B, A.
        // Controls and separators below keep the definition's order.
        for (auto it = d.items.rbegin(); it != d.items.rend(); ++it)
            if (AFIsFeatureBitEnabled(it->featureId, it->featureBit))
                record.itemLayout.push_back(AFToolBarLayoutEntry{self, static_cast<int32_t>(it->commandId), it->x, it->y});
        record.controlLayout.clear();
        for (const AFToolbarControlDef& slot : d.controls)
            if (AFIsFeatureBitEnabled(slot.featureId, slot.featureBit))
                record.controlLayout.push_back(AFToolBarLayoutEntry{self, static_cast<int32_t>(slot.id), slot.rect.left, slot.rect.top});
        record.separatorLayout.clear();
        for (const AFToolbarSeparatorDef& sep : d.separators)
            if (AFIsFeatureBitEnabled(sep.featureId, sep.featureBit))
                record.separatorLayout.push_back(AFToolBarLayoutEntry{self, static_cast<int32_t>(sep.imageId), sep.rect.left, sep.rect.top});
    }
}

// Turns each record's layout lists into full element records and gives them to its bar. Entries
// hold only an origin, an id and a position; everything else is copied from the origin record's
// own elements. Those don't depend on the origin's layout lists, so the order of the records
// doesn't matter.
bool CAFToolBarManager::ApplyConfig()
{
    // Add-ons are cleared before the bars are rebuilt and read again only after the last bar has
    // its elements.
    ClearAddOns();
    for (AFToolBarRecord& record : m_records) {
        // Done even for a record without a bar, so its lists and signature exist all the same.
        record.EnsureLayoutLists();
        if (!record.bar) continue;
        const bool allModes = (record.definitionFlags & AFTB_IGNOREMODES) != 0;
        AFToolBarItemLists lists;
        for (const AFToolBarLayoutEntry& entry : record.itemLayout) {
            AFToolBarRecord* origin = FindRecord(static_cast<UINT>(entry.originBarId));
            // An entry whose origin record or element can't be found is left out of the bar but
            // stays in the layout list.
            if (!origin) continue;
            auto found = std::find_if(origin->items.begin(), origin->items.end(), [&](const AFToolBarItemRecord& item) {
                return item.commandId == static_cast<uint32_t>(entry.id);
            });
            if (found == origin->items.end()) continue;
            // Works on a copy, so the origin record keeps its design position for the anchor
            // comparison below and for the signature.
            AFToolBarItemRecord copy = *found;
            copy.barId = static_cast<uint32_t>(entry.originBarId);
            copy.x = entry.x;
            copy.y = entry.y;
            if (allModes) copy.modeMask2 = 0xFFFFFFFF;
            // An item that left its place is no longer anchored to the bar's end.
            if (origin != &record || found->x != entry.x || found->y != entry.y) copy.flags2 &= ~AFTBI_ENDANCHORED;
            lists.items.push_back(copy);
        }
        for (const AFToolBarLayoutEntry& entry : record.controlLayout) {
            AFToolBarRecord* origin = FindRecord(static_cast<UINT>(entry.originBarId));
            if (!origin) continue;
            auto found = std::find_if(origin->controls.begin(), origin->controls.end(), [&](const AFToolBarControlRecord& c) {
                return c.id == static_cast<uint32_t>(entry.id);
            });
            if (found == origin->controls.end()) continue;
            AFToolBarControlRecord copy = *found;
            // An entry stores only the top left corner, so the size comes from the origin's
            // rectangle. One of 10,4 to 110,24 placed at 50,6 becomes 50,6 to 150,26.
            const LONG w = copy.rect.right - copy.rect.left, h = copy.rect.bottom - copy.rect.top;
            copy.rect = RECT{entry.x, entry.y, entry.x + w, entry.y + h};
            if (allModes) copy.modeMask = 0xFFFFFFFF;
            lists.controls.push_back(copy);
        }
        for (const AFToolBarLayoutEntry& entry : record.separatorLayout) {
            AFToolBarRecord* origin = FindRecord(static_cast<UINT>(entry.originBarId));
            if (!origin) continue;
            auto found = std::find_if(origin->separators.begin(), origin->separators.end(),
                                      [&](const AFToolBarSeparatorRecord& s) { return s.imageId == static_cast<uint32_t>(entry.id); });
            if (found == origin->separators.end()) continue;
            AFToolBarSeparatorRecord copy = *found;
            const LONG w = copy.rect.right - copy.rect.left, h = copy.rect.bottom - copy.rect.top;
            copy.rect = RECT{entry.x, entry.y, entry.x + w, entry.y + h};
            if (allModes) copy.modeMask = 0xFFFFFFFF;
            lists.separators.push_back(copy);
        }
        // Identity, colours, faces and groups come from the bar that holds the elements, even
        // where the elements come from other bars.
        lists.id = record.id;
        lists.alternativeId = record.alternativeId;
        lists.flags = record.definitionFlags;
        lists.groups = record.groups;
        lists.backgrounds = record.backgrounds;
        lists.primaryFaceId = record.primaryFaceId;
        lists.colorA = record.colorA;
        lists.primaryWeight = record.primaryWeight;
        lists.secondaryFaceId = record.secondaryFaceId;
        lists.colorB = record.colorB;
        lists.secondaryWeight = record.secondaryWeight;
        record.bar->BuildFromManagerRecord(lists);
    }
    if (AFIsFeatureEnabled(kAddOnFeature)) ReadAddOns();
    return true;
}

// Takes one entry out of a bar's list. The origin record's own element stays, so InsertLayoutEntry
// can bring it back later by origin and id.
void CAFToolBarManager::RemoveLayoutEntry(UINT barId, int index, int kind, CWnd* control)
{
    AFToolBarRecord* record = FindRecord(barId);
    if (!record || !ValidKind(kind)) return;
    record->savePlacement = true;
    std::vector<AFToolBarLayoutEntry>* list = record->LayoutList(kind);
    // The index refers to the filled list, so the defaults must be in place before it is checked.
    if (list->empty()) record->EnsureLayoutLists();
    if (index < 0 || index >= static_cast<int>(list->size())) return;
    list->erase(list->begin() + index);
    // A control's window is not destroyed but hidden under the parking bar, where
    // InsertLayoutEntry looks for it by id.
    if (kind == AFTB_KIND_CONTROL && control && control->GetSafeHwnd()) {
        if (CAFToolbar* parking = GetParkingBar()) {
            control->SetParent(parking);
            control->ShowWindow(SW_HIDE);
        }
    }
}

void CAFToolBarManager::MoveLayoutEntry(UINT sourceBarId, int sourceIndex, UINT targetBarId, int targetIndex, int kind,
                                        const POINT* position)
{
    AFToolBarRecord* source = FindRecord(sourceBarId);
    AFToolBarRecord* target = FindRecord(targetBarId);
    // An entry taken out is always put somewhere.
    if (!source || !target || !ValidKind(kind)) return;
    source->savePlacement = true;
    std::vector<AFToolBarLayoutEntry>* from = source->LayoutList(kind);
    if (from->empty()) source->EnsureLayoutLists();
    if (sourceIndex < 0 || sourceIndex >= static_cast<int>(from->size())) return;
    // Copied by value, because the erase below would invalidate a reference into the list.
    const AFToolBarLayoutEntry taken = (*from)[sourceIndex];
    CWnd* control = nullptr;
    // The window is looked up while it is still a child of the source bar; the id alone would not
    // find it there after SetParent.
    if (kind == AFTB_KIND_CONTROL && source->bar && source->bar->GetSafeHwnd())
        control = source->bar->GetDlgItem(taken.id);
    from->erase(from->begin() + sourceIndex);
    // Within one bar the erase shifts later entries down by one. Moving B from 1 to 3 in A, B, C,
    // D leaves A, C, D, and inserting at 2 gives A, C, B, D, so B still lands before D.
    if (source == target && sourceIndex < targetIndex) --targetIndex;

    target->savePlacement = true;
    std::vector<AFToolBarLayoutEntry>* to = target->LayoutList(kind);
    if (to->empty()) target->EnsureLayoutLists();
    // The entry keeps the bar it comes from, so that its item is still found among that bar's own.
    AFToolBarLayoutEntry entry{taken.originBarId, taken.id, position ? position->x : 0, position ? position->y : 0};
    // An index outside the list, negative or equal to its size included, means append. The bar is
    // then told both the index asked for and the one used: asking for -1 in a list of four gives
    // 4.
    if (targetIndex < 0 || targetIndex >= static_cast<int>(to->size())) {
        to->push_back(entry);
        if (target->bar) target->bar->RenumberElement(ElementKind(kind), targetIndex, static_cast<UINT>(entry.id),
                                                      static_cast<int>(to->size()) - 1);
    } else {
        to->insert(to->begin() + targetIndex, entry);
    }
    if (control && target->bar && target->bar->GetSafeHwnd()) {
        control->SetParent(target->bar);
        control->SetWindowPos(nullptr, entry.x, entry.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Puts in an element that is not taken from another list. The origin bar id is stored unchecked;
// ApplyConfig resolves it later. A null position means 0,0.
void CAFToolBarManager::InsertLayoutEntry(UINT originBarId, UINT id, UINT targetBarId, int index, int kind,
                                          const POINT* position)
{
    AFToolBarRecord* target = FindRecord(targetBarId);
    if (!target || !ValidKind(kind)) return;
    target->savePlacement = true;
    const AFToolBarLayoutEntry entry{static_cast<int32_t>(originBarId), static_cast<int32_t>(id), position ? position->x : 0,
                                     position ? position->y : 0};
    std::vector<AFToolBarLayoutEntry>* list = target->LayoutList(kind);
    // Defaults are filled in before the new entry is added; otherwise the list would no longer be
    // empty and would never receive them.
    if (list->empty()) target->EnsureLayoutLists();
    if (index < 0 || index >= static_cast<int>(list->size())) {
        list->push_back(entry);
        if (target->bar) target->bar->RenumberElement(ElementKind(kind), index, id, static_cast<int>(list->size()) - 1);
    } else {
        list->insert(list->begin() + index, entry);
    }
    if (kind == AFTB_KIND_CONTROL && m_parkingBar && m_parkingBar->GetSafeHwnd() && target->bar && target->bar->GetSafeHwnd()) {
        if (CWnd* control = m_parkingBar->GetDlgItem(static_cast<int>(id))) {
            control->SetParent(target->bar);
            // SWP_SHOWWINDOW is needed here, unlike in a move between bars, because
            // RemoveLayoutEntry hid the window when it parked it.
            control->SetWindowPos(nullptr, entry.x, entry.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    }
}

// Changes an entry's coordinates but not its place in the list. A control's window follows at
// once; for items and separators only the entry changes here.
void CAFToolBarManager::SetLayoutEntryPosition(UINT barId, int index, int kind, const POINT& position)
{
    AFToolBarRecord* record = FindRecord(barId);
    if (!record || !ValidKind(kind)) return;
    record->savePlacement = true;
    std::vector<AFToolBarLayoutEntry>* list = record->LayoutList(kind);
    if (list->empty()) record->EnsureLayoutLists();
    if (index < 0 || index >= static_cast<int>(list->size())) return;
    AFToolBarLayoutEntry& entry = (*list)[index];
    entry.x = position.x;
    entry.y = position.y;
    if (kind == AFTB_KIND_CONTROL && record->bar && record->bar->GetSafeHwnd()) {
        if (CWnd* control = record->bar->GetDlgItem(entry.id))
            control->SetWindowPos(nullptr, entry.x, entry.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Searches the lists of every record as they stand, without filling them, and compares ids only,
// whatever bar an entry comes from.
bool CAFToolBarManager::IsCommandInLayout(UINT id, int kind)
{
    if (!ValidKind(kind)) return false;
    for (AFToolBarRecord& record : m_records) {
        const std::vector<AFToolBarLayoutEntry>* list = record.LayoutList(kind);
        if (std::any_of(list->begin(), list->end(), [id](const AFToolBarLayoutEntry& e) { return e.id == static_cast<int32_t>(id); }))
            return true;
    }
    return false;
}

// Copies the bar's current design positions back into the entries. The list index is used as the
// bar's element index, so both must be in the same order.
void CAFToolBarManager::CaptureLayoutPositions(UINT barId)
{
    AFToolBarRecord* record = FindRecord(barId);
    if (!record || !record->bar) return;
    for (int kind = AFTB_KIND_ITEM; kind <= AFTB_KIND_SEPARATOR; ++kind) {
        std::vector<AFToolBarLayoutEntry>& list = *record->LayoutList(kind);
        for (size_t i = 0; i < list.size(); ++i) {
            RECT r;
            // An element the bar can't report on keeps the position it had.
            if (!record->bar->GetElementDesignRect(static_cast<int>(i), ElementKind(kind), r)) continue;
            list[i].x = r.left;
            list[i].y = r.top;
        }
    }
}

// Finds the record that defines the control, then the bar that now holds it, which may be another
// one. Returns false only when no record defines the id, and then leaves rect and bar as they
// were.
bool CAFToolBarManager::GetControlPlacement(UINT controlId, RECT& rect, CAFToolbar*& bar)
{
    for (AFToolBarRecord& record : m_records) {
        if (record.controlLayout.empty()) record.EnsureLayoutLists();
        auto control = std::find_if(record.controls.begin(), record.controls.end(),
                                    [controlId](const AFToolBarControlRecord& c) { return c.id == controlId; });
        if (control == record.controls.end()) continue;
        const LONG w = control->rect.right - control->rect.left, h = control->rect.bottom - control->rect.top;
        for (AFToolBarRecord& holder : m_records) {
            for (const AFToolBarLayoutEntry& entry : holder.controlLayout) {
                // Both origin and id must match, since the entry may sit in another bar's list.
                // The size again comes from the defining record.
                if (entry.originBarId != static_cast<int32_t>(record.id) || entry.id != static_cast<int32_t>(controlId)) continue;
                rect = RECT{entry.x, entry.y, entry.x + w, entry.y + h};
                bar = holder.bar;
                return true;
            }
        }
        // The control is defined but in no layout list, so it is reported on the parking bar with
        // its design rectangle.
        bar = GetParkingBar();
        rect = control->rect;
        return true;
    }
    return false;
}
