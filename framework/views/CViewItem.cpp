/*
 * Gives view items their default answers about languages and commands and runs their context menu.
 * Language matters are passed to the view that GetItemView returns; without a view the answer is
 * false or 0. ShowContextMenu first finds out whether there is anything to offer, then fills the
 * menu through the overridable methods and hands the chosen id to ExecuteCommand.
 */
#include "framework/views/CViewItem.h"

#include "framework/views/CItemView.h"
#include "mfc/Menu.h"
#include "mfc/Wnd.h"
#include "win32/user/PopupMenu.h"

CViewItem::~CViewItem() = default;

bool CViewItem::AllowsInPlaceEdit() { return false; }

bool CViewItem::UsesTextCallback(bool forText) { return forText && HasLanguages(); }

bool CViewItem::HasLanguages()
{
    CItemView* view = GetItemView();
    return view && view->IsMultilingual();
}

bool CViewItem::CanAddLanguage()
{
    CItemView* view = GetItemView();
    return view && view->CanAddLanguage();
}

bool CViewItem::CanRemoveLanguage()
{
    CItemView* view = GetItemView();
    return view && view->CanRemoveLanguage();
}

WORD CViewItem::GetDisplayLanguage()
{
    CItemView* view = GetItemView();
    return view ? view->GetDisplayLanguage() : 0;
}

void CViewItem::OnLanguageChanged() {}

bool CViewItem::HasCommands() { return true; }

bool CViewItem::IsCommandSupported(UINT id)
{
    // 0 stands for "nothing chosen" in ShowContextMenu, so it cannot be a command.
    if (id == 0) return false;
    CItemView* view = GetItemView();
    return view && view->IsLanguageCommand(id);
}

bool CViewItem::IsCommandRadio(UINT) { return false; }
bool CViewItem::IsCommandChecked(UINT) { return false; }
bool CViewItem::IsCommandEnabled(UINT) { return true; }

bool CViewItem::HasAnyCommand()
{
    // The two reference commands of BuildCommandMenu are not in this list, so they alone do not
    // bring up a menu.
    static const UINT ids[] = {ID_ITEM_RENAME,        ID_ITEM_CHOOSE_PICTURE, ID_ITEM_EDIT_ALIASES,
                               ID_ITEM_RESERVED_2237, ID_ITEM_RESERVED_2238,  ID_ITEM_FIRST_ENTRY_PICTURE,
                               ID_ITEM_DELETE,        ID_ITEM_PROPERTIES,     ID_ITEM_RESERVED_2223,
                               ID_ITEM_RESERVED_2227, ID_ITEM_NEW_ENTRY,      ID_ITEM_EXECUTE};
    for (UINT id : ids)
        if (IsCommandSupported(id)) return true;
    return false;
}

bool CViewItem::ExecuteCommand(UINT id)
{
    if (id == 0 || !IsCommandSupported(id)) return false;
    CItemView* view = GetItemView();
    // Only language commands run here. An item that supports other ids has to handle them in its
    // own override, or they end with false.
    if (!view || !view->IsLanguageCommand(id)) return false;
    return view->ExecuteLanguageCommand(id);
}

void CViewItem::BuildCommandMenu(CMenu* menu)
{
    static const UINT order[] = {ID_ITEM_RENAME,          ID_ITEM_CHOOSE_PICTURE,  ID_ITEM_EDIT_ALIASES,
                                 ID_ITEM_RESERVED_2237,   ID_ITEM_RESERVED_2238,   ID_ITEM_FIRST_ENTRY_PICTURE,
                                 ID_ITEM_PROPERTIES,      ID_ITEM_RESERVED_2223,   ID_ITEM_RESERVED_2227,
                                 ID_ITEM_DELETE,          ID_ITEM_NEW_ENTRY,       ID_ITEM_EXECUTE,
                                 ID_ITEM_SHOW_REFERENCE,  ID_ITEM_COPY_REFERENCE};
    for (UINT id : order) {
        if (!IsCommandSupported(id)) continue;
        UINT flags = MF_STRING;
        if (IsCommandChecked(id)) flags |= MF_CHECKED;
        // MFT_RADIOCHECK only changes the mark to a bullet; the mark shows only together with
        // MF_CHECKED.
        if (IsCommandRadio(id)) flags |= MFT_RADIOCHECK | MF_CHECKED;
        if (!IsCommandEnabled(id)) flags |= MF_GRAYED | MF_DISABLED;
        menu->AppendMenu(flags, id, GetString(id));
    }
}

void CViewItem::BuildLanguageMenu(CMenu* menu)
{
    if (CItemView* view = GetItemView()) view->BuildLanguageMenu(menu);
}

void CViewItem::OnMenuCancelled() {}

// A command's id is also the id of its menu text. An override can give a command another text
// without changing the id that is executed.
UINT CViewItem::MapStringId(UINT id) { return id; }

CString CViewItem::GetString(UINT id)
{
    CString text;
    if (!text.LoadString(MapStringId(id))) text.Empty();
    return text;
}

void CViewItem::ShowContextMenu(CWnd* owner, int x, int y)
{
    bool commands = HasCommands() && HasAnyCommand();
    bool languages = HasLanguages();
    if (!commands && !languages) return;
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    // Asks HasCommands alone, so in a menu that appears because of the languages a supported
    // reference command is added too.
    if (HasCommands()) BuildCommandMenu(&menu);
    if (languages) BuildLanguageMenu(&menu);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending the owner a command
    // message; 0 means the menu was cancelled or could not be shown.
    UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu.GetSafeHmenu(), TPM_NONOTIFY | TPM_RETURNCMD, x, y, 0,
                                                     owner ? owner->GetSafeHwnd() : nullptr, nullptr));
    menu.DestroyMenu();
    if (chosen != 0)
        ExecuteCommand(chosen);
    else
        OnMenuCancelled();
}
