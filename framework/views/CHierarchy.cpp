/*
 * Keeps a node tree's root, its context and the observers registered for changes, and passes path
 * and language requests on to the root's data or the context. The count starts at zero, so the
 * first AddRef takes hold and the Release that brings it back to zero deletes the object.
 */
#include "framework/views/CHierarchy.h"

#include "framework/views/CHierarchyNode.h"
#include "framework/views/IHierarchyContext.h"
#include "framework/views/INodeData.h"

#include <algorithm>

CHierarchy::CHierarchy(IHierarchyContext* context) : m_context(context) {}

CHierarchy::~CHierarchy() = default;

unsigned long CHierarchy::AddRef() { return ++m_count; }

unsigned long CHierarchy::Release()
{
    unsigned long left = --m_count;
    if (left == 0) delete this;
    return left;
}

void CHierarchy::AddObserver(hierarchy::IHierarchyObserver* observer)
{
    // Null and repeated registrations are ignored, so an observer is told once per event.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CHierarchy::RemoveObserver(hierarchy::IHierarchyObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

CHierarchyNode* CHierarchy::FindByPath(const CString& path)
{
    CHierarchyNode* root = m_root.Get();
    if (!root || !root->GetData()) return nullptr;
    return root->GetData()->FindByPath(root, path);
}

void CHierarchy::GetLanguageNames(std::vector<CString>* names)
{
    if (m_context) m_context->GetLanguageNames(this, names);
}
