// CHierarchyNode: a node of a hierarchy. The data source creates nodes with their INodeData and
// fills their child lists; the views walk them through the operations here, which are the same
// for every data source. Child nodes are the folders the tree shows; elements are the entries
// the list shows beside the child folders of the folder on display.
#pragma once

#include "framework/views/NodeList.h"
#include "mfc/StringT.h"

#include <cstdint>

class CHierarchy;
struct INodeData;

class CHierarchyNode {
public:
    // The node owns its data (it releases it when it goes). Created with no reference: the first
    // counted pointer that takes it adds one.
    CHierarchyNode(INodeData* data, CHierarchy* hierarchy, CHierarchyNode* parent);
    CHierarchyNode(const CHierarchyNode&) = delete;
    CHierarchyNode& operator=(const CHierarchyNode&) = delete;

    virtual ~CHierarchyNode();
    virtual unsigned long AddRef();
    // Deletes the node when the last reference goes.
    virtual unsigned long Release();

    INodeData* GetData() const { return data; }
    CHierarchyNode* GetParent() const { return parent; }
    CHierarchy* GetHierarchy() const { return hierarchy; }
    bool AreChildrenLoaded() const { return childrenLoaded != 0; }

    // The root is never hidden.
    bool IsHiddenInViews() const { return hidden != 0 && parent != nullptr; }
    void SetHidden(bool hide) { hidden = hide ? 1 : 0; }

    // These load the children first.
    unsigned GetChildCount();
    CHierarchyNode* FirstChild();
    NodeList::iterator ChildrenBegin();
    NodeList::iterator ChildrenEnd();
    // Loaded: whether the list has entries; otherwise the data source answers without loading.
    bool HasChildren();

    // Appends the node's elements to `out`; false when the node has no element list.
    bool GetElements(NodeList* out);
    // The elements of the node and of every node below it, depth first.
    void CollectAllElements(NodeList* out);
    // The node's first element, else the first one found below its children, else null.
    CHierarchyNode* FindFirstElement();
    unsigned GetElementCount();

    // The new node (not counted for the caller) after the hierarchy's observers were told; null
    // when the data source made none.
    CHierarchyNode* CreateChild(void* childData, bool flag, uint32_t kind, uint32_t reserved);
    CHierarchyNode* CreateNamedChild(const char* name, int flags);

    // Deletes the node in the data source and takes it out of its parent's lists; false (and no
    // change) when the data source refuses.
    bool Delete(bool flag);

    // The first non-zero toolbar id of the node and its ancestors.
    uint32_t GetToolbarId();
    bool GetToolbarFlag();

    // The fields the data source fills.
    INodeData* data = nullptr;
    NodeList children;
    NodeList elements;
    CHierarchy* hierarchy = nullptr;
    CHierarchyNode* parent = nullptr;
    uint8_t childrenLoaded = 0;
    // Set by the data source when the elements are to be asked once and kept.
    uint8_t cacheElements = 0;
    uint8_t elementsLoaded = 0;
    uint8_t elementsResult = 0;
    uint8_t hidden = 0;

private:
    void LoadChildren();
    void NotifyAdded(CHierarchyNode* node);

    unsigned long m_count = 0;
};
