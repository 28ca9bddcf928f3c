// CHierarchy: a node hierarchy as the data source hands it to the views: its root node, its
// context and the observers that are told about new and moved nodes.
#pragma once

#include "framework/views/NodeRef.h"
#include "mfc/StringT.h"

#include <vector>

class CHierarchyNode;
struct IHierarchyContext;

namespace hierarchy {

struct IHierarchyObserver {
    virtual void OnNodeAdded(CHierarchyNode* node) = 0;
    virtual void OnNodeMoved(CHierarchyNode* node, CHierarchyNode* oldParent, CHierarchyNode* newParent) = 0;

protected:
    ~IHierarchyObserver() = default;
};

}  // namespace hierarchy

class CHierarchy {
public:
    // Created with no reference; the context stays the data source's.
    explicit CHierarchy(IHierarchyContext* context);
    CHierarchy(const CHierarchy&) = delete;
    CHierarchy& operator=(const CHierarchy&) = delete;

    virtual ~CHierarchy();
    virtual unsigned long AddRef();
    virtual unsigned long Release();
    virtual void Unused4() {}
    virtual void AddObserver(hierarchy::IHierarchyObserver* observer);
    virtual void RemoveObserver(hierarchy::IHierarchyObserver* observer);

    // The hierarchy holds a reference to its root.
    void SetRoot(CHierarchyNode* root) { m_root.Set(root); }
    CHierarchyNode* GetRoot() const { return m_root.Get(); }
    IHierarchyContext* GetContext() const { return m_context; }
    const std::vector<hierarchy::IHierarchyObserver*>* GetObservers() const { return &m_observers; }

    // The node with the path, found by the root's data; null when none.
    CHierarchyNode* FindByPath(const CString& path);
    // The context's language names (nothing without a context).
    void GetLanguageNames(std::vector<CString>* names);

private:
    std::vector<hierarchy::IHierarchyObserver*> m_observers;
    IHierarchyContext* m_context;
    NodeRef m_root;
    unsigned long m_count = 0;
};
