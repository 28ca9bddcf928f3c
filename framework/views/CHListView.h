// CHListView: the content of one folder of a hierarchy: its child folders, then its elements,
// each an item made by the node constructor. It follows the tree's selection, keeps a back and
// forward history, offers a flat mode listing every element of the hierarchy, takes symbols
// dropped from other windows as new nodes and can be connected to an outside client.
#pragma once

#include "framework/views/CItemListView.h"
#include "framework/views/INodeConstructor.h"
#include "framework/views/NodeRef.h"

#include <vector>

class CHLVHistory;
class CHListViewConnection;
class CHierarchy;
struct IHListViewClient;
struct IHListViewConnection;

// Frame commands of the hierarchy list.
constexpr UINT ID_HLIST_SELECT_ROOT = 2121;
constexpr UINT ID_HLIST_GO_UP = 2122;
constexpr UINT ID_HLIST_STEP_BACK = 2154;
constexpr UINT ID_HLIST_STEP_FORWARD = 2155;
constexpr UINT ID_HLIST_FLAT_MODE = 2181;
constexpr UINT ID_HLIST_COMMAND_A = 2224;
constexpr UINT ID_HLIST_COMMAND_B = 2225;
constexpr UINT ID_HLIST_DISCONNECT = 2226;
constexpr UINT ID_HLIST_HISTORY_BACK = 2346;
constexpr UINT ID_HLIST_HISTORY_FORWARD = 2347;
constexpr UINT ID_HLIST_HISTORY_BUTTON = 2348;
// The node constructor's own items of the frame menu start here.
constexpr UINT ID_HLIST_CONSTRUCTOR_FIRST = 2370;

class CHListView : public CItemListView {
    DECLARE_DYNAMIC(CHListView)
public:
    // iconSize 0 gives 64 by 64 pictures; details starts in report view.
    CHListView(INodeConstructor* constructor, bool details, UINT iconSize);
    ~CHListView() override;

    // CExListView and CItemListView.
    void ResetView() override;
    bool GetOverlayImages(int overlays[4], bool* inLarge, bool* inSmall) override;
    void OnControlInitialised() override;
    void RegisterViewState(UINT stateId) override;
    void OnContextMenuEmpty(CWnd* window, int x, int y) override;
    CListViewItem* FindItemById(const GUID* id) override;

    // CItemView: the constructor's languages and the hierarchy context's language lists.
    bool IsMultilingual() override;
    bool CanAddLanguage() override;
    bool CanRemoveLanguage() override;
    WORD GetDisplayLanguage() override;
    void SetDisplayLanguage(WORD language) override;
    void GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages) override;
    bool AddLanguageToData(WORD language) override;
    bool RemoveLanguageFromData(WORD language) override;
    void OnLanguagesChanged() override;

    virtual bool SelectAfterFill(CHierarchyNode* folder, const std::vector<CListViewItem*>& folderItems,
                                 const std::vector<CListViewItem*>& items, bool select, CHierarchyNode* selectNode);
    // True when the folder is on display already (its entry to select, if any, is then focused).
    virtual bool IsShowing(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    virtual void FocusItem(CListViewItem* item, bool select);
    virtual void ShowFolder(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    // A show that a tree selection is about to cause; FinishShow shows it when none did.
    virtual void PrepareShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    virtual bool FinishShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    virtual void OnItemSelected(bool record, CHierarchyNode* node);
    using CItemListView::OnItemSelected;
    virtual void OnItemSelectedNoConnection(bool record, CHierarchyNode* node);
    virtual void EnsureSelectionVisible();
    virtual void SetAcceptSymbols(bool accept, bool is3D);
    virtual bool AcceptsSymbols(LPARAM unused, bool is3D);
    virtual bool AcceptsSymbolsAgain(LPARAM unused, bool is3D);
    // A symbol dropped at a point (not used) becomes a node of the folder on display.
    virtual bool AddSymbol(int x, int y, void* data, bool is3D);
    virtual bool AddNode(void* data, bool is3D, CHierarchyNode* parent);
    virtual CHierarchyNode* GetSelectedNode();
    virtual CHierarchyNode* GetCurrentFolder();
    virtual void SetHierarchyRoot(CHierarchy* hierarchy);
    virtual void BuildFrameMenu(CMenu* menu);
    virtual void ExecuteMenuCommand(UINT id);
    virtual void RecordHistory(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    virtual void RecordHistorySelection(bool record, CHierarchyNode* node);
    virtual CHLVHistory* CreateHistory();
    virtual bool SortsItems();
    virtual int CompareItems(CListViewItem* a, CListViewItem* b);
    virtual void OnNodeAdded(CHierarchyNode* node);
    virtual void OnNodeMoved(CHierarchyNode* node, CHierarchyNode* oldParent, CHierarchyNode* newParent);
    // Brings the node's entry forward (OnShown); the selection stays.
    virtual void ShowNode(CHierarchyNode* node, LPARAM a, LPARAM b);
    virtual bool Connect(IHListViewClient* client);
    virtual IHListViewConnection* GetConnection();
    virtual void Disconnect();
    virtual void ForgetConnection();
    virtual LRESULT AcceptsViewManagerDrop();
    virtual LRESULT AddSymbol2D(WPARAM wParam, LPARAM lParam);
    virtual LRESULT AcceptsSymbols2D();
    virtual LRESULT AddSymbol3D(WPARAM wParam, LPARAM lParam);
    virtual LRESULT AcceptsSymbols3D();
    virtual void OnSizeColumns(UINT type, int cx, int cy);

    // The frame commands' rules, shared by the frame and the frame menu.
    void UpdateFrameCommand(UINT id, CCmdUI* pCmdUI);
    void RunFrameCommand(UINT id);
    void ToggleFlatMode();
    void StepTo(int direction);

    INodeConstructor* GetConstructor() const { return m_constructor.Get(); }
    CHierarchy* GetHierarchy() const { return m_hierarchy.Get(); }
    bool IsFlatMode() const { return flatMode; }
    CHLVHistory* GetHistory();
    CHierarchyNode* GetPendingNewNode() const { return m_pendingNewNode.Get(); }
    void ForgetPendingNewNode() { m_pendingNewNode.Reset(); }

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnFrameCommand(UINT id);
    afx_msg void OnUpdateFrameCommand(CCmdUI* pCmdUI);
    afx_msg LRESULT OnAddSymbol2D(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAcceptsSymbols2D(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAddSymbol3D(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAcceptsSymbols3D(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnViewManagerTargetOk(WPARAM wParam, LPARAM lParam);

    // Inserts a new entry at the end; false (and the item gone) when the list refused it.
    bool Append(CListViewItem* item);
    // An item for a node that has come into the folder on display.
    CListViewItem* MakeItemFor(CHierarchyNode* node);
    static int CALLBACK CompareCallback(LPARAM a, LPARAM b, LPARAM view);

    HierarchyRef m_hierarchy;
    ConstructorRef m_constructor;
    NodeRef m_currentFolder;
    bool flatMode = false;
    bool pendingConsumed = false;
    struct PendingShow {
        NodeRef node;
        bool select = false;
        NodeRef selectNode;
    } m_pending;
    bool acceptSymbols2D = false;
    bool acceptSymbols3D = false;
    CHLVHistory* m_history = nullptr;
    NodeRef m_pendingNewNode;
    CHListViewConnection* m_connection = nullptr;

    DECLARE_MESSAGE_MAP()
};
