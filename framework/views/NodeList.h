// NodeList: a vector of counted node pointers. Entries gain a reference when they are copied in
// and lose it when they are erased or the list goes.
#pragma once

#include "framework/views/NodeRef.h"

#include <cstddef>
#include <vector>

class NodeList {
public:
    using iterator = std::vector<NodeRef>::iterator;
    using const_iterator = std::vector<NodeRef>::const_iterator;

    void push_back(CHierarchyNode* node) { m_entries.emplace_back(node); }
    void push_back(const NodeRef& node) { m_entries.push_back(node); }
    void reserve(size_t count) { m_entries.reserve(count); }
    void clear() { m_entries.clear(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    CHierarchyNode* operator[](size_t index) const { return m_entries[index].Get(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator erase(iterator at) { return m_entries.erase(at); }

    // The first entry equal to the node, or end().
    iterator Find(const CHierarchyNode* node);
    // Removes every entry equal to the node; answers how many went.
    size_t RemoveAll(const CHierarchyNode* node);
    // Calls the function for every entry with the user value.
    void ForEach(void (*function)(CHierarchyNode* node, void* user), void* user) const;

private:
    std::vector<NodeRef> m_entries;
};
