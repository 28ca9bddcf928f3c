// CViewItem: the object behind every entry of the framework's list and tree views. It gives the
// entry's text and picture, offers a context menu of item commands and runs them. The base knows
// the command ids, their menu order and texts; the node items give them their meaning.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

class CItemView;
class CMenu;
class CWnd;

// Item commands.
constexpr UINT ID_ITEM_RENAME = 2204;
constexpr UINT ID_ITEM_DELETE = 2206;
constexpr UINT ID_ITEM_PROPERTIES = 2218;
constexpr UINT ID_ITEM_FIRST_ENTRY_PICTURE = 2219;
constexpr UINT ID_ITEM_NEW_ENTRY = 2220;
constexpr UINT ID_ITEM_CHOOSE_PICTURE = 2221;
constexpr UINT ID_ITEM_EXECUTE = 2222;
constexpr UINT ID_ITEM_RESERVED_2223 = 2223;
constexpr UINT ID_ITEM_RESERVED_2227 = 2227;
constexpr UINT ID_ITEM_SHOW_REFERENCE = 2232;
constexpr UINT ID_ITEM_COPY_REFERENCE = 2234;
constexpr UINT ID_ITEM_EDIT_ALIASES = 2236;
constexpr UINT ID_ITEM_RESERVED_2237 = 2237;
constexpr UINT ID_ITEM_RESERVED_2238 = 2238;

// The size of the text buffers the views hand to their items.
constexpr int kItemTextBufferSize = 1000;

class CViewItem {
public:
    CViewItem() = default;
    CViewItem(const CViewItem&) = delete;
    CViewItem& operator=(const CViewItem&) = delete;

    virtual ~CViewItem();
    virtual bool AllowsInPlaceEdit();
    // A multilingual item gives its text when the entry is drawn; pictures are never deferred so.
    virtual bool UsesTextCallback(bool forText);
    virtual bool HasLanguages();
    virtual bool CanAddLanguage();
    virtual bool CanRemoveLanguage();
    virtual WORD GetDisplayLanguage();
    // The views call it on every item after the languages changed, then repaint.
    virtual void OnLanguageChanged();
    virtual bool HasCommands();
    // The base supports the language commands of its view only.
    virtual bool IsCommandSupported(UINT id);
    virtual bool IsCommandRadio(UINT id);
    virtual bool IsCommandChecked(UINT id);
    virtual bool IsCommandEnabled(UINT id);
    virtual bool HasAnyCommand();
    virtual bool ExecuteCommand(UINT id);
    virtual void BuildCommandMenu(CMenu* menu);
    virtual void BuildLanguageMenu(CMenu* menu);
    virtual void OnMenuCancelled();
    virtual UINT MapStringId(UINT id);
    // Empty when the string is missing.
    virtual CString GetString(UINT id);
    // At a screen point, for the owner window.
    virtual void ShowContextMenu(CWnd* owner, int x, int y);
    // The view's mixin, null while the item has no view.
    virtual CItemView* GetItemView() = 0;

protected:
    // The text handed out to display callbacks.
    CString m_textBuffer;
};
