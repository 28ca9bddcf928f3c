/*
 * Fills a list with the subfolders and elements of one hierarchy node, or in flat mode with the
 * elements of the whole hierarchy, using items made by the node constructor. ShowFolder is the
 * centre: it stops early when the folder is already on display, otherwise it records history,
 * empties the list, refills it and picks an entry. PrepareShow leaves a selection wish that
 * ShowFolder takes over for the same node, and FinishShow clears it. Selections pass on to the
 * connection when there is one. Frame commands share one method for their state and one for
 * running them.
 */
#include "framework/views/CHListView.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/CCmdUIEx.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/toolbars/UserChunkClients.h"
#include "framework/views/CHLVHistory.h"
#include "framework/views/CHListViewConnection.h"
#include "framework/views/CHTreeView.h"
#include "framework/views/CHierarchy.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/CListFrame.h"
#include "framework/views/CListViewItem.h"
#include "framework/views/CTreeFrame.h"
#include "framework/views/IHierarchyContext.h"
#include "framework/views/INodeData.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/Afx.h"
#include "mfc/WaitCursor.h"

namespace {

// The message map keeps the addresses of these variables, so they must live as long as the
// program. Registering the same string gives the same number throughout the session, which lets
// other windows send these messages.
const UINT wmAddSymbol = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL);
const UINT wmAddSymbolOk = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_OK);
const UINT wmAddSymbol3D = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_3D);
const UINT wmAddSymbol3DOk = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_3D_OK);
const UINT wmViewManagerTargetOk = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_VM_TARGET_OK);

constexpr UINT kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
// The overlay of folder entries, from the application's shared images.
constexpr UINT kFolderOverlayLarge = 3338;
constexpr UINT kFolderOverlaySmall = 3339;
constexpr UINT kNameHeading = 2333;
constexpr UINT kSymbolRefused = 2151;
// The frame menu's commands, in menu order.
constexpr UINT kFrameMenuCommands[] = {ID_HLIST_SELECT_ROOT,   ID_HLIST_GO_UP,           ID_HLIST_STEP_BACK,
                                       ID_HLIST_STEP_FORWARD,  ID_HLIST_HISTORY_BACK,    ID_HLIST_HISTORY_FORWARD,
                                       ID_VIEW_ICON_REPORT,    ID_HLIST_FLAT_MODE,       ID_HLIST_COMMAND_A,
                                       ID_HLIST_COMMAND_B,     ID_HLIST_DISCONNECT};

// Zero stands for the default: 0 gives 64 by 64, while 48 gives 48 by 48.
SIZE IconSize(UINT iconSize)
{
    int size = iconSize ? static_cast<int>(iconSize) : 64;
    return SIZE{size, size};
}

}  // namespace

IMPLEMENT_DYNAMIC(CHListView, CItemListView)

BEGIN_MESSAGE_MAP(CHListView, CItemListView)
    ON_WM_SIZE()
    ON_COMMAND_RANGE(ID_HLIST_FLAT_MODE, ID_HLIST_FLAT_MODE, &CHListView::OnFrameCommand)
    ON_UPDATE_COMMAND_UI(ID_HLIST_FLAT_MODE, &CHListView::OnUpdateFrameCommand)
    ON_REGISTERED_MESSAGE(wmAddSymbol, &CHListView::OnAddSymbol2D)
    ON_REGISTERED_MESSAGE(wmAddSymbolOk, &CHListView::OnAcceptsSymbols2D)
    ON_REGISTERED_MESSAGE(wmAddSymbol3D, &CHListView::OnAddSymbol3D)
    ON_REGISTERED_MESSAGE(wmAddSymbol3DOk, &CHListView::OnAcceptsSymbols3D)
    ON_REGISTERED_MESSAGE(wmViewManagerTargetOk, &CHListView::OnViewManagerTargetOk)
END_MESSAGE_MAP()

CHListView::CHListView(INodeConstructor* constructor, bool details, UINT iconSize)
    : CItemListView(kListStyle | (details ? LVS_REPORT : 0), kListStyle | (details ? LVS_REPORT : 0), 0, 0,
                    IconSize(iconSize), ILC_COLOR32, true, SIZE{24, 24}, ILC_COLOR32, true),
      m_constructor(constructor)
{
    dragWithinList = false;
    dragToOtherWindows = true;
}

CHListView::~CHListView()
{
    Disconnect();
    delete m_history;
}

// Items and the folder on display.

bool CHListView::Append(CListViewItem* item) { return item && InsertItem(item, -1, true) >= 0; }

// Null without a constructor or for a node without data. Append refuses null, so callers can pass
// the result straight on.
CListViewItem* CHListView::MakeItemFor(CHierarchyNode* node)
{
    if (!m_constructor || !node || !node->GetData()) return nullptr;
    return node->GetData()->IsElement() ? m_constructor->GetElementListItem(node)
                                        : m_constructor->CreateFolderListItem(node);
}

void CHListView::ResetView()
{
    m_currentFolder.Reset();
    m_pending = PendingShow{};
    m_pendingNewNode.Reset();
    CItemListView::ResetView();
}

CHierarchyNode* CHListView::GetSelectedNode()
{
    CListViewItem* item = GetSelectedItem();
    return item ? item->GetNode() : nullptr;
}

CHierarchyNode* CHListView::GetCurrentFolder() { return m_currentFolder.Get(); }

void CHListView::SetHierarchyRoot(CHierarchy* hierarchy) { m_hierarchy.Set(hierarchy); }

void CHListView::ShowFolder(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    // Set even when nothing is refilled below: FinishShow reads it to learn whether the folder
    // still has to be shown.
    pendingConsumed = true;
    if (IsShowing(record, node, select, selectNode)) return;
    // The history reads the current folder and selection from the view, so this comes before Reset
    // and before m_currentFolder changes.
    RecordHistory(record, node, select, selectNode);
    CWaitCursor wait;
    // Kept while the entries of the old folder go.
    NodeRef folder(node);
    NodeRef toSelect(selectNode);
    Reset();
    m_currentFolder = folder;
    // A call that asks for no selection takes over the wish left by PrepareShow, provided it is
    // for the same node. A call with select set keeps its own choice.
    if (!select && node && node == m_pending.node.Get()) {
        select = m_pending.select;
        toSelect = m_pending.selectNode;
    }
    std::vector<CListViewItem*> folderItems, elementItems;
    if (node && m_constructor) {
        if (flatMode) {
            // Flat mode climbs to the topmost ancestor and lists the elements found from there,
            // without folder entries or the constructor's extra items. The current folder matters
            // only for the choice of selection later.
            CHierarchyNode* top = node;
            while (top->GetParent()) top = top->GetParent();
            NodeList all;
            top->CollectAllElements(&all);
            for (const NodeRef& element : all) {
                if (element->IsHiddenInViews()) continue;
                CListViewItem* item = m_constructor->GetElementListItem(element.Get());
                if (Append(item)) elementItems.push_back(item);
            }
        } else {
            NodeList children;
            for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) children.push_back(*it);
            for (const NodeRef& child : children) {
                if (child->IsHiddenInViews()) continue;
                CListViewItem* item = m_constructor->CreateFolderListItem(child.Get());
                if (Append(item)) folderItems.push_back(item);
            }
            // The extra items stay out of folderItems and elementItems, so SelectAfterFill can't
            // pick them. Before any sorting the order is folders, extra items, elements, extra
            // items.
            tolmVector<CListViewItem*> before;
            m_constructor->AddItemsBefore(node, &before);
            for (CListViewItem* item : before.GetArray()) Append(item);
            NodeList elements;
            if (node->GetElements(&elements)) {
                for (const NodeRef& element : elements) {
                    if (element->IsHiddenInViews()) continue;
                    CListViewItem* item = m_constructor->GetElementListItem(element.Get());
                    if (Append(item)) elementItems.push_back(item);
                }
            }
            tolmVector<CListViewItem*> after;
            m_constructor->AddItemsAfter(node, &after);
            for (CListViewItem* item : after.GetArray()) Append(item);
        }
    }
    SelectAfterFill(node, folderItems, elementItems, select, toSelect.Get());
    // The vectors keep the order of insertion, so the second call picks the same item as the first
    // even when sorting has moved it. An item's OnFocused and OnSelected must therefore cope with
    // being called twice for one fill.
    if (SortsItems()) GetListCtrl().SortItems(&CHListView::CompareCallback, reinterpret_cast<DWORD_PTR>(this));
    SelectAfterFill(node, folderItems, elementItems, select, toSelect.Get());
}

// Chooses among the elements alone. Without select the first one is focused but not selected. With
// it, the item of selectNode is taken, or the first when selectNode is null or not listed.
bool CHListView::SelectAfterFill(CHierarchyNode*, const std::vector<CListViewItem*>&,
                                 const std::vector<CListViewItem*>& items, bool select, CHierarchyNode* selectNode)
{
    // Only folders and extra entries: nothing is focused.
    if (items.empty()) return false;
    CListViewItem* p = items[0];
    if (select) {
        CListViewItem* q = p;
        if (selectNode && selectNode != items[0]->GetNode() && items.size() >= 2) {
            for (size_t i = 1; i < items.size(); ++i)
                if (items[i]->GetNode() == selectNode) {
                    q = items[i];
                    break;
                }
        }
        if (flatMode) {
            CHierarchyNode* qNode = q->GetNode();
            if ((qNode && qNode->GetParent() == m_currentFolder.Get()) || items.size() < 2) {
                p = q;
            } else {
                // Flat mode prefers an element of the current folder. When q lies elsewhere, the
                // search takes the first item after q whose parent is that folder, and otherwise
                // stays with q. With parents X, X, F, F, current folder F and q at index 1, p
                // becomes the item at index 2. With parents F, X and q at index 1 nothing follows,
                // so p remains q.
                p = q;
                bool later = false;
                for (CListViewItem* item : items) {
                    if (item == q) {
                        later = true;
                        continue;
                    }
                    CHierarchyNode* n = later ? item->GetNode() : nullptr;
                    if (n && n->GetParent() == m_currentFolder.Get()) {
                        p = item;
                        break;
                    }
                }
            }
        } else {
            p = q;
        }
    }
    FocusItem(p, select);
    return true;
}

// OnFocused runs in any case. OnSelected runs only after the control has taken the selected state,
// so an item that isn't in the list is not told that it was selected.
void CHListView::FocusItem(CListViewItem* item, bool select)
{
    if (!item) return;
    item->OnFocused();
    if (!select) return;
    int index = FindItemIndex(item);
    if (index >= 0 && GetListCtrl().SetItemState(index, LVIS_SELECTED, LVIS_SELECTED)) item->OnSelected(false);
}

// Decides whether ShowFolder can skip the refill and, if so, moves the selection within the
// present entries. Flat mode and an empty list give false, which forces a refill.
bool CHListView::IsShowing(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    if (!node || flatMode || node != m_currentFolder.Get()) return false;
    if (!select && node == m_pending.node.Get()) {
        select = m_pending.select;
        selectNode = m_pending.selectNode.Get();
    }
    if (selectNode && selectNode == GetSelectedNode()) return true;
    if (GetListCtrl().GetItemCount() == 0) return false;
    CListViewItem* item = GetItemAt(0);
    // When selectNode has no entry, the first entry is used and the result is still true, so a
    // missing node causes no refill.
    if (select && selectNode && item && selectNode != item->GetNode())
        if (CListViewItem* found = FindItemByNode(selectNode)) item = found;
    FocusItem(item, select);
    if (select && item) OnItemSelected(record, item->GetNode());
    return true;
}

// Opens a sequence that FinishShow must close. The wish waits here while a change of the tree's
// selection may lead to ShowFolder, and it stays in force until it is cleared.
void CHListView::PrepareShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    m_pending.node.Set(node);
    m_pending.select = select;
    m_pending.selectNode.Set(selectNode);
    pendingConsumed = false;
}

bool CHListView::FinishShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    // No tree selection change showed it: show it now.
    if (m_pending.node && !pendingConsumed) ShowFolder(false, node, select, selectNode);
    m_pending = PendingShow{};
    return node && node == m_currentFolder.Get();
}

void CHListView::OnItemSelected(bool record, CHierarchyNode* node)
{
    RecordHistorySelection(record, node);
    if (m_connection)
        m_connection->OnItemSelected(record, node);
    else
        OnItemSelectedNoConnection(record, node);
}

void CHListView::OnItemSelectedNoConnection(bool, CHierarchyNode*) {}

void CHListView::EnsureSelectionVisible()
{
    int index = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
    if (index >= 0) GetListCtrl().EnsureVisible(index, FALSE);
}

// Symbols dropped from other windows.

void CHListView::SetAcceptSymbols(bool accept, bool is3D) { (is3D ? acceptSymbols3D : acceptSymbols2D) = accept; }

bool CHListView::AcceptsSymbols(LPARAM, bool is3D) { return is3D ? acceptSymbols3D : acceptSymbols2D; }

bool CHListView::AcceptsSymbolsAgain(LPARAM unused, bool is3D) { return AcceptsSymbols(unused, is3D); }

// OnNodeAdded sets m_pendingNewNode when CreateNode reports the node. Clearing it first keeps a
// node from an earlier drop from being taken for the new one. The item's OnShown then gets the
// data pointer and 1 for 3D or 0 for 2D. The drop point has no influence: the node goes into the
// current folder.
bool CHListView::AddSymbol(int, int, void* data, bool is3D)
{
    m_pendingNewNode.Reset();
    if (AddNode(data, is3D, nullptr)) {
        ShowNode(m_pendingNewNode.Get(), reinterpret_cast<LPARAM>(data), is3D ? 1 : 0);
        return true;
    }
    AfxMessageBox(kSymbolRefused, MB_ICONHAND | MB_HELP, kSymbolRefused);
    return false;
}

bool CHListView::AddNode(void* data, bool is3D, CHierarchyNode* parent)
{
    if (!AcceptsSymbols(0, is3D) || !data || !m_constructor) return false;
    CHierarchyNode* into = parent ? parent : m_currentFolder.Get();
    if (!into) return false;
    return m_constructor->CreateNode(into, data, is3D, is3D ? 4u : 0u, 0) != nullptr;
}

LRESULT CHListView::AcceptsViewManagerDrop() { return 1; }

// wParam packs the drop point, x in the low word and y in the high one: 0x00320064 gives x 100 and
// y 50. lParam is a pointer, so it must be valid in this process.
LRESULT CHListView::AddSymbol2D(WPARAM wParam, LPARAM lParam)
{
    return AddSymbol(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<void*>(lParam), false) ? 1 : 0;
}

LRESULT CHListView::AcceptsSymbols2D() { return AcceptsSymbols(0, false) ? 1 : 0; }

LRESULT CHListView::AddSymbol3D(WPARAM wParam, LPARAM lParam)
{
    return AddSymbol(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<void*>(lParam), true) ? 1 : 0;
}

LRESULT CHListView::AcceptsSymbols3D() { return AcceptsSymbols(0, true) ? 1 : 0; }

LRESULT CHListView::OnAddSymbol2D(WPARAM wParam, LPARAM lParam) { return AddSymbol2D(wParam, lParam); }
LRESULT CHListView::OnAcceptsSymbols2D(WPARAM, LPARAM) { return AcceptsSymbols2D(); }
LRESULT CHListView::OnAddSymbol3D(WPARAM wParam, LPARAM lParam) { return AddSymbol3D(wParam, lParam); }
LRESULT CHListView::OnAcceptsSymbols3D(WPARAM, LPARAM) { return AcceptsSymbols3D(); }
LRESULT CHListView::OnViewManagerTargetOk(WPARAM, LPARAM) { return AcceptsViewManagerDrop(); }

// New and moved nodes.

void CHListView::OnNodeAdded(CHierarchyNode* node)
{
    // Only direct children of the folder on display get an entry. The reference is kept for
    // AddSymbol, which looks at it once CreateNode has returned.
    if (!node || !m_currentFolder || node->GetParent() != m_currentFolder.Get()) return;
    m_pendingNewNode.Set(node);
    Append(MakeItemFor(node));
}

void CHListView::OnNodeMoved(CHierarchyNode* node, CHierarchyNode* oldParent, CHierarchyNode* newParent)
{
    if (!node || !oldParent || !newParent || !m_currentFolder) return;
    if (oldParent == m_currentFolder.Get()) {
        int index = FindIndexByNode(node);
        if (index >= 0) GetListCtrl().DeleteItem(index);
    } else if (newParent == m_currentFolder.Get() && FindIndexByNode(node) < 0) {
        Append(MakeItemFor(node));
    }
}

void CHListView::ShowNode(CHierarchyNode* node, LPARAM a, LPARAM b)
{
    if (CListViewItem* item = FindItemByNode(node)) item->OnShown(a, b);
}

// History.

CHLVHistory* CHListView::CreateHistory() { return new CHLVHistory(this); }

// Made on first use. If that throws, the result is null and the next call tries again, so callers
// must test it.
CHLVHistory* CHListView::GetHistory()
{
    if (!m_history) {
        try {
            m_history = CreateHistory();
        } catch (...) {
            m_history = nullptr;
        }
    }
    return m_history;
}

void CHListView::RecordHistory(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    if (!AFIsOptionEnabled(5)) return;
    if (CHLVHistory* history = GetHistory()) history->Record(record, node, select, selectNode);
}

void CHListView::RecordHistorySelection(bool record, CHierarchyNode* node)
{
    if (!AFIsOptionEnabled(5)) return;
    if (CHLVHistory* history = GetHistory()) history->RecordSelection(record, node);
}

bool CHListView::SortsItems() { return false; }

// Orders items by address, which is consistent within a run but means nothing to the user. A
// derived class that turns on SortsItems needs its own order here.
int CHListView::CompareItems(CListViewItem* a, CListViewItem* b)
{
    auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The control passes the lParam of two entries, which must therefore be their CListViewItem
// pointers; the third value is the view given to SortItems.
int CALLBACK CHListView::CompareCallback(LPARAM a, LPARAM b, LPARAM view)
{
    return reinterpret_cast<CHListView*>(view)->CompareItems(reinterpret_cast<CListViewItem*>(a),
                                                             reinterpret_cast<CListViewItem*>(b));
}

// Connection to an outside client.

bool CHListView::Connect(IHListViewClient* client)
{
    // A null client is refused before Disconnect, so an existing connection survives the call.
    // m_connection is set before Open, so a selection reported while it opens already goes to the
    // connection.
    if (!client) return false;
    Disconnect();
    m_connection = new CHListViewConnection(this, client);
    m_connection->Open();
    return true;
}

IHListViewConnection* CHListView::GetConnection() { return m_connection; }

void CHListView::Disconnect()
{
    // The local copy ensures that the object is deleted even if ForgetConnection runs during
    // Close, since that clears only the pointer. Until Close returns, m_connection otherwise stays
    // set and selections still go there.
    CHListViewConnection* connection = m_connection;
    if (!connection) return;
    connection->Close(false);
    m_connection = nullptr;
    delete connection;
}

void CHListView::ForgetConnection() { m_connection = nullptr; }

// Languages.

bool CHListView::IsMultilingual() { return m_constructor && m_constructor->IsMultilingual(); }
bool CHListView::CanAddLanguage() { return m_constructor && m_constructor->CanAddLanguage(); }
bool CHListView::CanRemoveLanguage() { return m_constructor && m_constructor->CanRemoveLanguage(); }
WORD CHListView::GetDisplayLanguage() { return m_constructor ? m_constructor->GetDisplayLanguage() : 0; }

void CHListView::SetDisplayLanguage(WORD language)
{
    if (!m_constructor) return;
    m_constructor->SetDisplayLanguage(language);
    OnLanguagesChanged();
}

void CHListView::GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages)
{
    // Without a hierarchy or a context both outputs stay as they were, so callers must give them
    // starting values.
    IHierarchyContext* context = m_hierarchy ? m_hierarchy->GetContext() : nullptr;
    if (context) context->GetLanguages(m_hierarchy.Get(), defaultLanguage, languages);
}

bool CHListView::AddLanguageToData(WORD language)
{
    IHierarchyContext* context = m_hierarchy ? m_hierarchy->GetContext() : nullptr;
    return context && context->AddLanguage(m_hierarchy.Get(), language);
}

bool CHListView::RemoveLanguageFromData(WORD language)
{
    IHierarchyContext* context = m_hierarchy ? m_hierarchy->GetContext() : nullptr;
    return context && context->RemoveLanguage(m_hierarchy.Get(), language);
}

void CHListView::OnLanguagesChanged() { CItemListView::OnLanguagesChanged(); }

// The control.

bool CHListView::GetOverlayImages(int overlays[4], bool* inLarge, bool* inSmall)
{
    // Only the index from the large list is handed back, so the small picture has to land at the
    // same index in its own list. The cast of -1 gives 0xFFFFFFFF, opaque white. Elements 1 to 3
    // of overlays remain as the caller set them.
    overlays[0] = AddImage(true, AFGetSharedImage(kFolderOverlayLarge), static_cast<Gdiplus::ARGB>(-1), 1, 0, 0, false, 6);
    AddImage(false, AFGetSharedImage(kFolderOverlaySmall), static_cast<Gdiplus::ARGB>(-1), 1, 0, 0, false, 6);
    *inLarge = *inSmall = true;
    return true;
}

void CHListView::OnControlInitialised() { GetListCtrl().InsertColumn(0, GetString(kNameHeading), LVCFMT_LEFT, 250); }

void CHListView::RegisterViewState(UINT stateId)
{
    CItemListView::RegisterViewState(stateId);
    if (m_chunkClients && m_constructor && m_constructor->IsFlatViewAvailable())
        m_chunkClients->AddCommandClient(2, ID_HLIST_FLAT_MODE, this);
}

CListViewItem* CHListView::FindItemById(const GUID* id) { return CItemListView::FindItemById(id); }

void CHListView::OnSize(UINT nType, int cx, int cy) { OnSizeColumns(nType, cx, cy); }

void CHListView::OnSizeColumns(UINT type, int cx, int cy)
{
    CItemListView::OnSize(type, cx, cy);
    // The column leaves 20 pixels free but is never set below 100: a width of 300 gives 280, while
    // 120 and 119 both give 100. The two rules meet at 120, so the column doesn't jump there.
    GetListCtrl().SetColumnWidth(0, cx >= 120 ? cx - 20 : 100);
}

// Frame commands and the frame menu.

void CHListView::ToggleFlatMode()
{
    flatMode = !flatMode;
    // The list must be empty before ShowFolder runs. When flat mode goes off, IsShowing would
    // otherwise find the folder unchanged and keep the flat entries. Nothing is recorded, as the
    // folder stays the same.
    Reset();
    ShowFolder(false, m_currentFolder.Get(), false, nullptr);
}

void CHListView::StepTo(int direction)
{
    if (!m_constructor) return;
    if (CHierarchyNode* node = m_constructor->GetStepTarget(direction, m_currentFolder.Get())) ShowNode(node, 0, 0);
}

// Gives the state of a frame command both to the frame menu and to the command update of flat
// mode. The two tree commands are answered by the tree, and are disabled in flat mode or when
// there is no tree.
void CHListView::UpdateFrameCommand(UINT id, CCmdUI* pCmdUI)
{
    INodeConstructor* constructor = m_constructor.Get();
    CTreeFrame* treeFrame = nullptr;
    if (constructor) constructor->GetFrames(&treeFrame, nullptr);
    CHTreeView* tree = treeFrame ? treeFrame->GetView() : nullptr;
    switch (id) {
    case ID_HLIST_SELECT_ROOT:
    case ID_HLIST_GO_UP:
        if (flatMode || !tree) {
            pCmdUI->Enable(FALSE);
        } else if (id == ID_HLIST_SELECT_ROOT) {
            tree->UpdateSelectRoot(pCmdUI);
        } else {
            tree->UpdateGoUp(pCmdUI);
        }
        break;
    case ID_VIEW_ICON_REPORT: UpdateIconReport(pCmdUI); break;
    case ID_HLIST_STEP_BACK:
    case ID_HLIST_STEP_FORWARD:
        pCmdUI->Enable(constructor && constructor->CanStep(id == ID_HLIST_STEP_BACK ? 0 : 1, m_currentFolder.Get()));
        break;
    case ID_HLIST_FLAT_MODE:
        pCmdUI->Enable(constructor && constructor->IsFlatViewAvailable());
        pCmdUI->SetCheck(flatMode ? 1 : 0);
        break;
    case ID_HLIST_COMMAND_A:
        pCmdUI->Enable(constructor && constructor->IsCommandAEnabled());
        pCmdUI->SetCheck(constructor && constructor->IsCommandAChecked() ? 1 : 0);
        break;
    case ID_HLIST_COMMAND_B:
        pCmdUI->Enable(constructor && constructor->IsCommandBEnabled());
        // Checked while connected, because running the command then disconnects instead of calling
        // the constructor.
        pCmdUI->SetCheck(m_connection ? 1 : 0);
        break;
    case ID_HLIST_DISCONNECT: pCmdUI->Enable(m_connection != nullptr); break;
    case ID_HLIST_HISTORY_BACK:
    case ID_HLIST_HISTORY_FORWARD: {
        CHLVHistory* history = AFIsOptionEnabled(5) ? GetHistory() : nullptr;
        if (!ApplyFeatureToCmdUI(history != nullptr, pCmdUI)) break;
        if (id == ID_HLIST_HISTORY_BACK)
            history->UpdateBack(pCmdUI);
        else
            history->UpdateForward(pCmdUI);
        break;
    }
    default: break;
    }
}

void CHListView::RunFrameCommand(UINT id)
{
    INodeConstructor* constructor = m_constructor.Get();
    switch (id) {
    case ID_HLIST_SELECT_ROOT:
    case ID_HLIST_GO_UP: {
        // Through the list frame, when this view is its view.
        CListFrame* listFrame = nullptr;
        if (constructor) constructor->GetFrames(nullptr, &listFrame);
        // A frame that holds another view is passed over, so the command can't act on a list other
        // than this one.
        if (listFrame && listFrame->GetView() == this) listFrame->RunTreeCommand(id);
        break;
    }
    case ID_VIEW_ICON_REPORT: ToggleIconReport(); break;
    case ID_HLIST_STEP_BACK: StepTo(0); break;
    case ID_HLIST_STEP_FORWARD: StepTo(1); break;
    case ID_HLIST_FLAT_MODE: ToggleFlatMode(); break;
    case ID_HLIST_COMMAND_A:
        if (constructor) constructor->ExecuteCommandA();
        break;
    case ID_HLIST_COMMAND_B:
        if (m_connection)
            Disconnect();
        else if (constructor)
            constructor->ExecuteCommandB();
        break;
    case ID_HLIST_DISCONNECT: Disconnect(); break;
    case ID_HLIST_HISTORY_BACK:
    case ID_HLIST_HISTORY_FORWARD:
        if (AFIsOptionEnabled(5) && GetHistory()) {
            if (id == ID_HLIST_HISTORY_BACK)
                m_history->Back();
            else
                m_history->Forward();
        }
        break;
    default: break;
    }
}

void CHListView::BuildFrameMenu(CMenu* menu)
{
    for (UINT id : kFrameMenuCommands) {
        // This object only gathers the state that UpdateFrameCommand reports. A disabled command
        // is then left out of the menu instead of being greyed.
        CCmdUIEx ui(id);
        UpdateFrameCommand(id, &ui);
        if (!ui.m_enabled) continue;
        menu->AppendMenu(MF_STRING | (ui.m_checked ? MF_CHECKED : 0), id, GetString(id));
    }
    // The constructor's items are numbered from ID_HLIST_CONSTRUCTOR_FIRST; ExecuteMenuCommand
    // subtracts that base again.
    if (m_constructor) m_constructor->AppendMenuItems(ID_HLIST_CONSTRUCTOR_FIRST, menu);
    BuildLanguageMenu(menu);
}

void CHListView::ExecuteMenuCommand(UINT id)
{
    // Language ids are tested first, so one at or above ID_HLIST_CONSTRUCTOR_FIRST isn't taken for
    // a constructor item. Those items are run by offset: the first id plus 2 runs item 2.
    if (IsLanguageCommand(id)) {
        ExecuteLanguageCommand(id);
        return;
    }
    if (id >= ID_HLIST_CONSTRUCTOR_FIRST) {
        if (m_constructor) m_constructor->ExecuteMenuItem(id - ID_HLIST_CONSTRUCTOR_FIRST);
        return;
    }
    RunFrameCommand(id);
}

void CHListView::OnContextMenuEmpty(CWnd* window, int x, int y)
{
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    BuildFrameMenu(&menu);
    UINT chosen = 0;
    // TPM_RETURNCMD makes the chosen id the result, with 0 when the menu is dismissed, and
    // TPM_NONOTIFY keeps messages from the owner window, so the command has to be run here. x and
    // y are screen coordinates. A menu without items is not opened.
    if (menu.GetMenuItemCount() > 0)
        chosen = static_cast<UINT>(::TrackPopupMenu(menu.GetSafeHmenu(), TPM_NONOTIFY | TPM_RETURNCMD, x, y, 0,
                                                    window ? window->GetSafeHwnd() : m_hWnd, nullptr));
    menu.DestroyMenu();
    if (chosen) ExecuteMenuCommand(chosen);
}

void CHListView::OnFrameCommand(UINT id) { RunFrameCommand(id); }

void CHListView::OnUpdateFrameCommand(CCmdUI* pCmdUI) { UpdateFrameCommand(pCmdUI->m_nID, pCmdUI); }
