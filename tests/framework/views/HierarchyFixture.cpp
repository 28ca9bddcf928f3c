/*
 * Builds the small folder tree and the viewer that the hierarchy tests run on, and reads the views
 * back as plain strings. SetUp makes the data and the host window; a test then calls MakeViewer,
 * which the reading helpers depend on because they go through the viewer. The constructor's
 * answers can still be changed after that, since its methods look at the fields on each call.
 */
#include "HierarchyFixture.h"

#include "mfc/Menu.h"

#include <cstring>
#include <functional>

namespace viewtest {

bool CExtraItem::GetText(char** text, char* buffer)
{
    std::strcpy(buffer, "Extra");
    *text = buffer;
    return true;
}

void CTestConstructor::AddItemsBefore(CHierarchyNode*, ItolmVector<CListViewItem*>* items)
{
    for (int i = 0; i < extraBefore; ++i) items->PushBack(new CExtraItem);
}

void CTestConstructor::AppendMenuItems(UINT firstId, CMenu* menu)
{
    // Ids run on from firstId in the order of the texts: with firstId 100 the second text gets
    // 101.
    for (size_t i = 0; i < menuItems.size(); ++i) menu->AppendMenu(MF_STRING, firstId + static_cast<UINT>(i), menuItems[i].c_str());
}

void HierarchyTest::SetUp()
{
    ViewTest::SetUp();
    TestData* root = source.Root();
    a = source.Folder(root, "A");
    b = source.Folder(root, "B");
    a1 = source.Folder(a, "A1");
    a2 = source.Folder(a, "A2");
    a1x = source.Element(a1, "a1x");
    ax = source.Element(a, "ax");
    r1 = source.Element(root, "r1");
    r2 = source.Element(root, "r2");
    r3 = source.Element(root, "r3");
    ASSERT_TRUE(host.Create(50, 50, 820, 460));
    // For a child window the menu argument is its control id; 501 and 502 are the ids MakeViewer
    // passes to AttachToDialog.
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 250, 400, host.m_hWnd, reinterpret_cast<HMENU>(501), nullptr, nullptr);
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 260, 0, 540, 400, host.m_hWnd, reinterpret_cast<HMENU>(502), nullptr, nullptr);
    App().m_pMainWnd = &host;
}

void HierarchyTest::TearDown()
{
    // The viewer goes first, while the host, the database and the application's main window
    // pointer are still in place.
    viewer.reset();
    App().m_pMainWnd = nullptr;
    ViewTest::TearDown();
}

void HierarchyTest::MakeViewer(UINT depth, const char* startPath, bool toolbar)
{
    constructor = new CTestConstructor(&database, true);
    CAFHierarchyViewerSettings settings;
    settings.root.Set(source.Hierarchy());
    settings.constructor.Set(constructor);
    settings.acceptSymbols3D = true;
    settings.listToolbar = toolbar;
    settings.listIconSize = 32;
    viewer.reset(App().CreateDlgHierarchyViewer(settings, depth));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->AttachToDialog(&host, startPath, 501, 502));
    Pump();
}

std::vector<std::string> HierarchyTest::ListTexts() const
{
    std::vector<std::string> texts;
    CListCtrl& list = List()->GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(static_cast<const char*>(list.GetItemText(i, 0)));
    return texts;
}

std::string HierarchyTest::TreeText(HTREEITEM entry) const
{
    return entry ? static_cast<const char*>(Tree()->GetTreeCtrl().GetItemText(entry)) : "";
}

std::vector<std::string> HierarchyTest::TreeTexts() const
{
    std::vector<std::string> texts;
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    // A std::function, because the lambda calls itself. Children are visited before the next
    // sibling, so A1 under A under Root is at level 2 and its text gets two blanks in front.
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM entry, int level) {
        for (; entry; entry = tree.GetNextSiblingItem(entry)) {
            texts.push_back(std::string(static_cast<size_t>(level), ' ') + TreeText(entry));
            walk(tree.GetChildItem(entry), level + 1);
        }
    };
    walk(tree.GetRootItem(), 0);
    return texts;
}

std::string HierarchyTest::SelectedText() const
{
    // No selection, or an entry without a node, gives an empty string.
    CListViewItem* item = List()->GetSelectedItem();
    CHierarchyNode* node = item ? item->GetNode() : nullptr;
    return node ? node->GetData()->GetName() : "";
}

}  // namespace viewtest
