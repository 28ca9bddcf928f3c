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
#include "comctl/CommCtrl.h"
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

// The manager's interface, in slot order.
struct IAFToolBarManager {
    virtual bool LoadToolBarDefinition(UINT id, UINT alternativeId, UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d) = 0;
    virtual bool RegisterToolBar(UINT id, UINT alternativeId, const AFToolbarDefinition& definition) = 0;
    virtual bool IsToolBarEnabled(UINT id) = 0;
    virtual bool CreateToolBar(CAFToolbar* bar, UINT id, UINT alternativeId, UINT_PTR wordA, UINT_PTR wordB,
                               DWORD dockStyle) = 0;
    virtual bool DockToolBars(CFrameWnd* frame) = 0;
    virtual void RestoreToolBarPositions(CFrameWnd* frame) = 0;
    virtual void ResetToolBarPositions(CFrameWnd* frame) = 0;
    virtual bool GetControlPlacement(UINT controlId, RECT& rect, CAFToolbar*& bar) = 0;
    virtual bool GetCommandRect(UINT id, RECT& rect, CAFToolbar*& bar) = 0;
    virtual int GetToolBarCount() = 0;
    virtual bool GetToolBarInfo(int index, UINT& id, UINT& alternativeId, UINT_PTR& wordA, UINT_PTR& wordB) = 0;
    virtual bool GetToolBarTitle(int index, CString& text) = 0;
    virtual bool HasToolBarItems(int index) = 0;
    virtual bool GetDisabledCommands(std::vector<UINT>& ids, UINT barId) = 0;
    virtual void ResetToolBarRecords() = 0;
    virtual bool SetCommandDropDownMenu(UINT command, HMENU menu) = 0;
    virtual bool SetCommandDropDown(UINT command, uint8_t flag) = 0;
    virtual void ApplyCommandSettings(CAFToolbar* bar) = 0;
    virtual bool ShowCommand(UINT command, bool show) = 0;
    virtual bool CheckRadioGroup(uint32_t group, UINT command) = 0;
    virtual uint32_t GetRadioGroup(UINT command) = 0;
    virtual bool IsCommandHidden(UINT command) = 0;
    virtual void RemoveLayoutEntry(UINT barId, int index, int kind, CWnd* control) = 0;
    virtual void MoveLayoutEntry(UINT sourceBarId, int sourceIndex, UINT targetBarId, int targetIndex, int kind,
                                 const POINT* position) = 0;
    virtual void InsertLayoutEntry(UINT originBarId, UINT id, UINT targetBarId, int index, int kind,
                                   const POINT* position) = 0;
    virtual void SetLayoutEntryPosition(UINT barId, int index, int kind, const POINT& position) = 0;
    virtual bool IsCommandInLayout(UINT id, int kind) = 0;
    virtual bool IsAutoLayoutToolBar(UINT id) = 0;
    virtual void CaptureLayoutPositions(UINT barId) = 0;
    virtual bool SetCommandText(UINT command, int kind, LPCSTR text) = 0;
    virtual bool GetFrameSet(UINT barId, uint32_t setId, AFToolbarFrameSetDef& set, std::vector<Gdiplus::Bitmap*>& images) = 0;
    virtual bool GetOverlaySet(UINT barId, uint32_t setId, AFToolbarOverlaySetDef& set,
                               std::vector<Gdiplus::Bitmap*>& images) = 0;
    virtual void ReleaseToolBarImages(UINT id) = 0;
    virtual bool GetConfigPath(CString& path) = 0;
    virtual bool SaveConfig() = 0;
    virtual bool WriteConfigFile(LPCSTR path) = 0;
    virtual bool LoadConfig() = 0;
    virtual bool ApplyConfig() = 0;
    virtual bool ReloadConfig(LPCSTR path) = 0;
    virtual bool SetMode(uint32_t mode) = 0;
    virtual uint32_t GetMode() = 0;
    virtual void SetToolBarModeMask(CAFToolbar* bar, uint32_t mask, bool apply) = 0;
    virtual void RegisterMenu(UINT menuId, HMENU menu) = 0;
    virtual bool IsMenuRegistered(UINT menuId, HMENU menu) = 0;
    virtual bool FillMenuTree(int menuIndex, CWnd* tree, bool useDefaultTree, ItolmVector<AFMenuEntry>* entries) = 0;
    virtual bool ApplyMenuTree(int menuIndex, CWnd* tree, const ItolmVector<AFMenuEntry>& entries) = 0;
    virtual int GetMenuCount() = 0;
    virtual bool GetMenuName(int index, CString& text) = 0;
    virtual bool ReservedQuery() = 0;
    virtual void ApplyVisibilityBlob() = 0;
    virtual void ApplyMenuBlob() = 0;
    virtual void SetToolBarVisible(UINT id, bool value) = 0;
    virtual bool IsToolBarVisible(UINT id) = 0;
    virtual void SetVisibilityMasks(uint32_t visibilityMask, uint32_t modeVisibilityMask) = 0;
    virtual bool IsModeVisibilityEnabled() = 0;
    virtual void SetExtraBlob(const void* bytes, uint32_t size) = 0;
    virtual bool GetExtraBlob(const uint8_t*& bytes, uint32_t& size) = 0;
    virtual void FreeExtraBlob() = 0;
    virtual void RunAddOn(UINT command) = 0;
    virtual void GetAddOnStatusText(UINT command, CString& text) = 0;
    virtual void SetParkingParent(CWnd* window) = 0;
    virtual void DestroyToolBars() = 0;
    virtual bool RegisterChunkClient(uint32_t chunkId, uint32_t subId, IAFTBCUserChunkClient* client) = 0;
    virtual bool UnregisterChunkClient(uint32_t chunkId, uint32_t subId, IAFTBCUserChunkClient* client) = 0;
    virtual bool GetVisibilityBlob(std::vector<uint8_t>& bytes) = 0;
    virtual bool SetVisibilityBlob(const uint8_t* bytes, uint32_t size) = 0;

protected:
    ~IAFToolBarManager() = default;
};

// What the toolbar manager needs of a docking main frame besides the platform's docking.
struct IAFToolBarFrame {
    virtual void OnToolBarRestoreBegin() = 0;
    virtual void OnToolBarRestoreEnd() = 0;
    // True when it filled in a floating rectangle for a bar that has none.
    virtual bool GetToolBarFloatRect(CAFToolbar* bar, RECT& rect) = 0;
    virtual void OnToolBarConfigSaving() = 0;
    virtual void OnToolBarVisibilityLoaded(uint32_t key, uint32_t value) = 0;

protected:
    ~IAFToolBarFrame() = default;
};

class CAFToolBarManager : public IAFToolBarManager, public IPreAppExitCleaner {
public:
    CAFToolBarManager();
    CAFToolBarManager(const CAFToolBarManager&) = delete;
    CAFToolBarManager& operator=(const CAFToolBarManager&) = delete;
    ~CAFToolBarManager();

    // Records, bars and docking.
    bool LoadToolBarDefinition(UINT id, UINT alternativeId, UINT_PTR a = 0, UINT_PTR b = 0, UINT_PTR c = 0,
                               UINT_PTR d = 0) override;
    bool RegisterToolBar(UINT id, UINT alternativeId, const AFToolbarDefinition& definition) override;
    bool IsToolBarEnabled(UINT id) override;
    bool CreateToolBar(CAFToolbar* bar, UINT id, UINT alternativeId, UINT_PTR wordA, UINT_PTR wordB,
                       DWORD dockStyle) override;
    bool DockToolBars(CFrameWnd* frame) override;
    void RestoreToolBarPositions(CFrameWnd* frame) override;
    void ResetToolBarPositions(CFrameWnd* frame) override;
    bool GetCommandRect(UINT id, RECT& rect, CAFToolbar*& bar) override;
    int GetToolBarCount() override { return static_cast<int>(m_records.size()); }
    bool GetToolBarInfo(int index, UINT& id, UINT& alternativeId, UINT_PTR& wordA, UINT_PTR& wordB) override;
    bool GetToolBarTitle(int index, CString& text) override;
    bool HasToolBarItems(int index) override;
    bool GetDisabledCommands(std::vector<UINT>& ids, UINT barId) override;
    bool IsAutoLayoutToolBar(UINT id) override;
    bool ReservedQuery() override { return false; }
    void SetParkingParent(CWnd* window) override { m_parkingParent = window; }
    void DestroyToolBars() override;
    // IPreAppExitCleaner
    void Cleanup() override { DestroyToolBars(); }

    // Modes and visibility.
    bool SetMode(uint32_t mode) override;
    uint32_t GetMode() override { return m_mode; }
    void SetToolBarModeMask(CAFToolbar* bar, uint32_t mask, bool apply) override;
    void SetToolBarVisible(UINT id, bool value) override;
    bool IsToolBarVisible(UINT id) override;
    void SetVisibilityMasks(uint32_t visibilityMask, uint32_t modeVisibilityMask) override;
    bool IsModeVisibilityEnabled() override { return (m_modeVisibilityMask & m_mode) != 0; }

    // Per-command settings.
    bool SetCommandDropDownMenu(UINT command, HMENU menu) override;
    bool SetCommandDropDown(UINT command, uint8_t flag) override;
    void ApplyCommandSettings(CAFToolbar* bar) override;
    bool ShowCommand(UINT command, bool show) override;
    bool CheckRadioGroup(uint32_t group, UINT command) override;
    uint32_t GetRadioGroup(UINT command) override;
    bool IsCommandHidden(UINT command) override;
    bool SetCommandText(UINT command, int kind, LPCSTR text) override;

    // Shared image sets.
    bool GetFrameSet(UINT barId, uint32_t setId, AFToolbarFrameSetDef& set, std::vector<Gdiplus::Bitmap*>& images) override;
    bool GetOverlaySet(UINT barId, uint32_t setId, AFToolbarOverlaySetDef& set,
                       std::vector<Gdiplus::Bitmap*>& images) override;
    void ReleaseToolBarImages(UINT id) override;

    // Layout lists (ToolbarLayoutLists.cpp).
    void ResetToolBarRecords() override;
    void RebuildLayoutLists();
    bool ApplyConfig() override;
    void RemoveLayoutEntry(UINT barId, int index, int kind, CWnd* control) override;
    void MoveLayoutEntry(UINT sourceBarId, int sourceIndex, UINT targetBarId, int targetIndex, int kind,
                         const POINT* position) override;
    void InsertLayoutEntry(UINT originBarId, UINT id, UINT targetBarId, int index, int kind,
                           const POINT* position) override;
    void SetLayoutEntryPosition(UINT barId, int index, int kind, const POINT& position) override;
    bool IsCommandInLayout(UINT id, int kind) override;
    void CaptureLayoutPositions(UINT barId) override;
    bool GetControlPlacement(UINT controlId, RECT& rect, CAFToolbar*& bar) override;

    // The configuration file (ToolbarConfigFile.cpp).
    bool GetConfigPath(CString& path) override;
    bool SaveConfig() override;
    bool WriteConfigFile(LPCSTR path) override;
    bool LoadConfig() override;
    bool ReadConfigFile(LPCSTR path);
    // The reader on the file's bytes.
    bool ReadConfigData(const uint8_t* bytes, size_t size);
    bool ReloadConfig(LPCSTR path) override;
    bool GetVisibilityBlob(std::vector<uint8_t>& bytes) override;
    bool SetVisibilityBlob(const uint8_t* bytes, uint32_t size) override;
    void ApplyVisibilityBlob() override;
    void SetExtraBlob(const void* bytes, uint32_t size) override;
    bool GetExtraBlob(const uint8_t*& bytes, uint32_t& size) override;
    void FreeExtraBlob() override;
    bool IsConfigRead() const { return m_configRead; }

    // Menus (MenuCustomisation.cpp).
    void RegisterMenu(UINT menuId, HMENU menu) override;
    bool IsMenuRegistered(UINT menuId, HMENU menu) override;
    bool FillMenuTree(int menuIndex, CWnd* tree, bool useDefaultTree, ItolmVector<AFMenuEntry>* entries) override;
    bool ApplyMenuTree(int menuIndex, CWnd* tree, const ItolmVector<AFMenuEntry>& entries) override;
    int GetMenuCount() override { return static_cast<int>(m_menus.size()); }
    bool GetMenuName(int index, CString& text) override;
    void ApplyMenuBlob() override;
    bool WriteMenuBlob(std::vector<uint8_t>& bytes);
    void ApplyMenuBlobData(const uint8_t* bytes, uint32_t size);
    void ResetMenus();
    static CString MakeMenuDisplayText(LPCSTR text);
    const AFMenuRecord* GetMenuRecord(int index) const;

    // Add-ons (AddOnCommands.cpp).
    void ReadAddOns();
    void ClearAddOns();
    void InsertAddOnMenuItems(HMENU menu);
    void RunAddOn(UINT command) override;
    void GetAddOnStatusText(UINT command, CString& text) override;
    const std::vector<AFAddOnRecord>& GetToolBarAddOns() const { return m_toolBarAddOns; }
    const std::vector<AFAddOnRecord>& GetMenuAddOns() const { return m_menuAddOns; }

    // User chunks (UserChunkClients.cpp).
    bool RegisterChunkClient(uint32_t chunkId, uint32_t subId, IAFTBCUserChunkClient* client) override;
    bool UnregisterChunkClient(uint32_t chunkId, uint32_t subId, IAFTBCUserChunkClient* client) override;
    void SaveChunks(std::vector<uint8_t>& out);
    void DispatchChunks();

    // Records by id (the first with the id) and the parking bar.
    AFToolBarRecord* FindRecord(UINT id);
    AFToolBarRecord* GetRecord(int index);
    CAFToolbar* GetParkingBar();
    // The application's main window (the platform's current main window), or null.
    static CWnd* GetMainWindow();

    // Chunk buffers of the configuration file, by tag.
    enum ChunkSlot { kVisibilityChunk, kExtraChunk, kMenuChunk, kUserChunk, kChunkSlots };
    const std::vector<uint8_t>& GetLoadedChunk(ChunkSlot slot) const { return m_chunks[slot]; }

private:
    void FreeChunks();
    void WriteBarEntries(std::vector<uint8_t>& out);
    AFMenuNode* FindMenuNodeByItemData(uint32_t itemData);
    bool ReadBlobTreeLevel(const uint8_t* bytes, uint32_t size, uint32_t& offset, uint32_t count, int depth,
                           AFMenuRecord& record, std::vector<AFMenuNode>& level);
    void AddTreeLevel(CWnd* tree, HTREEITEM parent, const std::vector<AFMenuNode>& nodes, int menuIndex, bool top);
    void ReadTreeLevel(CWnd* tree, HTREEITEM first, std::vector<AFMenuNode>& nodes);
    void WalkMenu(HMENU menu, uint32_t menuIndex, std::vector<AFMenuNode>* nodes, uint32_t* signature);
    void ApplyMenuEntries(HMENU menu, const std::vector<AFMenuEntry>& entries);
    void BuildMenuFromTree(HMENU menu, const std::vector<AFMenuNode>& tree);
    void AddToolBarAddOn(const CString& title, const CString& status, CString run, CString parameter,
                         Gdiplus::Bitmap* image, int placement);
    void AddMenuAddOn(const CString& title, const CString& status, CString run, CString parameter, int placement);
    CString GetAddOnFolder() const;
    int FindChunkClient(uint32_t chunkId, uint32_t subId);

    std::vector<AFToolBarRecord> m_records;
    std::vector<AFMenuRecord> m_menus;
    std::vector<AFAddOnRecord> m_toolBarAddOns;
    std::vector<AFAddOnRecord> m_menuAddOns;
    CAFToolbar* m_parkingBar = nullptr;
    CWnd* m_parkingParent = nullptr;
    uint32_t m_mode = 1;
    uint32_t m_menuItemKey = 0;
    uint32_t m_radioGroupCounter = 0;
    std::map<UINT, HMENU> m_dropDownMenus;
    std::map<UINT, uint8_t> m_dropDownFlags;
    // Loaded chunks; each buffer's size is the chunk's stated size.
    std::vector<uint8_t> m_chunks[kChunkSlots];
    bool m_chunkLoaded[kChunkSlots] = {};
    uint32_t m_visibilityMask = 0xFFFFFFFF;
    uint32_t m_modeVisibilityMask = 0xFFFFFFFF;
    bool m_configRead = false;
    bool m_flag2089 = true;
    std::vector<AFChunkClientEntry> m_chunkClients;
    std::map<std::pair<uint32_t, uint32_t>, size_t> m_chunkLookup;
    bool m_chunkLookupValid = false;
};

// The manager of the process; registers its exit cleaner with the first application it finds.
CAFToolBarManager* AFGetToolBarManager();

// Whether an item or element with the feature (0: always) and 1-based bit (0: the feature as a
// whole) is enabled.
bool AFIsFeatureBitEnabled(uint32_t featureId, uint32_t featureBit);

// Puts the version text (string 2403, else "Version 4.0.916", without a leading "V. ") in place of
// the first "${version}" of the text.
void ReplaceVersionTag(CString& text);

// Moves a rectangle into the work area of its nearest monitor; true when it moved.
bool AFClampRectToMonitor(RECT& rect);
