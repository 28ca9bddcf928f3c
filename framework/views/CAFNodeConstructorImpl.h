// CAFNodeConstructorImpl: a counted node constructor with the framework's standard items.
#pragma once

#include "framework/views/CAFNodeConstructor.h"

// Release calls the virtual Destroy when the count reaches zero, so a derived class can change how
// the object ends without touching the counting.
class CAFNodeConstructorImpl : public CAFNodeConstructor {
public:
    unsigned long AddRef() override;
    // Returns the references left. The first AddRef takes the count from 0 to 1, and the matching
    // Release brings it back to 0 and ends the object.
    unsigned long Release() override;
    void Destroy() override;
    // Element tree items and folder list items are made here; CDBListNodeConstructor supplies the
    // folder tree items and element list items.
    CTreeViewItem* CreateElementTreeItem(CHierarchyNode* node) override;
    CListViewItem* CreateFolderListItem(CHierarchyNode* node) override;
    void AddItemsBefore(CHierarchyNode* node, ItolmVector<CListViewItem*>* items) override;
    void AddItemsAfter(CHierarchyNode* node, ItolmVector<CListViewItem*>* items) override;
    bool CanStep(int direction, CHierarchyNode* node) override;
    CHierarchyNode* GetStepTarget(int direction, CHierarchyNode* node) override;
    bool IsFlatViewAvailable() override;
    bool ForcesContent() override;
    bool ForcesList() override;
    bool ShowsCommandA() override;
    bool IsCommandAEnabled() override;
    bool IsCommandAChecked() override;
    void ExecuteCommandA() override;
    bool IsCommandBEnabled() override;
    void ExecuteCommandB() override;

protected:
    // Created with no reference.
    unsigned long m_count = 0;
};
