// The item-view layer: the language menu of multilingual views and what its commands do, the
// item's command menu and its context menu.
#include "TestViews.h"
#include "ViewTestSupport.h"

#include "framework/views/CItemView.h"
#include "mfc/Exception.h"

#include <algorithm>

using namespace viewtest;

namespace {

constexpr WORD kGerman = 0x0407, kEnglish = 0x0409, kFrench = 0x040C;

class ItemViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(host.Create());
        view = new CTestListView;
        ASSERT_TRUE(view->Create(&host, CRect(0, 0, 400, 300)));
        view->lang.multilingual = true;
    }
    std::vector<MenuEntry> BuildMenu()
    {
        CMenu menu;
        menu.CreatePopupMenu();
        view->BuildLanguageMenu(&menu);
        auto entries = MenuEntries(menu.GetSafeHmenu());
        defaultItem = GetMenuDefaultItem(menu.GetSafeHmenu(), FALSE, 0);
        menu.DestroyMenu();
        return entries;
    }

    CTestHost host;
    CTestListView* view = nullptr;
    UINT defaultItem = 0;
};

std::string Name(WORD language) { return static_cast<const char*>(CItemView::GetLanguageFullName(language)); }

}  // namespace

TEST_F(ItemViewTest, LanguageMenuShowsOnlyWhatCanBeChosen)
{
    struct Case {
        std::vector<WORD> languages;
        bool canAdd;
        std::vector<UINT> ids;
    } cases[] = {
        {{kGerman}, true, {}},                 // one language that more can join: nothing
        {{kGerman}, false, {0, 102}},          // the single language, adding forbidden
        {{kGerman, kEnglish}, true, {0, 102, 103, 100}},
    };
    for (auto& c : cases) {
        view->lang.languages = c.languages;
        view->lang.canAdd = c.canAdd;
        auto entries = BuildMenu();
        std::vector<UINT> ids;
        for (auto& e : entries) ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids);
    }
    // Not multilingual: nothing, and the list of the last menu stays.
    view->lang.multilingual = false;
    EXPECT_TRUE(BuildMenu().empty());
    EXPECT_EQ(view->GetMenuLanguages().size(), 2u);
}

TEST_F(ItemViewTest, LanguageMenuIsSortedAndTheDefaultSelectsLanguageZero)
{
    view->lang.languages = {kGerman, kFrench, kEnglish};
    view->lang.canAdd = true;
    view->lang.canRemove = true;
    auto entries = BuildMenu();

    std::vector<std::pair<std::string, WORD>> expected = {{Name(kGerman), kGerman}, {Name(kFrench), kFrench}, {Name(kEnglish), kEnglish}};
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(entries.size(), 5u);  // separator, three languages, add (remove: the default is shown)
    EXPECT_EQ(entries[0].id, 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i + 1].id, 102 + i);
        EXPECT_EQ(entries[i + 1].text, expected[i].first);
        EXPECT_EQ(entries[i + 1].checked, expected[i].second == kGerman);  // display 0 is the default
        if (expected[i].second == kGerman) {
            EXPECT_EQ(defaultItem, 102 + i);
        }
    }
    EXPECT_EQ(entries[4].id, 100u);
    EXPECT_EQ(entries[4].text, "Sprache hinzuf\xFCgen...");

    // Choosing the default language selects 0, another one its id.
    size_t german = static_cast<size_t>(defaultItem - 102);
    size_t other = german == 0 ? 1 : 0;
    EXPECT_TRUE(view->ExecuteLanguageCommand(static_cast<UINT>(102 + other)));
    EXPECT_EQ(view->lang.display, expected[other].second);
    EXPECT_TRUE(view->ExecuteLanguageCommand(defaultItem));
    EXPECT_EQ(view->lang.display, 0);

    // With another language on display, remove is offered and that language is checked.
    view->lang.display = kFrench;
    entries = BuildMenu();
    EXPECT_EQ(entries.back().id, 101u);
    for (auto& e : entries)
        if (e.id >= 102) {
            EXPECT_EQ(e.checked, e.text == Name(kFrench));
        }

    EXPECT_TRUE(view->IsLanguageCommand(101 + 3));
    EXPECT_FALSE(view->IsLanguageCommand(101 + 3 + 1));
    EXPECT_FALSE(view->ExecuteLanguageCommand(0));
    EXPECT_FALSE(view->ExecuteLanguageCommand(99));
}

TEST_F(ItemViewTest, AddingALanguageAsksTheApplicationAndShowsRefusals)
{
    view->lang.languages = {kGerman, kEnglish};
    view->lang.canAdd = true;
    view->lang.display = kEnglish;
    BuildMenu();

    // Cancelled: nothing added; the languages in use were left out of the choice.
    EXPECT_FALSE(view->ExecuteLanguageCommand(ID_LANGUAGE_ADD));
    // The menu's list holds the default language as 0.
    EXPECT_EQ(App().excludedLanguages, (std::vector<WORD>{0, kGerman, kEnglish}));
    EXPECT_TRUE(view->lang.added.empty());

    App().pickedLanguage = kFrench;
    EXPECT_TRUE(view->ExecuteLanguageCommand(ID_LANGUAGE_ADD));
    EXPECT_EQ(view->lang.display, kFrench);
    EXPECT_TRUE(App().boxes.empty());

    view->lang.addAnswer = false;
    App().pickedLanguage = 0x0410;
    EXPECT_FALSE(view->AddLanguage());
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].text, "Die Sprache " + Name(0x0410) + " kann nicht hinzugef\xFCgt werden.");
    EXPECT_EQ(App().boxes[0].type, MB_ICONHAND);
    EXPECT_EQ(App().boxes[0].help, 2436u);
    EXPECT_EQ(view->lang.display, kFrench);

    view->lang.canAdd = false;
    EXPECT_FALSE(view->AddLanguage());
}

TEST_F(ItemViewTest, RemovingTheDisplayLanguageAsksFirst)
{
    view->lang.languages = {kGerman, kEnglish, kFrench};
    view->lang.canRemove = true;
    view->lang.display = kEnglish;
    BuildMenu();

    App().answer = IDNO;
    EXPECT_FALSE(view->ExecuteLanguageCommand(ID_LANGUAGE_REMOVE));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].text, "Soll die Sprache " + Name(kEnglish) + " entfernt werden?");
    EXPECT_EQ(App().boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(App().boxes[0].help, 2438u);
    EXPECT_TRUE(view->lang.removed.empty());

    App().answer = IDYES;
    view->lang.removeAnswer = false;
    EXPECT_FALSE(view->RemoveLanguage());
    EXPECT_EQ(App().boxes.back().help, 2439u);
    EXPECT_EQ(App().boxes.back().type, MB_ICONHAND);
    EXPECT_EQ(view->lang.display, kEnglish);

    view->lang.removeAnswer = true;
    EXPECT_TRUE(view->RemoveLanguage());
    EXPECT_EQ(view->lang.removed.back(), kEnglish);
    EXPECT_EQ(view->lang.display, 0);
}

TEST_F(ItemViewTest, AMissingMessageTextStopsBeforeAnythingChanges)
{
    view->lang.languages = {kGerman, kEnglish};
    view->lang.canRemove = true;
    view->lang.display = kEnglish;
    view->lang.strings[2438] = 64999;  // no such string
    BuildMenu();
    App().answer = IDYES;
    bool raised = false;
    try {
        view->RemoveLanguage();
    } catch (COleException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(App().boxes.empty());
    EXPECT_TRUE(view->lang.removed.empty());
}

TEST_F(ItemViewTest, ItemsOfferTheirCommandsAndTheViewsLanguages)
{
    auto* item = new CTestListItem("a");
    item->commands = {ID_ITEM_DELETE, ID_ITEM_RENAME, ID_ITEM_COPY_REFERENCE, ID_ITEM_RESERVED_2223};
    // Without a view: no languages and no language commands.
    EXPECT_FALSE(item->HasLanguages());
    EXPECT_FALSE(item->IsCommandSupported(ID_LANGUAGE_FIRST));
    EXPECT_FALSE(item->ExecuteCommand(ID_LANGUAGE_FIRST));
    EXPECT_EQ(item->GetDisplayLanguage(), 0);

    ASSERT_EQ(view->InsertItem(item, -1, false), 0);
    EXPECT_TRUE(item->HasLanguages());
    EXPECT_TRUE(item->UsesTextCallback(true));
    EXPECT_FALSE(item->UsesTextCallback(false));

    CMenu menu;
    menu.CreatePopupMenu();
    item->BuildCommandMenu(&menu);
    auto entries = MenuEntries(menu.GetSafeHmenu());
    menu.DestroyMenu();
    ASSERT_EQ(entries.size(), 4u);
    // The fixed order, texts from the string table; a command without a string gets none.
    EXPECT_EQ(entries[0].id, ID_ITEM_RENAME);
    EXPECT_EQ(entries[0].text, "Umbenennen");
    EXPECT_EQ(entries[1].id, ID_ITEM_RESERVED_2223);
    EXPECT_EQ(entries[1].text, "");
    EXPECT_EQ(entries[2].id, ID_ITEM_DELETE);
    EXPECT_EQ(entries[3].id, ID_ITEM_COPY_REFERENCE);

    // The reference command alone makes no command menu.
    item->commands = {ID_ITEM_COPY_REFERENCE};
    EXPECT_FALSE(item->HasAnyCommand());
    item->commands = {ID_ITEM_EXECUTE};
    EXPECT_TRUE(item->HasAnyCommand());
}

TEST_F(ItemViewTest, ContextMenuRunsTheChosenCommand)
{
    view->lang.languages = {kGerman, kEnglish};
    auto log = std::make_shared<ItemLog>();
    auto* item = new CTestListItem("a", log);
    item->commands = {ID_ITEM_RENAME};
    item->texts[kEnglish] = "an English a";
    view->InsertItem(item, -1, false);
    Pump();

    // Rename, separator, two languages: the third item down is the second language.
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    item->ShowContextMenu(&host, 50, 50);
    WORD second = Name(kGerman) < Name(kEnglish) ? kEnglish : 0;
    EXPECT_EQ(view->lang.display, second);
    Pump();

    Key(VK_DOWN);
    Key(VK_RETURN);
    item->ShowContextMenu(&host, 50, 50);
    EXPECT_EQ(log->calls.back(), "command 2204");

    // Escape: nothing runs.
    size_t calls = log->calls.size();
    Key(VK_ESCAPE);
    item->ShowContextMenu(&host, 50, 50);
    EXPECT_EQ(log->calls.size(), calls);

    // No commands and no languages: no menu at all (a key would otherwise choose something).
    view->lang.multilingual = false;
    item->commands.clear();
    item->ShowContextMenu(&host, 50, 50);
}
