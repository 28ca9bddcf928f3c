/*
 * Implements a tree node that fetches its children once, on first need, and hands its other work
 * to the data object it owns. Child access runs through LoadChildren, element access through
 * GetElements, which either asks the data each time or answers from a cache. Creating a child
 * tells the hierarchy's observers, and deleting a node takes it out of its parent's lists.
 */
#include "framework/views/CHierarchyNode.h"

#include "framework/views/CHierarchy.h"
#include "framework/views/INodeData.h"

CHierarchyNode::CHierarchyNode(INodeData* nodeData, CHierarchy* owner, CHierarchyNode* parentNode)
    : data(nodeData), hierarchy(owner), parent(parentNode)
{
}

CHierarchyNode::~CHierarchyNode()
{
    // The lists drop their references while this node's data still exists. The catch is needed
    // because an exception that leaves a destructor ends the program.
    children.clear();
    elements.clear();
    if (data) {
        try {
            data->Release();
        } catch (...) {
        }
    }
}

unsigned long CHierarchyNode::AddRef() { return ++m_count; }

unsigned long CHierarchyNode::Release()
{
    unsigned long left = --m_count;
    if (left == 0) delete this;
    return left;
}

void CHierarchyNode::LoadChildren()
{
    if (childrenLoaded) return;
    // Set first: a load is never repeated, even when the data source asks the node again.
    childrenLoaded = 1;
    if (data) data->LoadChildren(this, hierarchy ? hierarchy->GetContext() : nullptr);
}

unsigned CHierarchyNode::GetChildCount()
{
    LoadChildren();
    return static_cast<unsigned>(children.size());
}

CHierarchyNode* CHierarchyNode::FirstChild()
{
    LoadChildren();
    return children.empty() ? nullptr : children[0];
}

NodeList::iterator CHierarchyNode::ChildrenBegin()
{
    LoadChildren();
    return children.begin();
}

NodeList::iterator CHierarchyNode::ChildrenEnd()
{
    LoadChildren();
    return children.end();
}

bool CHierarchyNode::HasChildren()
{
    // Before loading, the data answers, so asking does not cost a load. Afterwards the list
    // decides, so the answer turns false once the last child is deleted.
    if (childrenLoaded) return !children.empty();
    return data && data->HasChildren();
}

bool CHierarchyNode::GetElements(NodeList* out)
{
    if (!data) return false;
    if (!cacheElements) return data->LoadElements(this, out);
    if (!elementsLoaded) {
        elements.clear();
        // The result is kept with the list, so a refusal is remembered too and the data is not
        // asked again.
        elementsResult = data->LoadElements(this, &elements) ? 1 : 0;
        elementsLoaded = 1;
    }
    if (elementsResult) {
        // Elements are appended and earlier entries stay, which CollectAllElements relies on. With
        // 3 entries in the list and 5 cached, room for 8 is reserved.
        out->reserve(out->size() + elements.size());
        for (const NodeRef& element : elements) out->push_back(element);
    }
    return elementsResult != 0;
}

void CHierarchyNode::CollectAllElements(NodeList* out)
{
    GetElements(out);
    LoadChildren();
    // A copy keeps the children alive should the data source change the list meanwhile.
    NodeList nodes = children;
    for (const NodeRef& child : nodes) child->CollectAllElements(out);
}

CHierarchyNode* CHierarchyNode::FindFirstElement()
{
    NodeList found;
    GetElements(&found);
    // The cache or the data source keeps the node alive after the temporary list goes.
    if (!found.empty()) return found[0];
    LoadChildren();
    NodeList nodes = children;
    for (const NodeRef& child : nodes)
        if (CHierarchyNode* element = child->FindFirstElement()) return element;
    return nullptr;
}

unsigned CHierarchyNode::GetElementCount()
{
    NodeList found;
    if (!GetElements(&found)) return 0;
    return static_cast<unsigned>(found.size());
}

void CHierarchyNode::NotifyAdded(CHierarchyNode* node)
{
    if (!hierarchy) return;
    // A copy: an observer may register or unregister while it is told.
    std::vector<hierarchy::IHierarchyObserver*> observers = *hierarchy->GetObservers();
    for (hierarchy::IHierarchyObserver* observer : observers) observer->OnNodeAdded(node);
}

CHierarchyNode* CHierarchyNode::CreateChild(void* childData, bool flag, uint32_t kind, uint32_t reserved)
{
    if (!data) return nullptr;
    CHierarchyNode* node = data->CreateChild(this, childData, flag, kind, reserved);
    if (node) NotifyAdded(node);
    return node;
}

CHierarchyNode* CHierarchyNode::CreateNamedChild(const char* name, int flags)
{
    if (!data) return nullptr;
    CHierarchyNode* node = data->CreateNamedChild(this, name, flags);
    if (node) NotifyAdded(node);
    return node;
}

bool CHierarchyNode::Delete(bool flag)
{
    // The data source decides first, and a refusal leaves the lists as they are. A root passes
    // null as the parent's data.
    if (!data || !data->Delete(flag, parent ? parent->GetData() : nullptr)) return false;
    if (parent) {
        // The parent's lists may hold the last references: keep the node until this returns.
        NodeRef self(this);
        parent->children.RemoveAll(this);
        // Only a cached list can still name the node; without the cache, the next GetElements asks
        // the data again.
        if (parent->cacheElements) parent->elements.RemoveAll(this);
    }
    return true;
}

uint32_t CHierarchyNode::GetToolbarId()
{
    // If this node and its parent answer 0 and the grandparent answers 7, the result is 7.
    for (CHierarchyNode* node = this; node; node = node->parent) {
        uint32_t id = node->data ? node->data->GetToolbarId() : 0;
        if (id != 0) return id;
    }
    return 0;
}

bool CHierarchyNode::GetToolbarFlag() { return data && data->GetToolbarFlag(); }
