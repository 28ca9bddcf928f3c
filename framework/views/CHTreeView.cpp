/*
 * Shows the folders of a hierarchy, and if asked their elements, in a tree control, with items
 * made by the node constructor. SetHierarchy empties the tree and fills it from a given depth;
 * deeper folders whose children are not loaded yet get their entries when they are expanded or
 * selected. Later changes come in through OnNodeAdded, OnNodeMoved and RefreshNode, which find
 * entries by their node and do nothing when an entry they start from is missing. Display language
 * calls go to the constructor, the language lists to the hierarchy's context.
 */
#include "framework/views/CHTreeView.h"

#include "framework/views/CHierarchy.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/CTreeViewItem.h"
#include "framework/views/IHierarchyContext.h"
#include "framework/views/INodeData.h"
#include "mfc/Afx.h"

#include <set>

namespace {

// TVS_LINESATROOT is what gives top entries their expand buttons, and TVS_SHOWSELALWAYS keeps the
// selection visible when the focus moves to another window.
constexpr UINT kTreeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

}  // namespace

IMPLEMENT_DYNAMIC(CHTreeView, CItemTreeView)

BEGIN_MESSAGE_MAP(CHTreeView, CItemTreeView)
END_MESSAGE_MAP()

CHTreeView::CHTreeView(bool hiddenNodes, bool elements, UINT levels)
    : CItemTreeView(kTreeStyle, kTreeStyle, 0, 0, SIZE{20, 20}, ILC_COLOR32, false),
      showsHiddenNodes(hiddenNodes),
      showsElements(elements),
      depth(levels)
{
}

bool CHTreeView::ShowsHiddenNodes() { return showsHiddenNodes; }

// Tells a selection handler whether to record the step: a selection made by the user counts as
// recorded, one made by SelectNode carries that call's record argument.
bool CHTreeView::GetSelectRecordFlag() { return selectingFromCode ? recordFlag : true; }

CHierarchyNode* CHTreeView::GetNodeOf(HTREEITEM entry) const
{
    CTreeViewItem* item = GetItemOf(entry);
    return item ? item->GetNode() : nullptr;
}

CHierarchyNode* CHTreeView::GetSelectedNode() const { return m_hWnd ? GetNodeOf(GetTreeCtrl().GetSelectedItem()) : nullptr; }

// Compares node pointers, so a different object for the same data is not found. Null is also the
// answer before the window exists.
HTREEITEM CHTreeView::FindNodeEntry(const CHierarchyNode* node) const
{
    if (!node || !m_hWnd) return nullptr;
    return FindEntry([this, node](HTREEITEM entry) { return GetNodeOf(entry) == node; });
}

bool CHTreeView::IsLeftOut(CHierarchyNode* node) { return !node || (node->IsHiddenInViews() && !ShowsHiddenNodes()); }

// Filling.

void CHTreeView::SetHierarchy(CHierarchy* hierarchy, INodeConstructor* constructor, UINT levels)
{
    // The old entries go while the old hierarchy and constructor are still held.
    DeleteAll();
    m_hierarchy.Set(hierarchy);
    m_constructor.Set(constructor);
    depth = levels;
    if (m_hierarchy && m_constructor && m_hierarchy->GetRoot()) FillLevels(m_hierarchy->GetRoot(), 0, depth);
}

// Walks down from the root without making entries until the wanted level, whose nodes become the
// top entries. With levels 0 the root itself is the single top entry; with 1 its children are,
// followed by the root's own elements if elements are shown.
void CHTreeView::FillLevels(CHierarchyNode* node, UINT level, UINT levels)
{
    if (level >= levels) {
        HTREEITEM entry = InsertNodeItem(node, TVI_ROOT, true, false, true);
        if (entry && ExpandOnFill(entry, level, levels)) GetTreeCtrl().Expand(entry, TVE_EXPAND);
        return;
    }
    // The loop runs over a copy, so a change to the node's child list during the inserts does not
    // upset it.
    NodeList children;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) children.push_back(*it);
    for (const NodeRef& child : children) FillLevels(child.Get(), level + 1, levels);
    if (showsElements && level + 1 == levels) {
        NodeList elements;
        node->GetElements(&elements);
        for (const NodeRef& element : elements) InsertElementItem(element.Get(), TVI_ROOT, true);
    }
}

HTREEITEM CHTreeView::InsertNodeItem(CHierarchyNode* node, HTREEITEM parent, bool withChildren, bool grandchildren,
                                     bool append)
{
    if (IsLeftOut(node) || !m_constructor) return nullptr;
    CTreeViewItem* item = nullptr;
    // A constructor that throws or returns null costs this one entry and what lies below it; the
    // rest of the fill goes on.
    try {
        item = m_constructor->CreateFolderTreeItem(node);
    } catch (...) {
        item = nullptr;
    }
    if (!item) return nullptr;
    HTREEITEM after = append ? TVI_LAST : FindInsertPosition(parent, node);
    HTREEITEM entry = InsertItem(item, parent, node->HasChildren(), after);
    if (!entry) return nullptr;
    // With grandchildren set, both flags stay true all the way down and the whole branch is
    // inserted. With only withChildren, one level is made, and below it just the folders whose
    // children are already loaded.
    if (withChildren)
        InsertChildren(node, entry, grandchildren, grandchildren);
    else if (node->AreChildrenLoaded())
        InsertChildren(node, entry, false, false);
    return entry;
}

// Returns how many direct entries were made, not counting nodes left out or refused. LoadOnDemand
// relies on 0 meaning that nothing is there to show.
int CHTreeView::InsertChildren(CHierarchyNode* node, HTREEITEM entry, bool withChildren, bool grandchildren)
{
    int made = 0;
    NodeList children;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) children.push_back(*it);
    for (const NodeRef& child : children)
        if (InsertNodeItem(child.Get(), entry, withChildren, grandchildren, true)) ++made;
    if (showsElements) {
        NodeList elements;
        node->GetElements(&elements);
        for (const NodeRef& element : elements)
            if (InsertElementItem(element.Get(), entry, true)) ++made;
    }
    return made;
}

HTREEITEM CHTreeView::InsertElementItem(CHierarchyNode* element, HTREEITEM parent, bool append)
{
    if (IsLeftOut(element) || !m_constructor) return nullptr;
    CTreeViewItem* item = nullptr;
    try {
        item = m_constructor->CreateElementTreeItem(element);
    } catch (...) {
        item = nullptr;
    }
    if (!item) return nullptr;
    return InsertItem(item, parent, false, append ? TVI_LAST : FindInsertPosition(parent, element));
}

// Finds the entry to insert after, so that entries follow the order of the parent's children even
// if some have no entry. For children A, B, C, D with entries A and D, placing C collects A and B;
// the walk passes A, stops at D and returns A.
HTREEITEM CHTreeView::FindInsertPosition(HTREEITEM parentEntry, CHierarchyNode* node)
{
    CHierarchyNode* parent = node ? node->GetParent() : nullptr;
    if (!parent) return TVI_LAST;
    std::set<const CHierarchyNode*> before;
    bool last = false;
    for (auto it = parent->ChildrenBegin(); it != parent->ChildrenEnd(); ++it) {
        if (it->Get() == node) {
            last = std::next(it) == parent->ChildrenEnd();
            break;
        }
        before.insert(it->Get());
    }
    if (before.empty()) return TVI_FIRST;
    if (last) return TVI_LAST;
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM candidate = TVI_FIRST;
    HTREEITEM entry = parentEntry == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(parentEntry);
    for (; entry; entry = tree.GetNextSiblingItem(entry)) {
        if (!before.count(GetNodeOf(entry))) return candidate;
        candidate = entry;
    }
    return TVI_LAST;
}

void CHTreeView::InsertUnderParent(CHierarchyNode* node, bool withChildren, bool grandchildren)
{
    CHierarchyNode* parent = node ? node->GetParent() : nullptr;
    HTREEITEM parentEntry = FindNodeEntry(parent);
    if (!parentEntry) return;
    InsertNodeItem(node, parentEntry, withChildren, grandchildren, true);
}

bool CHTreeView::EnsureNodeItem(CHierarchyNode* node)
{
    if (!node) return false;
    // The recursion climbs to the nearest ancestor with an entry and inserts downwards on the way
    // back. It fails when no ancestor has one or when a node on the path is left out.
    if (FindNodeEntry(node)) return true;
    if (!node->GetParent() || !EnsureNodeItem(node->GetParent())) return false;
    // Looked up again because inserting the parent also inserts its children, perhaps this node
    // among them; a second insert would duplicate it.
    if (!FindNodeEntry(node)) InsertUnderParent(node, true, false);
    return FindNodeEntry(node) != nullptr;
}

// Loading on demand.

void CHTreeView::LoadOnDemand(TVITEM* record)
{
    if (!record || !record->hItem) return;
    CTreeViewItem* item = GetItemOf(record->hItem);
    if (!item || !item->GetNode()) return;
    CTreeCtrl& tree = GetTreeCtrl();
    TVITEM current = {};
    current.mask = TVIF_CHILDREN | TVIF_HANDLE;
    current.hItem = record->hItem;
    // Fills only an entry that has an expand button but nothing below it, so repeated expanding or
    // selecting does not add the children twice.
    if (!tree.GetItem(&current) || current.cChildren != 1 || tree.GetChildItem(record->hItem)) return;
    if (InsertChildren(item->GetNode(), record->hItem, false, false) == 0) {
        // Nothing below after all: the expand button goes.
        current.cChildren = 0;
        tree.SetItem(&current);
    }
}

void CHTreeView::OnItemExpanding(TVITEM* record, UINT) { LoadOnDemand(record); }

void CHTreeView::OnItemSelected(TVITEM* record, bool selected)
{
    if (selected) LoadOnDemand(record);
    CItemTreeView::OnItemSelected(record, selected);
}

// Selection.

bool CHTreeView::SelectNode(bool record, CHierarchyNode* node, bool searchParents, CHierarchyNode*)
{
    if (!m_hWnd) return false;
    // SelectItem sends its notifications before it returns, so both fields must be set by then for
    // GetSelectRecordFlag to answer correctly, and are reset afterwards for the user's own
    // selections.
    selectingFromCode = true;
    recordFlag = record;
    bool selected = false;
    // With searchParents the nearest ancestor that has an entry is selected instead of a node
    // without one; otherwise only the node itself is tried.
    for (CHierarchyNode* n = node; n; n = searchParents ? n->GetParent() : nullptr) {
        if (HTREEITEM entry = FindNodeEntry(n)) {
            selected = GetTreeCtrl().SelectItem(entry) != FALSE;
            break;
        }
    }
    selectingFromCode = false;
    recordFlag = false;
    return selected;
}

void CHTreeView::SelectRoot()
{
    if (m_hierarchy) SelectNode(true, m_hierarchy->GetRoot(), false, nullptr);
}

void CHTreeView::UpdateSelectRoot(CCmdUI* pCmdUI)
{
    // With nothing selected the command is enabled as long as there is a root, since null differs
    // from it.
    pCmdUI->Enable(m_hierarchy && GetSelectedNode() != m_hierarchy->GetRoot());
}

void CHTreeView::GoUp()
{
    CHierarchyNode* node = GetSelectedNode();
    if (node && node->GetParent()) SelectNode(true, node->GetParent(), false, nullptr);
}

void CHTreeView::UpdateGoUp(CCmdUI* pCmdUI)
{
    CHierarchyNode* node = GetSelectedNode();
    pCmdUI->Enable(node && node->GetParent());
}

// Changes of the hierarchy.

void CHTreeView::RefreshNode(CHierarchyNode* node)
{
    HTREEITEM entry = FindNodeEntry(node);
    if (!entry) return;
    CTreeCtrl& tree = GetTreeCtrl();
    while (HTREEITEM child = tree.GetChildItem(entry)) tree.DeleteItem(child);
    // Rebuilds one level, and deeper only where children are already loaded.
    InsertChildren(node, entry, false, false);
}

bool CHTreeView::ExpandOnFill(HTREEITEM, UINT, UINT) { return true; }

void CHTreeView::OnDropHighlight(HTREEITEM) {}

void CHTreeView::SetDropHighlight(HTREEITEM entry, bool notify)
{
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM old = tree.GetDropHilightItem();
    if (entry == old) return;
    // The old entry is reported before the highlight moves and the new one after. The old one may
    // be null, so an override of OnDropHighlight must accept null.
    if (notify) OnDropHighlight(old);
    tree.SelectDropTarget(entry);
    if (notify && entry) OnDropHighlight(entry);
}

void CHTreeView::OnNodeAdded(CHierarchyNode* node)
{
    if (!node || !node->GetData() || node->GetData()->IsElement()) return;
    InsertUnderParent(node, true, true);
}

// Call this once the node already has its new parent: InsertUnderParent asks the node for its
// parent and does not use newParent. If the new parent has no entry, the node's entry just
// disappears.
void CHTreeView::OnNodeMoved(CHierarchyNode* node, CHierarchyNode* oldParent, CHierarchyNode* newParent)
{
    if (!node || !oldParent || !newParent || !node->GetData() || node->GetData()->IsElement()) return;
    HTREEITEM entry = FindNodeEntry(node);
    if (!entry || !FindNodeEntry(oldParent)) return;
    GetTreeCtrl().DeleteItem(entry);
    if (FindNodeEntry(newParent)) InsertUnderParent(node, true, true);
}

// Languages.

bool CHTreeView::IsMultilingual() { return m_constructor && m_constructor->IsMultilingual(); }
bool CHTreeView::CanAddLanguage() { return m_constructor && m_constructor->CanAddLanguage(); }
bool CHTreeView::CanRemoveLanguage() { return m_constructor && m_constructor->CanRemoveLanguage(); }
WORD CHTreeView::GetDisplayLanguage() { return m_constructor ? m_constructor->GetDisplayLanguage() : 0; }

void CHTreeView::SetDisplayLanguage(WORD language)
{
    if (!m_constructor) return;
    m_constructor->SetDisplayLanguage(language);
    OnLanguagesChanged();
}

// Without a hierarchy or context both outputs stay untouched, so the caller should set them
// beforehand.
void CHTreeView::GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages)
{
    IHierarchyContext* context = m_hierarchy ? m_hierarchy->GetContext() : nullptr;
    if (context) context->GetLanguages(m_hierarchy.Get(), defaultLanguage, languages);
}

bool CHTreeView::AddLanguageToData(WORD language)
{
    IHierarchyContext* context = m_hierarchy ? m_hierarchy->GetContext() : nullptr;
    return context && context->AddLanguage(m_hierarchy.Get(), language);
}

bool CHTreeView::RemoveLanguageFromData(WORD language)
{
    IHierarchyContext* context = m_hierarchy ? m_hierarchy->GetContext() : nullptr;
    return context && context->RemoveLanguage(m_hierarchy.Get(), language);
}

void CHTreeView::OnLanguagesChanged() { CItemTreeView::OnLanguagesChanged(); }
