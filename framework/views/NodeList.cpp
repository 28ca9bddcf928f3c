/*
 * Finds and removes entries by comparing node addresses; RemoveAll is built on Find.
 */
#include "framework/views/NodeList.h"

#include "framework/views/CHierarchyNode.h"

NodeList::iterator NodeList::Find(const CHierarchyNode* node)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->Get() == node) return it;
    return m_entries.end();
}

size_t NodeList::RemoveAll(const CHierarchyNode* node)
{
    size_t removed = 0;
    // Erasing invalidates the iterator, so each pass searches from the start: removing A from [A,
    // B, A] takes two erasures and answers 2.
    for (auto it = Find(node); it != m_entries.end(); it = Find(node)) {
        m_entries.erase(it);
        ++removed;
    }
    return removed;
}

void NodeList::ForEach(void (*function)(CHierarchyNode* node, void* user), void* user) const
{
    // A copy, so that the function may change the list it was called for.
    std::vector<NodeRef> entries = m_entries;
    for (const NodeRef& entry : entries) function(entry.Get(), user);
}
