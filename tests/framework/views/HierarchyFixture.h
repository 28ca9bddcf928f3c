// A hierarchy viewer over the test data source, placed over two placeholder controls of a host
// window, with a node constructor and a node database whose answers the test sets.
#pragma once

#include "TestHierarchy.h"
#include "TestViews.h"
#include "ViewTestSupport.h"

#include "framework/views/CAFDlgHierarchyViewer.h"
#include "framework/views/CDBListNodeConstructor.h"
#include "framework/views/CHListView.h"
#include "framework/views/CHTreeView.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"
#include "framework/views/INodeDatabase.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace viewtest {

class TestDatabase : public INodeDatabase {
public:
    void ListItemSelected(CHierarchyNode* node) override { calls.push_back("list " + Name(node)); }
    void TreeItemSelected(CHierarchyNode* node) override { calls.push_back("tree " + Name(node)); }
    bool AcceptsListItem(CHierarchyNode* node) override { return !refused.count(Name(node)); }
    static std::string Name(CHierarchyNode* node) { return node && node->GetData() ? node->GetData()->GetName() : "-"; }

    std::vector<std::string> calls;
    std::set<std::string> refused;
};

// An extra list entry that is no node.
class CExtraItem : public CListViewItem {
public:
    bool GetText(char** text, char* buffer) override;
    bool GetImageIndex(int*, CItemListView*) override { return false; }
};

class CTestConstructor : public CDBListNodeConstructor {
public:
    CTestConstructor(INodeDatabase* database, bool flag) : CDBListNodeConstructor(database, flag) {}
    void AddItemsBefore(CHierarchyNode*, ItolmVector<CListViewItem*>* items) override;
    bool CanStep(int direction, CHierarchyNode*) override { return direction == 1 && stepTarget != nullptr; }
    CHierarchyNode* GetStepTarget(int direction, CHierarchyNode*) override { return direction == 1 ? stepTarget : nullptr; }
    bool IsFlatViewAvailable() override { return flatView; }
    bool IsMultilingual() override { return multilingual; }
    bool CanAddLanguage() override { return multilingual; }
    WORD GetDisplayLanguage() override { return display; }
    void SetDisplayLanguage(WORD language) override { display = language; }
    void AppendMenuItems(UINT firstId, CMenu* menu) override;
    void ExecuteMenuItem(UINT index) override { executed.push_back(index); }
    bool IsCommandBEnabled() override { return true; }
    void ExecuteCommandB() override { ++commandB; }

    int extraBefore = 0;
    CHierarchyNode* stepTarget = nullptr;
    bool flatView = false;
    bool multilingual = false;
    WORD display = 0;
    std::vector<std::string> menuItems;
    std::vector<UINT> executed;
    int commandB = 0;
};

class HierarchyTest : public ViewTest {
protected:
    // Root: folders A (A1 with element a1x, A2) and B, elements r1, r2, r3; A has element ax.
    void SetUp() override;
    void TearDown() override;
    // The viewer placed over the host's placeholders, starting at the path (or the root and its
    // first children down to the depth).
    void MakeViewer(UINT depth = 0, const char* startPath = "", bool toolbar = false);
    CHTreeView* Tree() const { return viewer->GetTreeFrame()->GetView(); }
    CHListView* List() const { return viewer->GetListFrame()->GetView(); }
    // The texts of the list's entries in order.
    std::vector<std::string> ListTexts() const;
    std::string TreeText(HTREEITEM entry) const;
    // The texts of the tree's entries, depth first, with one blank per level.
    std::vector<std::string> TreeTexts() const;
    CHierarchyNode* Node(TestData* data) { return data->Node(); }
    std::string SelectedText() const;

    TestSource source;
    TestData *a, *a1, *a2, *b, *a1x, *ax, *r1, *r2, *r3;
    TestDatabase database;
    CTestConstructor* constructor = nullptr;
    CTestHost host;
    std::unique_ptr<CAFDlgHierarchyViewer> viewer;
};

}  // namespace viewtest
