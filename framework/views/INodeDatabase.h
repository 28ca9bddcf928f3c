// INodeDatabase: the database behind the database-bound node constructor and its items. The
// views call these three operations only.
#pragma once

class CHierarchyNode;

struct INodeDatabase {
    virtual void ListItemSelected(CHierarchyNode* node) = 0;
    virtual void TreeItemSelected(CHierarchyNode* node) = 0;
    // False: the node gets no list item.
    virtual bool AcceptsListItem(CHierarchyNode* node) = 0;

protected:
    ~INodeDatabase() = default;
};
