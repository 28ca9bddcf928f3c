// The toolbar manager: the one object that knows every framework toolbar by its "AFTOOLBAR"
// resource id. It keeps a record per toolbar (the definition's elements filtered by the enabled
// features, the bar window once one is bound, its dock place and the user's layout), per-command
// settings that every bar shares (drop-down menus and flags, radio groups, item visibility and
// texts, shared frame and overlay image sets), registered menus with their customisation,
// add-on commands and small client values, and keeps all of that in the toolbar configuration
// file between runs.
//
// The class is implemented in several files: ToolbarManager.cpp (records, docking, modes,
// per-command settings, image sets), ToolbarConfigFile.cpp, MenuCustomisation.cpp,
// AddOnCommands.cpp, UserChunkClients.cpp and ToolbarLayoutLists.cpp.
#pragma once

#include "engine/core/tolmVector.h"
#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/AFToolbarDefinition.h"
#include "framework/toolbars/ToolbarRecords.h"
#include "mfc/StringT.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Gdiplus {
class Bitmap;
}
class CAFToolbar;
class CFrameWnd;
class CTreeCtrl;
class CWnd;
struct IAFTBCUserChunkClient;

// Pseudo-bar ids of the visibility operations.
constexpr UINT AFTB_PSEUDO_FLAG = 2089;
constexpr UINT AFTB_PSEUDO_VISIBILITY = 2090;
constexpr UINT AFTB_PSEUDO_RAW_MASK = 2091;

// Layout-list kinds.
constexpr int AFTB_KIND_ITEM = 1;
constexpr int AFTB_KIND_CONTROL = 2;
constexpr int AFTB_KIND_SEPARATOR = 3;

// One entry of a toolbar's layout lists: where an item of which bar sits.
struct AFToolBarLayoutEntry {
    int32_t originBarId = 0;
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// A frame or overlay set of a definition and its eight images once they are loaded.
struct AFToolBarImageSet {
    bool overlay = false;
    AFToolbarFrameSetDef frames;
    AFToolbarOverlaySetDef overlays;
    std::vector<Gdiplus::Bitmap*> images;  // owned; empty until first requested
    uint16_t SetId() const { return overlay ? overlays.setId : frames.setId; }
};

struct AFToolBarRecord {
    UINT id = 0;
    UINT alternativeId = 0;
    UINT_PTR callerWordA = 0, callerWordB = 0;
    CAFToolbar* bar = nullptr;  // not owned
    uint32_t modeMask = 0;
    uint32_t featureId = 0;
    DWORD dockStyle = 0;
    DWORD savedBarStyle = 0;
    uint32_t definitionFlags = 0;
    std::vector<AFToolBarItemRecord> items;
    std::vector<AFToolBarControlRecord> controls;
    std::vector<AFToolBarBackgroundRecord> backgrounds;
    std::vector<AFToolBarSeparatorRecord> separators;
    std::vector<AFToolbarGroupDef> groups;
    std::vector<AFToolBarImageSet> frameSets, overlaySets;
    uint32_t itemCount = 0;
    RECT placement = {};
    uint32_t dockBarId = 0;  // 0xFFFFFFFF (low 16 bits 0xFFFF): floating; 0: not known yet
    uint32_t primaryFaceId = 0, secondaryFaceId = 0;
    int32_t primaryWeight = 0, secondaryWeight = 0;
    COLORREF colorA = 0, colorB = 0;
    std::vector<AFToolBarLayoutEntry> itemLayout, controlLayout, separatorLayout;
    uint32_t layoutSignature = 0;
    bool layoutListsReady = false;
    bool visible = true;
    bool savePlacement = false;

    AFToolBarRecord() = default;
    AFToolBarRecord(AFToolBarRecord&&) = default;
    AFToolBarRecord& operator=(AFToolBarRecord&&) = default;
    ~AFToolBarRecord() { ReleaseImages(); }

    uint32_t ComputeSignature();
    void EnsureLayoutLists();
    void ResetLayout();
    void ReleaseImages();
    std::vector<AFToolBarLayoutEntry>* LayoutList(int kind);
};

// A menu as registered, as the user customised it, and its handles.
struct AFMenuNode {
    CString text;
    uint32_t key = 0;
    uint32_t menuIndex = 0;
    std::vector<AFMenuNode> children;
    uint16_t commandId = 0;
    bool separator = false;
};

struct AFMenuEntry {
    CString text;
    uint32_t itemData = 0;
    bool removed = false;
};

struct AFMenuRecord {
    CString name;
    std::vector<AFMenuNode> defaultTree;
    std::vector<AFMenuNode> customTree;
    std::vector<AFMenuEntry> entries;
    std::vector<HMENU> menuHandles;
    uint32_t signature = 0xFFFFFFFF;
    uint32_t menuId = 0;
    bool edited = false;
    bool treeCustomised = false;
};

struct AFAddOnRecord {
    CString title;
    CString statusMessage;
    CString run;
    CString parameter;
    Gdiplus::Bitmap* image = nullptr;  // toolbar add-ons; owned
};

struct AFChunkClientEntry {
    uint32_t chunkId = 0;
    uint32_t subId = 0;
    IAFTBCUserChunkClient* client = nullptr;
    bool delivered = false;
};

class CAFToolBarManager : public IPreAppExitCleaner {
public:
    CAFToolBarManager();
    CAFToolBarManager(const CAFToolBarManager&) = delete;
    CAFToolBarManager& operator=(const CAFToolBarManager&) = delete;
    ~CAFToolBarManager();

    bool RegisterToolBar(UINT id, UINT alternativeId, const AFToolbarDefinition& definition);
    void DestroyToolBars();
    // IPreAppExitCleaner
    void Cleanup() override { DestroyToolBars(); }

    // Modes.
    uint32_t GetMode() { return m_mode; }

    // Per-command settings.
    void ApplyCommandSettings(CAFToolbar* bar);
    bool CheckRadioGroup(uint32_t group, UINT command);
    uint32_t GetRadioGroup(UINT command);

    // Shared image sets.
    bool GetFrameSet(UINT barId, uint32_t setId, AFToolbarFrameSetDef& set, std::vector<Gdiplus::Bitmap*>& images);
    bool GetOverlaySet(UINT barId, uint32_t setId, AFToolbarOverlaySetDef& set, std::vector<Gdiplus::Bitmap*>& images);
    void ReleaseToolBarImages(UINT id);

    AFToolBarRecord* FindRecord(UINT id);

private:
    std::vector<AFToolBarRecord> m_records;
    uint32_t m_mode = 1;
    uint32_t m_radioGroupCounter = 0;
    std::map<UINT, HMENU> m_dropDownMenus;
    std::map<UINT, uint8_t> m_dropDownFlags;
};

// The manager of the process; registers its exit cleaner with the first application it finds.
CAFToolBarManager* AFGetToolBarManager();

// Whether an item or element with the feature (0: always) and 1-based bit (0: the feature as a
// whole) is enabled.
bool AFIsFeatureBitEnabled(uint32_t featureId, uint32_t featureBit);

// Moves a rectangle into the work area of its nearest monitor; true when it moved.
bool AFClampRectToMonitor(RECT& rect);
