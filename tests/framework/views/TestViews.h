// Windows and items for the view tests: a host window that reflects its children's
// notifications, an item list view and an item tree view whose languages the test sets, and
// list and tree items with texts per language.
#pragma once

#include "framework/views/CItemListView.h"
#include "framework/views/CItemTreeView.h"
#include "framework/views/CListViewItem.h"
#include "framework/views/CTreeViewItem.h"
#include "mfc/Afx.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace viewtest {

// A top-level window holding the views under test; it stands as the framework's main frame and
// keeps the status prompts it is given.
class CTestHost : public CWnd {
public:
    BOOL Create(int x = 0, int y = 0, int width = 600, int height = 400);
    using CWnd::Create;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<std::string> prompts;
};

// The languages a view offers, set by the test.
struct LanguageState {
    bool multilingual = false;
    bool canAdd = false;
    bool canRemove = false;
    WORD display = 0;
    WORD defaultLanguage = 0x0407;
    std::vector<WORD> languages;
    bool addAnswer = true;
    bool removeAnswer = true;
    std::vector<WORD> added, removed;
    std::map<UINT, UINT> strings;  // string ids mapped elsewhere (a missing id loses the text)
    int changes = 0;               // OnLanguagesChanged
};

class CTestListView : public CItemListView {
public:
    CTestListView();
    BOOL Create(CWnd* parent, const RECT& rect, DWORD style = 0);
    using CItemListView::Create;

    bool IsMultilingual() override { return lang.multilingual; }
    bool CanAddLanguage() override { return lang.canAdd; }
    bool CanRemoveLanguage() override { return lang.canRemove; }
    WORD GetDisplayLanguage() override { return lang.display; }
    void SetDisplayLanguage(WORD language) override;
    void GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages) override;
    bool AddLanguageToData(WORD language) override;
    bool RemoveLanguageFromData(WORD language) override;
    void OnLanguagesChanged() override;
    UINT MapStringId(UINT id) override;
    int GetInitialSelection() override { return initialSelection; }
    void OnItemMoved(int index, int order) override { moves.emplace_back(index, order); }
    void OnDragCancelled() override { ++cancelled; }
    void OnContextMenuEmpty(CWnd*, int x, int y) override { emptyMenus.push_back(POINT{x, y}); }

    LanguageState lang;
    int initialSelection = -1;
    std::vector<std::pair<int, int>> moves;
    int cancelled = 0;
    std::vector<POINT> emptyMenus;
};

class CTestTreeView : public CItemTreeView {
public:
    CTestTreeView(bool hiddenNodes = false);
    BOOL Create(CWnd* parent, const RECT& rect);
    using CItemTreeView::Create;
    bool ShowsHiddenNodes() override { return hiddenNodes; }
    void OnItemExpanding(TVITEM* item, UINT action) override;

    bool hiddenNodes;
    // Children to insert when an entry opens (by the entry's text).
    std::map<std::string, std::vector<std::string>> lazyChildren;
    std::vector<std::string> expanding;
};

// Shared between an item and the test, so that the test sees what happened after the item went.
struct ItemLog {
    std::vector<std::string> calls;
    int deleted = 0;
};

class CTestListItem : public CListViewItem {
public:
    CTestListItem(std::string text, std::shared_ptr<ItemLog> log = std::make_shared<ItemLog>());
    ~CTestListItem() override;

    bool GetText(char** text, char* buffer) override;
    bool GetImageIndex(int* image, CItemListView* view) override;
    bool IsOwnedByView() override { return owned; }
    bool CanEditLabel() override { return editable; }
    bool AcceptLabel(const char* text) override;
    bool Validate(bool save, bool silent, bool* wantsSelection) override;
    void OnSelected(bool flag) override { log->calls.push_back("selected " + texts[0]); (void)flag; }
    void OnDeselected() override { log->calls.push_back("deselected " + texts[0]); }
    void Open() override { log->calls.push_back("open " + texts[0]); }
    bool IsCommandSupported(UINT id) override;
    bool ExecuteCommand(UINT id) override;
    bool DragAcceptsWindow(CWnd* window, int x, int y) override;
    bool DragOverWindow(int x, int y, CWnd* window) override;
    bool DropOnWindow(int x, int y, CWnd* window) override;
    void GetTitle(CString* out) override { *out = texts[0].c_str(); }

    std::map<WORD, std::string> texts;  // 0: the default language
    int image = -1;
    bool owned = true;
    bool editable = false;
    bool acceptAnswer = true;
    bool validateAnswer = true;
    bool wantsSelection = false;
    std::vector<UINT> commands;  // supported item commands
    HWND acceptedWindow = nullptr;
    std::shared_ptr<ItemLog> log;
};

class CTestTreeItem : public CTreeViewItem {
public:
    CTestTreeItem(std::string text, std::shared_ptr<ItemLog> log = std::make_shared<ItemLog>());
    ~CTestTreeItem() override;
    bool GetText(char** text, char* buffer) override;
    bool GetImageIndex(int*, CItemTreeView*) override { return false; }
    void OnSelected(bool record) override { log->calls.push_back(std::string(record ? "select+ " : "select- ") + text); }
    void OnDeselected() override { log->calls.push_back("deselect " + text); }
    void OnDoubleClick() override { log->calls.push_back("double " + text); }
    void OnReturn() override { log->calls.push_back("return " + text); }
    bool IsVisible() override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    bool IsCommandSupported(UINT id) override { return id == ID_ITEM_RENAME || CTreeViewItem::IsCommandSupported(id); }

    std::string text;
    bool visible = true;
    std::shared_ptr<ItemLog> log;
};

// The items of a menu: id (0 for a separator), text, checked.
struct MenuEntry {
    UINT id;
    std::string text;
    bool checked;
    bool grayed;
};
std::vector<MenuEntry> MenuEntries(HMENU menu);
std::vector<UINT> MenuIds(HMENU menu);

}  // namespace viewtest
