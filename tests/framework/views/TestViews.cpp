/*
 * Gives the view tests a host window, views and items that behave as the test's fields say and
 * record what is done to them. The views pass the language questions to a state the test fills and
 * still run the base class where a change has to reach the screen. Items write to a log they share
 * with the test, so calls and deletions can be checked after the item is gone. The menu functions
 * turn a menu into plain lists that can be compared.
 */
#include "TestViews.h"

#include "framework/core/RegisteredMessages.h"

#include <algorithm>
#include <cstring>

namespace viewtest {

BOOL CTestHost::Create(int x, int y, int width, int height)
{
    // The rectangle takes corners, so width and height are added to the origin: the defaults give
    // 0, 0, 600, 400. This is the outer size, and the client area is smaller.
    return CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                    CRect(x, y, x + width, y + height), nullptr, 0);
}

LRESULT CTestHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The number of a registered message is only known at run time, so it is looked up once and
    // compared instead of used as a case label.
    static const UINT isMainFrame = RegisterWindowMessageA(AFMSG_IS_AF_MAINFRAME);
    if (message == isMainFrame) return 1;
    if (message == WM_SETMESSAGESTRING) {
        // The message carries either a text or, with a null lParam, a string id in wParam. An id
        // is kept as its number with a # in front, so 57 becomes #57.
        prompts.push_back(lParam ? std::string(reinterpret_cast<const char*>(lParam)) : std::string("#").append(std::to_string(wParam)));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

CTestListView::CTestListView()
    : CItemListView(0, 0, 0, 0, SIZE{32, 32}, ILC_COLOR32, false, SIZE{16, 16}, ILC_COLOR32, false)
{
}

BOOL CTestListView::Create(CWnd* parent, const RECT& rect, DWORD style)
{
    // The id 100 differs from the tree view's 101, so both can live in one host and be told apart.
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | style, rect, parent, 100);
}

void CTestListView::SetDisplayLanguage(WORD language)
{
    // Stored before the notification, because the view asks for the display language again while
    // it handles the change.
    lang.display = language;
    OnLanguagesChanged();
}

void CTestListView::GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages)
{
    *defaultLanguage = lang.defaultLanguage;
    *languages = lang.languages;
}

bool CTestListView::AddLanguageToData(WORD language)
{
    // The request is recorded whatever the answer, and only an accepted one changes the list that
    // GetLanguages returns.
    lang.added.push_back(language);
    if (lang.addAnswer) lang.languages.push_back(language);
    return lang.addAnswer;
}

bool CTestListView::RemoveLanguageFromData(WORD language)
{
    lang.removed.push_back(language);
    if (lang.removeAnswer)
        lang.languages.erase(std::remove(lang.languages.begin(), lang.languages.end(), language), lang.languages.end());
    return lang.removeAnswer;
}

void CTestListView::OnLanguagesChanged()
{
    // Counts the change and then lets the base class do its work, so the view reacts as it would
    // outside a test.
    ++lang.changes;
    CItemListView::OnLanguagesChanged();
}

UINT CTestListView::MapStringId(UINT id)
{
    auto it = lang.strings.find(id);
    // An id without an entry is returned as it is, so a test only lists the strings it wants to
    // redirect.
    return it == lang.strings.end() ? id : it->second;
}

CTestTreeView::CTestTreeView(bool hidden)
    : CItemTreeView(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                    TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0, 0, SIZE{20, 20},
                    ILC_COLOR32, false),
      hiddenNodes(hidden)
{
}

BOOL CTestTreeView::Create(CWnd* parent, const RECT& rect)
{
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, 101);
}

void CTestTreeView::OnItemExpanding(TVITEM* record, UINT)
{
    // The cast relies on the tree holding no items but CTestTreeItem.
    auto* item = static_cast<CTestTreeItem*>(GetItemOf(record->hItem));
    if (!item) return;
    // Every entry that opens is recorded, including those with no children waiting.
    expanding.push_back(item->text);
    auto it = lazyChildren.find(item->text);
    if (it == lazyChildren.end()) return;
    // Copied because the erase below destroys the stored list. The entry is erased before anything
    // is inserted, so opening it again adds nothing twice.
    auto children = it->second;
    lazyChildren.erase(it);
    for (auto& child : children) InsertItem(new CTestTreeItem(child), record->hItem, false, TVI_LAST);
}

CTestListItem::CTestListItem(std::string text, std::shared_ptr<ItemLog> itemLog) : log(std::move(itemLog))
{
    texts[0] = std::move(text);
}

// The log is shared, so the count can still be read once the item is gone.
CTestListItem::~CTestListItem() { ++log->deleted; }

bool CTestListItem::GetText(char** text, char* buffer)
{
    auto it = texts.find(GetDisplayLanguage());
    // A language without a text falls back to entry 0, which the constructor fills.
    const std::string& t = it == texts.end() ? texts[0] : it->second;
    std::strncpy(buffer, t.c_str(), kItemTextBufferSize - 1);
    *text = buffer;
    return true;
}

bool CTestListItem::GetImageIndex(int* index, CItemListView*)
{
    // A negative number means no image and leaves the index untouched; 0 is a valid image.
    if (image < 0) return false;
    *index = image;
    return true;
}

bool CTestListItem::AcceptLabel(const char* text)
{
    log->calls.push_back(std::string("label ") + text);
    // Changes only the text of the language on display. With language 0 that is the default text,
    // otherwise the default stays as it was.
    if (acceptAnswer) texts[GetDisplayLanguage()] = text;
    return acceptAnswer;
}

bool CTestListItem::Validate(bool save, bool silent, bool* wants)
{
    log->calls.push_back(std::string("validate ") + texts[0] + (save ? " save" : " load") + (silent ? " silent" : ""));
    // Selection is asked for only when loading. The caller's flag is never cleared here.
    if (!save && wantsSelection) *wants = true;
    return validateAnswer;
}

bool CTestListItem::IsCommandSupported(UINT id)
{
    // Commands the test did not list are still put to the base class, so its standard commands
    // keep working.
    return std::find(commands.begin(), commands.end(), id) != commands.end() || CListViewItem::IsCommandSupported(id);
}

bool CTestListItem::ExecuteCommand(UINT id)
{
    if (std::find(commands.begin(), commands.end(), id) != commands.end()) {
        // Only commands from the test's list are logged; the others go to the base class without a
        // trace here.
        log->calls.push_back("command " + std::to_string(id));
        return true;
    }
    return CListViewItem::ExecuteCommand(id);
}

// Compares window handles, so it does not matter which CWnd object stands for the window. While
// acceptedWindow is null, a window that has a handle is refused.
bool CTestListItem::DragAcceptsWindow(CWnd* window, int, int) { return window && window->m_hWnd == acceptedWindow; }

bool CTestListItem::DragOverWindow(int x, int y, CWnd*)
{
    // The position is logged as received, for example over 10,20.
    log->calls.push_back("over " + std::to_string(x) + "," + std::to_string(y));
    return true;
}

bool CTestListItem::DropOnWindow(int x, int y, CWnd*)
{
    log->calls.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
    return true;
}

CTestTreeItem::CTestTreeItem(std::string itemText, std::shared_ptr<ItemLog> itemLog)
    : text(std::move(itemText)), log(std::move(itemLog))
{
}

CTestTreeItem::~CTestTreeItem() { ++log->deleted; }

bool CTestTreeItem::GetText(char** out, char* buffer)
{
    std::strncpy(buffer, text.c_str(), kItemTextBufferSize - 1);
    *out = buffer;
    return true;
}

std::vector<MenuEntry> MenuEntries(HMENU menu)
{
    std::vector<MenuEntry> entries;
    // For an invalid menu the count is -1, so the loop does not run and the list is empty.
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Asked by position, because separators have no id of their own to ask by.
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // Separators are given the id 0 whatever the menu reports. An entry that opens a submenu
        // has no command id and shows up as the largest UINT.
        UINT id = (state & MF_SEPARATOR) ? 0 : GetMenuItemID(menu, i);
        entries.push_back({id, text, (state & MF_CHECKED) != 0, (state & MF_GRAYED) != 0});
    }
    return entries;
}

std::vector<UINT> MenuIds(HMENU menu)
{
    std::vector<UINT> ids;
    // Separators stay in the list, so command 5, a separator and command 6 give 5, 0, 6, and the
    // grouping can be checked along with the order.
    for (auto& e : MenuEntries(menu)) ids.push_back(e.id);
    return ids;
}

}  // namespace viewtest
