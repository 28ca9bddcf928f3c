/*
 * Keeps each menu as a heap object whose address is its handle, with the live ones listed in one
 * shared set, and implements the menu calls on top of that. A call resolves its handle through
 * LookupMenu or findItem and then works on the menu's item vector in place. New items are built by
 * itemFromFlags or applyInfo before they enter a menu. The menu lock guards the set and is
 * released before items are touched. Templates are parsed first and then built recursively, each
 * submenu before the item that holds it. A window's menu handle lives in the window record, under
 * the separate user-state lock.
 */
#include "win32/user/Menu.h"

#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/NeverDestroyed.h"
#include "win32/kernel/ResourceFormats.h"
#include "win32/kernel/Resources.h"
#include "win32/user/MenuState.h"
#include "win32/user/Painting.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"

#include <memory>
#include <new>
#include <unordered_set>

namespace korvelin::user {

namespace {

// Allocated once and not deleted, so a menu call made while statics are being destroyed still
// finds a working mutex.
std::mutex& menuLock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

// Callers hold menuLock() around each use of the set, which does no locking itself.
std::unordered_set<HMENU__*>& menus()
{
    static korvelin::NeverDestroyed<std::unordered_set<HMENU__*>> s;
    return s.get();
}

// A new empty menu; std::bad_alloc where memory runs short, with no menu made.
HMENU newMenu(bool popup)
{
    auto m = std::make_unique<HMENU__>();
    m->popup = popup;
    std::lock_guard<std::mutex> g(menuLock());
    menus().insert(m.get());
    // The unique_ptr lets go after the insert has succeeded; if the insert throws, it frees the
    // menu and the set has no entry for it.
    return m.release();
}

}  // namespace

// Compares the handle as a plain address without reading through it, so a stale or made-up handle
// gives null instead of a crash. The lock is gone on return, so the pointer holds good until the
// menu is destroyed.
HMENU__* LookupMenu(HMENU menu)
{
    std::lock_guard<std::mutex> g(menuLock());
    return menus().count(menu) ? menu : nullptr;
}

namespace {

// An item by command (searching submenus) or by position; `owner` receives its menu.
HMENU__::Item* findItem(HMENU menu, UINT item, bool byPosition, HMENU__** owner = nullptr, size_t* index = nullptr)
{
    // The item pointer returned points into a menu's vector: an insert or erase there can
    // invalidate it, so use it before changing the menu.
    HMENU__* m = LookupMenu(menu);
    if (!m) return nullptr;
    if (byPosition) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = item;
        return &m->items[item];
    }
    // Searches depth first in item order and takes the first match, so a command inside an early
    // popup wins over the same id further down. Separators are passed over.
    for (size_t i = 0; i < m->items.size(); ++i) {
        HMENU__::Item& it = m->items[i];
        if (!it.sub && it.id == item && !(it.type & MFT_SEPARATOR)) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
        // `owner` and `index` travel down with the search, so they name the submenu that really
        // holds the item, not the menu the search began in.
        if (it.sub)
            if (HMENU__::Item* found = findItem(it.sub, item, false, owner, index)) return found;
    }
    // A popup entry may also be addressed by its own id.
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].sub && m->items[i].id == item) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &m->items[i];
        }
    return nullptr;
}

HMENU__::Item itemFromFlags(UINT flags, UINT_PTR id, LPCSTR item)
{
    HMENU__::Item it;
    it.type = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY);
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(id);
        // A popup entry takes the low 32 bits of its submenu handle as id: 0x7F0012345678 gives
        // 0x12345678. That is the number findItem's second pass compares.
        it.id = static_cast<UINT>(reinterpret_cast<uintptr_t>(it.sub) & 0xFFFFFFFF);
    } else {
        it.id = static_cast<UINT>(id);
    }
    // Owner-draw is tested first, so with both flags set the pointer is kept as item data and no
    // bitmap is stored. A separator or a null pointer leaves the text empty.
    if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(item);
    else if (flags & MF_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(item));
    else if (!(flags & MF_SEPARATOR) && item) it.text = item;
    return it;
}

}  // namespace

namespace {

// The menu of the template's items; std::bad_alloc where memory runs short, with no menu left.
HMENU buildMenu(const std::vector<MenuTemplateItem>& items, bool popup)
{
    HMENU menu = newMenu(popup);
    try {
        menu->items.reserve(items.size());
        for (const MenuTemplateItem& t : items) {
            HMENU__::Item it;
            it.type = t.type;
            it.state = t.state;
            it.id = t.id;
            it.text = t.text;
            // Comes after the text on purpose: copying the text can throw, and a submenu built
            // before it would then belong to no item.
            if (t.popup) it.sub = buildMenu(t.children, true);
            menu->items.push_back(std::move(it));  // room kept: a submenu made is never left out
        }
    } catch (const std::bad_alloc&) {
        // A child that ran short has already destroyed its own menu, so this clears what is
        // attached at this level and lets the caller's level do the same.
        DestroyMenu(menu);
        throw;
    }
    return menu;
}

}  // namespace

HMENU LoadMenuTemplate(const void* data, size_t size)
{
    return AnswerNotEnoughMemory<HMENU>(nullptr, [&]() -> HMENU {
        MenuTemplate t;
        // Null data is reported like a damaged template, so callers may pass on a failed resource
        // load unchecked.
        if (!data || !ParseMenuTemplate(data, size, t)) {
            ::SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        return buildMenu(t.items, false);
    });
}

}  // namespace korvelin::user

using namespace korvelin::user;

HMENU CreateMenu() { return korvelin::AnswerNotEnoughMemory<HMENU>(nullptr, [] { return newMenu(false); }); }
HMENU CreatePopupMenu() { return korvelin::AnswerNotEnoughMemory<HMENU>(nullptr, [] { return newMenu(true); }); }

BOOL DestroyMenu(HMENU menu)
{
    HMENU__* m = LookupMenu(menu);
    if (!m) return FALSE;
    {
        // The menu leaves the set before its submenus are visited, so a handle met again in the
        // recursion fails the lookup and is not deleted twice. The lock must end with this block:
        // the recursive call takes the same mutex, which cannot be locked twice by one thread.
        std::lock_guard<std::mutex> g(menuLock());
        menus().erase(m);
    }
    for (auto& it : m->items)
        if (it.sub) DestroyMenu(it.sub);
    delete m;
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return LookupMenu(menu) != nullptr; }

namespace {

// The menu behind a MENUINFO call, or null with the last error set.
HMENU__* menuForInfo(HMENU menu, const MENUINFO* info)
{
    HMENU__* m = LookupMenu(menu);
    // The record's size must match exactly, and this is tested before the mask, so a wrong size
    // gives ERROR_INVALID_PARAMETER whatever the mask holds.
    if (!m || !info || info->cbSize != sizeof(MENUINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // One unsupported bit fails the whole call: MIM_MENUDATA | MIM_STYLE (0x18) does not set the
    // data either.
    if (info->fMask & ~MIM_MENUDATA) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return m;
}

}  // namespace

BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info)
{
    HMENU__* m = menuForInfo(menu, info);
    if (!m) return FALSE;
    if (info->fMask & MIM_MENUDATA) m->data = info->dwMenuData;
    return TRUE;
}

BOOL GetMenuInfo(HMENU menu, LPMENUINFO info)
{
    HMENU__* m = menuForInfo(menu, info);
    if (!m) return FALSE;
    if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->data;
    return TRUE;
}

namespace {

BOOL insertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item)
{
    HMENU__* m = LookupMenu(menu);
    if (!m) return FALSE;
    // A popup entry needs a live submenu; a dead handle is refused before anything changes.
    if ((flags & MF_POPUP) && !LookupMenu(reinterpret_cast<HMENU>(id))) return FALSE;
    HMENU__::Item it = itemFromFlags(flags, id, item);
    // -1 appends whatever the other flags say; AppendMenuA relies on this.
    if (position == static_cast<UINT>(-1)) {
        m->items.push_back(std::move(it));
        return TRUE;
    }
    if (flags & MF_BYPOSITION) {
        // A position past the end is cut to the end: 9 in a menu of 3 items inserts at index 3.
        m->items.insert(m->items.begin() + std::min<size_t>(position, m->items.size()), std::move(it));
        return TRUE;
    }
    HMENU__* owner = nullptr;
    size_t index = 0;
    // By command, the new item goes in front of the match, in whichever submenu holds it. With no
    // match it is appended to the menu the caller named.
    if (!findItem(menu, position, false, &owner, &index)) {
        m->items.push_back(std::move(it));
        return TRUE;
    }
    owner->items.insert(owner->items.begin() + static_cast<long>(index), std::move(it));
    return TRUE;
}

// Fields outside the mask keep their values, which lets the same code fill a new item and change
// an existing one.
void applyInfo(HMENU__::Item& it, const MENUITEMINFOA* info)
{
    if (info->fMask & MIIM_TYPE) {
        it.type = info->fType;
        // With MIIM_TYPE, fType decides how dwTypeData is read: as text here, as a bitmap handle
        // on the next line.
        if (!(info->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) && info->dwTypeData) it.text = info->dwTypeData;
        if (info->fType & MFT_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    }
    if (info->fMask & MIIM_FTYPE) it.type = info->fType;
    if ((info->fMask & MIIM_STRING) && info->dwTypeData) it.text = info->dwTypeData;
    if (info->fMask & MIIM_STATE) it.state = info->fState;
    if (info->fMask & MIIM_ID) it.id = info->wID;
    if (info->fMask & MIIM_SUBMENU) it.sub = info->hSubMenu;
    if (info->fMask & MIIM_DATA) it.data = info->dwItemData;
    if (info->fMask & MIIM_BITMAP) it.bitmap = info->hbmpItem;
}

bool infoSizeOk(const MENUITEMINFOA* info)
{
    // The short form predates hbmpItem.
    return info && (info->cbSize == sizeof(MENUITEMINFOA) || info->cbSize == offsetof(MENUITEMINFOA, hbmpItem));
}

BOOL insertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    HMENU__* m = LookupMenu(menu);
    if (!m || !infoSizeOk(info)) return FALSE;
    HMENU__::Item it;
    applyInfo(it, info);
    // -1 is not special here as it is in insertMenu: by position it is cut to the end, by command
    // it is looked up as an id.
    if (byPosition) {
        m->items.insert(m->items.begin() + std::min<size_t>(item, m->items.size()), std::move(it));
        return TRUE;
    }
    HMENU__* owner = nullptr;
    size_t index = 0;
    if (!findItem(menu, item, false, &owner, &index)) {
        m->items.push_back(std::move(it));
        return TRUE;
    }
    owner->items.insert(owner->items.begin() + static_cast<long>(index), std::move(it));
    return TRUE;
}

}  // namespace

// The item calls answer FALSE with ERROR_NOT_ENOUGH_MEMORY where memory runs short for the item's
// text or the menu's room, with the menu as it was: the item is made whole before the menu takes
// it, and a vector that cannot grow is left unchanged.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item)
{
    return korvelin::AnswerNotEnoughMemory(FALSE, [&]() -> BOOL { return insertMenu(menu, position, flags, id, item); });
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item)
{
    return InsertMenuA(menu, static_cast<UINT>(-1), (flags & ~MF_BYPOSITION) | MF_BYPOSITION, id, item);
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item)
{
    HMENU__::Item* it = findItem(menu, position, (flags & MF_BYPOSITION) != 0);
    if (!it) return FALSE;
    // The entry is replaced whole, so nothing carries over: a checked item comes back unchecked
    // unless `flags` holds MF_CHECKED.
    return korvelin::AnswerNotEnoughMemory(FALSE, [&]() -> BOOL {
        *it = itemFromFlags(flags, id, item);
        return TRUE;
    });
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    return korvelin::AnswerNotEnoughMemory(FALSE, [&] { return insertMenuItem(menu, item, byPosition, info); });
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    HMENU__::Item* it = findItem(menu, item, byPosition != FALSE);
    if (!it || !infoSizeOk(info)) return FALSE;
    // Changed on a copy: an item whose new text memory ran short for keeps all it had.
    return korvelin::AnswerNotEnoughMemory(FALSE, [&]() -> BOOL {
        HMENU__::Item changed = *it;
        applyInfo(changed, info);
        *it = std::move(changed);
        return TRUE;
    });
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info)
{
    HMENU__::Item* it = findItem(menu, item, byPosition != FALSE);
    if (!it || !infoSizeOk(info)) return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it->type;
    if (info->fMask & MIIM_STATE) info->fState = it->state;
    if (info->fMask & MIIM_ID) info->wID = it->id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->sub;
    if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
    // In the short record hbmpItem lies past the caller's memory, so it is written for the full
    // size alone.
    if (info->fMask & MIIM_BITMAP && info->cbSize == sizeof(MENUITEMINFOA)) info->hbmpItem = it->bitmap;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
        if (it->type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) {
            if (info->fMask & MIIM_TYPE) info->dwTypeData = reinterpret_cast<LPSTR>(it->type & MFT_OWNERDRAW ? it->data : 0);
            info->cch = 0;
        } else if (info->dwTypeData && info->cch > 0) {
            // On entry cch is the buffer size with the closing zero, on return the characters
            // copied without it: "Open" with cch 3 gives "Op" and cch 2.
            size_t n = std::min<size_t>(it->text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, it->text.data(), n);
            info->dwTypeData[n] = 0;
            info->cch = static_cast<UINT>(n);
        } else {
            // With no buffer, or cch 0, the full length is answered; a caller adds one for the
            // zero and calls again.
            info->cch = static_cast<UINT>(it->text.size());
        }
    }
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU__* owner = nullptr;
    size_t index = 0;
    if (!findItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &index)) return FALSE;
    // The item's submenu, if it has one, stays alive and is the caller's to reuse or destroy;
    // DeleteMenu destroys it.
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU__* owner = nullptr;
    size_t index = 0;
    if (!findItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &index)) return FALSE;
    // Read before the erase, which destroys the item holding the handle.
    HMENU sub = owner->items[index].sub;
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    if (sub) DestroyMenu(sub);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    HMENU__* m = LookupMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(position)].sub;
}

int GetMenuItemCount(HMENU menu)
{
    HMENU__* m = LookupMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    HMENU__* m = LookupMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const auto& it = m->items[static_cast<size_t>(position)];
    // A popup entry answers -1, the same as a bad menu or position, although it does store an id.
    return it.sub ? static_cast<UINT>(-1) : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    HMENU__::Item* it = findItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it) return static_cast<UINT>(-1);
    UINT state = it->state | it->type;
    if (it->sub) {
        HMENU__* sub = LookupMenu(it->sub);
        // For a popup the item count takes the bits from 8 up, so type and state flags above the
        // low byte are dropped. A checked entry with 3 subitems gives 0x300 | 0x08 | 0x10 = 0x318.
        state = (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (state & 0xFF) | MF_POPUP;
    }
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags)
{
    HMENU__::Item* it = findItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it) return 0;
    // Without a usable buffer the answer is the full text length, not a failure.
    if (!text || size <= 0) return static_cast<int>(it->text.size());
    // One byte is kept for the closing zero: "Save" with size 4 copies "Sav" and returns 3.
    int n = std::min<int>(static_cast<int>(it->text.size()), size - 1);
    std::memcpy(text, it->text.data(), static_cast<size_t>(n));
    text[n] = 0;
    return n;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    HMENU__::Item* it = findItem(menu, item, (check & MF_BYPOSITION) != 0);
    if (!it) return static_cast<DWORD>(-1);
    // The old check mark is the answer, 0 or MF_CHECKED (8), which keeps it apart from the -1 for
    // an item not found.
    DWORD old = it->state & MF_CHECKED;
    it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    bool found = false;
    bool byPos = (flags & MF_BYPOSITION) != 0;
    // Both ends belong to the group, and numbers with no item are skipped. For 10 to 12 with 11
    // chosen, 10 and 12 lose their check; the call succeeds if 11 was found.
    for (UINT i = first; i <= last; ++i) {
        HMENU__::Item* it = findItem(menu, i, byPos);
        if (!it) continue;
        if (i == check) {
            it->state |= MF_CHECKED;
            it->type |= MFT_RADIOCHECK;
            found = true;
        } else {
            it->state &= ~MF_CHECKED;
        }
    }
    return found;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    HMENU__::Item* it = findItem(menu, item, (enable & MF_BYPOSITION) != 0);
    // The result is no plain truth value: -1 means no such item, 0 that it was enabled, and 1 to 3
    // are the old MF_GRAYED and MF_DISABLED bits.
    if (!it) return -1;
    UINT old = it->state & (MF_GRAYED | MF_DISABLED);
    it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    HMENU__* m = LookupMenu(menu);
    if (!m) return FALSE;
    // Clearing every item first keeps at most one default at this level. It also means a call that
    // then finds no item returns FALSE with the old default gone.
    for (auto& it : m->items) it.state &= ~MFS_DEFAULT;
    if (item == static_cast<UINT>(-1)) return TRUE;
    if (byPosition) {
        if (item >= m->items.size()) return FALSE;
        m->items[item].state |= MFS_DEFAULT;
        return TRUE;
    }
    // Searches this menu alone, not its submenus, unlike findItem.
    for (auto& it : m->items)
        if (it.id == item) {
            it.state |= MFS_DEFAULT;
            return TRUE;
        }
    return FALSE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags)
{
    HMENU__* m = LookupMenu(menu);
    if (!m) return static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const auto& it = m->items[i];
        if (!(it.state & MFS_DEFAULT)) continue;
        // MFS_DISABLED is 0x3, so either the grayed or the disabled bit is enough to hide the
        // default, unless the caller asks for disabled ones.
        if ((it.state & MFS_DISABLED) && !(flags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
        return byPosition ? static_cast<UINT>(i) : it.id;
    }
    return static_cast<UINT>(-1);
}

HMENU GetMenu(HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    // A window with a parent answers null.
    return w && !w->parent ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    // Checked before the state lock is taken, so the two locks are not held together. Null is
    // allowed and takes the menu off the window.
    if (menu && !LookupMenu(menu)) return FALSE;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w || w->parent) return FALSE;
        // The former menu is neither destroyed nor returned; a caller that still needs it must
        // fetch it with GetMenu first.
        w->menu = menu;
    }
    // Size, position and z-order stay as they are; SWP_FRAMECHANGED has the frame worked out
    // again, since the bar takes its room from the client area.
    return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The bar belongs to the window's frame, hence RDW_FRAME; child windows are left out of the
// repaint.
BOOL DrawMenuBar(HWND hwnd) { return RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN); }

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    HRSRC res = FindResourceA(instance, name, RT_MENU);
    if (!res) return nullptr;
    const void* data = LockResource(LoadResource(instance, res));
    return LoadMenuTemplate(data, SizeofResource(instance, res));
}

// A null template ends in LoadMenuTemplate with ERROR_INVALID_DATA; for others the parser's limit
// is 1 << 20, or 1,048,576 bytes.
HMENU LoadMenuIndirectA(const MENUTEMPLATEA* tmpl)
{
    // The caller's template has no size; it is read up to its last item.
    return LoadMenuTemplate(tmpl, static_cast<size_t>(1) << 20);
}
