// CHLVHistory: the back and forward history of a hierarchy list view.
#pragma once

#include "framework/views/NodeRef.h"

#include <cstdint>
#include <vector>

class CCmdUI;
class CHListView;

struct HistoryEntry {
    uint32_t kind = 1;
    NodeRef selectedNode;  // selected in the list when recorded
    NodeRef shownFolder;   // on display when recorded
    NodeRef targetFolder;  // navigated to
    bool select = false;
    NodeRef selectNode;
};

class CHLVHistory {
public:
    explicit CHLVHistory(CHListView* view) : m_view(view) {}
    virtual ~CHLVHistory() = default;

    // A navigation to the node: a new entry (and no way forward) unless record is false or a
    // step of the history itself is running.
    virtual void Record(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    virtual void RecordSelection(bool record, CHierarchyNode* node);
    virtual void Back();
    virtual void UpdateBack(CCmdUI* pCmdUI);
    virtual void Forward();
    virtual void UpdateForward(CCmdUI* pCmdUI);

    const std::vector<HistoryEntry>& GetBackStack() const { return m_back; }
    const std::vector<HistoryEntry>& GetForwardStack() const { return m_forward; }

private:
    // Moves the last entry of one stack to the other and shows the folder it was recorded on.
    void Step(std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to);

    CHListView* m_view;
    std::vector<HistoryEntry> m_back;
    std::vector<HistoryEntry> m_forward;
    bool navigating = false;
};
