#include "framework/toolbars/ToolbarManager.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/FeatureManager.h"
#include "framework/toolbars/CAFToolbar.h"
#include "gdiplus/Bitmap.h"

#include <algorithm>

namespace {

CAFToolBarManager theManager;
bool cleanerRegistered = false;

}  // namespace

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

bool AFIsFeatureBitEnabled(uint32_t featureId, uint32_t featureBit)
{
    if (featureId == 0) return true;
    CABFeatureManagerInterface* features = GetFeatureManager();
    if (!features) return false;
    if (featureBit != 0) return featureBit <= 32 && ((features->GetFeatureValue(featureId) >> (featureBit - 1)) & 1) != 0;
    return features->IsFeatureOn(featureId);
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

CAFToolBarManager::~CAFToolBarManager() { DestroyToolBars(); }

AFToolBarRecord* CAFToolBarManager::FindRecord(UINT id)
{
    for (AFToolBarRecord& record : m_records)
        if (record.id == id) return &record;
    return nullptr;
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
        if ((it->flags & (AFTBI_CHECKITEM | AFTBI_GROUPSTART)) == (AFTBI_CHECKITEM | AFTBI_GROUPSTART))
            group = ++m_radioGroupCounter;
        item.radioGroup = (it->flags & AFTBI_CHECKITEM) ? group : 0;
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
    m_records.push_back(std::move(record));
    return true;
}

void CAFToolBarManager::DestroyToolBars()
{
    for (AFToolBarRecord& record : m_records) record.ReleaseImages();
    m_records.clear();
}

// --- Per-command settings --------------------------------------------------------------------

void CAFToolBarManager::ApplyCommandSettings(CAFToolbar* bar)
{
    if (!bar) return;
    for (const auto& [command, menu] : m_dropDownMenus)
        bar->SetItemDropDownMenu(command, static_cast<UINT>(reinterpret_cast<UINT_PTR>(menu)));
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

uint32_t CAFToolBarManager::GetRadioGroup(UINT command)
{
    for (AFToolBarRecord& record : m_records) {
        for (const AFToolBarItemRecord& item : record.items)
            if (item.commandId == command) return item.radioGroup;
    }
    return 0;
}

bool CAFToolBarManager::CheckRadioGroup(uint32_t group, UINT command)
{
    if (group == 0) group = GetRadioGroup(command);
    if (group == 0) return false;
    bool any = false;
    for (AFToolBarRecord& record : m_records)
        if (record.bar && record.bar->CheckRadioGroup(group, command)) any = true;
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

bool CAFToolBarManager::GetFrameSet(UINT barId, uint32_t setId, AFToolbarFrameSetDef& def, std::vector<Gdiplus::Bitmap*>& images)
{
    AFToolBarRecord* record = FindRecord(barId);
    AFToolBarImageSet* set = record ? FindSet(record->frameSets, setId) : nullptr;
    if (!set) return false;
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

void CAFToolBarManager::ReleaseToolBarImages(UINT id)
{
    AFToolBarRecord* record = FindRecord(id);
    if (!record) return;
    record->ReleaseImages();
    // Afterwards the bar loads its images itself.
    record->frameSets.clear();
    record->overlaySets.clear();
}
