// Menu customisation: registered menus with their structure as registered, the user's renames
// and removals as entries, an optional rearranged tree, and all of it as the menu blob of the
// toolbar configuration file.
#include "framework/toolbars/ToolbarManager.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/FeatureManager.h"
#include "framework/toolbars/TextFields.h"
#include "mfc/Wnd.h"
#include "win32/user/Menu.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// A blob that does not begin with this value is ignored as a whole.
constexpr uint32_t kMenuBlobMagic = 0x69123188;
constexpr UINT kConfigManagerCommand = 2140;
constexpr char kConfigManagerText[] = "Konfig-Mgr...";
constexpr UINT kSeparatorTextId = 2086;
// Length without the terminator: the buffers that use it are one char larger.
constexpr int kMenuTextMax = 2048;
// Menus are never nested deeper; a stored tree that is, is damaged.
constexpr int kDeepestMenu = 64;

// The high word holds the menu index plus one and the low word the item's key, so index 2 with key
// 5 gives 0x00030005. A high word of 0 thus means that the item belongs to no registered menu.
// Menu items, tree control items and the blob share this value.
uint32_t ItemData(uint32_t menuIndex, uint32_t key) { return (((menuIndex + 1) & 0xFFFF) << 16) | (key & 0xFFFF); }

// Writes the low byte first and does not grow the vector: the caller must have sized it to at
// least at + 4.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Read32(const uint8_t* bytes, uint32_t size, uint32_t& offset, uint32_t& value)
{
    // The size is tested first because size - 4 would wrap for a smaller one. The offset moves
    // only after a successful read.
    if (size < 4 || offset > size - 4) return false;
    value = bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
    offset += 4;
    return true;
}

// With duplicates the first entry wins. The pointer is good until the vector changes.
const AFMenuEntry* FindEntry(const std::vector<AFMenuEntry>& entries, uint32_t itemData)
{
    for (const AFMenuEntry& entry : entries)
        if (entry.itemData == itemData) return &entry;
    return nullptr;
}

// Searches depth first, a node before its children. Keys are unique within one menu, so the caller
// must pick the right menu's tree first.
AFMenuNode* FindNode(std::vector<AFMenuNode>& nodes, uint32_t key)
{
    for (AFMenuNode& node : nodes) {
        if (node.key == key) return &node;
        if (AFMenuNode* child = FindNode(node.children, key)) return child;
    }
    return nullptr;
}

// Has to count the same nodes that FlattenTree writes, since WriteMenuBlob sizes its buffer from
// this number.
size_t CountNodes(const std::vector<AFMenuNode>& nodes)
{
    size_t n = nodes.size();
    for (const AFMenuNode& node : nodes) n += CountNodes(node.children);
    return n;
}

// Each node yields two words, its item data and the number of its direct children, followed by
// those children. A node A with the leaves B and C becomes A, 2, B, 0, C, 0, which
// ReadBlobTreeLevel can read back without end marks.
void FlattenTree(const std::vector<AFMenuNode>& nodes, std::vector<uint32_t>& out)
{
    for (const AFMenuNode& node : nodes) {
        out.push_back(ItemData(node.menuIndex, node.key));
        out.push_back(static_cast<uint32_t>(node.children.size()));
        FlattenTree(node.children, out);
    }
}

// Removed entries erase their nodes (with their subtrees); kept entries rename them.
void ApplyEntriesToTree(std::vector<AFMenuNode>& nodes, const std::vector<AFMenuEntry>& entries)
{
    for (size_t i = 0; i < nodes.size();) {
        const AFMenuEntry* entry = FindEntry(entries, ItemData(nodes[i].menuIndex, nodes[i].key));
        if (entry && entry->removed) {
            // The next node moves into position i, so i must not advance here.
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (entry) nodes[i].text = entry->text;
        ApplyEntriesToTree(nodes[i].children, entries);
        ++i;
    }
}

}  // namespace

// Text for the tree control, where "&Open\tCtrl+O" shows as "Open", three spaces and "Ctrl+O". A
// null text gives an empty string.
CString CAFToolBarManager::MakeMenuDisplayText(LPCSTR text)
{
    CString display(text ? text : "");
    display.Remove('&');
    display.Replace("\t", "   ");
    display.Replace("%s", " <..>");
    return display;
}

const AFMenuRecord* CAFToolBarManager::GetMenuRecord(int index) const
{
    return index >= 0 && index < static_cast<int>(m_menus.size()) ? &m_menus[index] : nullptr;
}

// Numbers the items of a menu, a popup before its content, and stamps each one with its menu index
// and key. The node list and the signature are optional, but the numbering is the same with or
// without them, so two copies of one menu get equal stamps.
void CAFToolBarManager::WalkMenu(HMENU menu, uint32_t menuIndex, std::vector<AFMenuNode>* nodes, uint32_t* signature)
{
    const int count = ::GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        char text[kMenuTextMax + 1] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = kMenuTextMax;
        if (!::GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info)) continue;
        if (signature) {
            // The id of a popup is left out because it can be a handle value that differs from run
            // to run.
            const uint16_t id = info.hSubMenu ? 0 : static_cast<uint16_t>(info.wID);
            // The bytes are laid out by hand so that the checksum does not depend on structure
            // padding: id 0x1234 goes in as 0x34, 0x12, then the four type bytes. Texts are not
            // part of it, so a menu in another language keeps its signature.
            const uint8_t bytes[6] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(info.fType),
                                      static_cast<uint8_t>(info.fType >> 8), static_cast<uint8_t>(info.fType >> 16),
                                      static_cast<uint8_t>(info.fType >> 24)};
            *signature = static_cast<uint32_t>(crc32(*signature, bytes, sizeof bytes));
        }
        AFMenuNode node;
        // The counter is a member, so it runs on through the recursive calls and no key repeats
        // inside one menu.
        node.key = m_menuItemKey++;
        node.menuIndex = menuIndex;
        node.text = text;
        node.commandId = static_cast<uint16_t>(info.wID);
        node.separator = (info.fType & MFT_SEPARATOR) != 0;
        if (info.hSubMenu) WalkMenu(info.hSubMenu, menuIndex, nodes ? &node.children : nullptr, signature);
        // Taken before the node is moved into the list.
        const uint32_t data = ItemData(menuIndex, node.key);
        if (nodes) nodes->push_back(std::move(node));
        MENUITEMINFOA stamp{};
        stamp.cbSize = sizeof stamp;
        stamp.fMask = MIIM_DATA;
        stamp.dwItemData = data;
        ::SetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &stamp);
    }
}

void CAFToolBarManager::RegisterMenu(UINT menuId, HMENU menu)
{
    if (!menu) return;
    // Restarting at 1 gives a second copy of a menu the same keys as the first, so one set of
    // entries fits all its handles.
    m_menuItemKey = 1;
    auto known = std::find_if(m_menus.begin(), m_menus.end(), [menuId](const AFMenuRecord& r) { return r.menuId == menuId; });
    if (known != m_menus.end()) {
        known->menuHandles.push_back(menu);
        // A further copy of a known menu is only stamped. The recorded tree and signature stay
        // those of the first registration.
        WalkMenu(menu, static_cast<uint32_t>(known - m_menus.begin()), nullptr, nullptr);
    } else {
        AFMenuRecord record;
        CString name;
        AFLoadString(menuId, name);
        AFGetTextField(name, 0, record.name);
        record.menuId = menuId;
        record.signature = 0xFFFFFFFF;
        // The current size is the index that the record gets from push_back below, so the stamps
        // already point to it.
        WalkMenu(menu, static_cast<uint32_t>(m_menus.size()), &record.defaultTree, &record.signature);
        record.customTree = record.defaultTree;
        record.menuHandles.push_back(menu);
        m_menus.push_back(std::move(record));
    }
    // The menu tells its id to whoever meets the handle.
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_MENUDATA;
    info.dwMenuData = menuId;
    ::SetMenuInfo(menu, &info);
    CABFeatureManagerInterface* features = GetFeatureManager();
    // Appended after the walk, so this item gets no key and the signature does not depend on
    // whether the configuration manager is present.
    if (features && features->HasConfigManager()) ::AppendMenuA(menu, MF_STRING, kConfigManagerCommand, kConfigManagerText);
    InsertAddOnMenuItems(menu);
}

bool CAFToolBarManager::IsMenuRegistered(UINT menuId, HMENU menu)
{
    // Id and handle must both match: a known id with a handle not yet recorded gives false.
    for (const AFMenuRecord& record : m_menus)
        if (record.menuId == menuId && std::find(record.menuHandles.begin(), record.menuHandles.end(), menu) != record.menuHandles.end())
            return true;
    return false;
}

bool CAFToolBarManager::GetMenuName(int index, CString& text)
{
    const AFMenuRecord* record = GetMenuRecord(index);
    if (!record) return false;
    text = record->name;
    return true;
}

AFMenuNode* CAFToolBarManager::FindMenuNodeByItemData(uint32_t itemData)
{
    // For a high word of 0 this wraps to a huge number, which the next line refuses. 0x00030005
    // leads to menu index 2 and key 5.
    const uint32_t index = (itemData >> 16) - 1;
    if ((itemData >> 16) == 0 || index >= m_menus.size()) return nullptr;
    // The default tree is searched because it keeps items that the user has removed from the
    // custom one.
    return FindNode(m_menus[index].defaultTree, itemData & 0xFFFF);
}

// --- The tree control ------------------------------------------------------------------------

void CAFToolBarManager::AddTreeLevel(CWnd* tree, HTREEITEM parent, const std::vector<AFMenuNode>& nodes, int menuIndex, bool top)
{
    for (const AFMenuNode& node : nodes) {
        CString text = node.text;
        // Below the top level a separator gets a readable text so that it can be seen and
        // selected. If the string cannot be loaded, the node's own text stays.
        if (!top && node.separator) {
            CString separator;
            if (AFLoadString(kSeparatorTextId, separator)) text = separator;
        }
        const CString display = MakeMenuDisplayText(text);
        TVINSERTSTRUCTA insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<LPSTR>(display.GetString());
        // Same packing as ItemData, so ReadTreeLevel can find the registered node again after the
        // user has moved items around.
        insert.item.lParam = static_cast<LPARAM>(node.key | ((static_cast<uint32_t>(menuIndex) + 1) << 16));
        HTREEITEM item = reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
        // An item that cannot be inserted is left out together with its children.
        if (!item) continue;
        AddTreeLevel(tree, item, node.children, menuIndex, false);
        // Done after the children are in, since an item without children has nothing to expand.
        tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    }
}

bool CAFToolBarManager::FillMenuTree(int menuIndex, CWnd* tree, bool useDefaultTree, ItolmVector<AFMenuEntry>* entries)
{
    if (menuIndex < 0 || menuIndex >= GetMenuCount()) return false;
    if (entries) entries->Clear();
    const AFMenuRecord& record = m_menus[menuIndex];
    // With the default tree the caller's list stays empty, as the menu then shows no
    // customisation.
    if (!useDefaultTree && entries)
        for (const AFMenuEntry& entry : record.entries) entries->PushBack(entry);
    // Without a tree window the call still succeeds and delivers just the entries.
    if (!tree || !tree->GetSafeHwnd()) return true;
    AddTreeLevel(tree, TVI_ROOT, useDefaultTree ? record.defaultTree : record.customTree, menuIndex, true);
    tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(TVI_ROOT));
    // Expanding the items can scroll the control, so the first item is brought back to the top.
    if (HTREEITEM first = reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_GETNEXTITEM, TVGN_ROOT, 0)))
        tree->SendMessage(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(first));
    return true;
}

// Walks the siblings from the given item on and descends into the children of each. A null item,
// as for a leaf or an empty tree, adds nothing.
void CAFToolBarManager::ReadTreeLevel(CWnd* tree, HTREEITEM item, std::vector<AFMenuNode>& nodes)
{
    for (; item; item = reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        char text[kMenuTextMax + 1] = {};
        TVITEMA info{};
        info.mask = TVIF_TEXT | TVIF_PARAM;
        info.hItem = item;
        info.pszText = text;
        info.cchTextMax = kMenuTextMax;
        if (!tree->SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&info))) continue;
        const AFMenuNode* from = FindMenuNodeByItemData(static_cast<uint32_t>(info.lParam));
        // An item whose value leads to no registered node is dropped with everything below it.
        if (!from) continue;
        AFMenuNode node;
        node.key = from->key;
        node.menuIndex = from->menuIndex;
        node.commandId = from->commandId;
        node.separator = from->separator;
        // The text comes from the control, where the user may have changed it, while identity and
        // command come from the registered node.
        node.text = text;
        HTREEITEM child = reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        ReadTreeLevel(tree, child, node.children);
        nodes.push_back(std::move(node));
    }
}

bool CAFToolBarManager::ApplyMenuTree(int menuIndex, CWnd* tree, const ItolmVector<AFMenuEntry>& entries)
{
    if (menuIndex < 0 || menuIndex >= GetMenuCount()) return false;
    AFMenuRecord& record = m_menus[menuIndex];
    record.entries.clear();
    for (size_t i = 0; i < entries.Size(); ++i) record.entries.push_back(*entries.Element(i));
    // Entries are matched by the stamped item data, so this runs before the rebuild below, which
    // appends items without such data. With no tree window it is all that happens to the menus.
    for (HMENU menu : record.menuHandles) ApplyMenuEntries(menu, record.entries);
    if (!tree || !tree->GetSafeHwnd()) return true;
    // Makes WriteMenuBlob store the tree as well as the entries.
    record.treeCustomised = true;
    record.customTree.clear();
    std::vector<AFMenuNode> rebuilt;
    ReadTreeLevel(tree, reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_GETNEXTITEM, TVGN_ROOT, 0)), rebuilt);
    // The search above looks into m_menus; the record is still the same element.
    m_menus[menuIndex].customTree = std::move(rebuilt);
    // ResetMenus passes over menus without this mark.
    m_menus[menuIndex].edited = true;
    for (HMENU menu : m_menus[menuIndex].menuHandles) BuildMenuFromTree(menu, m_menus[menuIndex].customTree);
    return true;
}

// --- Menus from entries and trees ------------------------------------------------------------

void CAFToolBarManager::ApplyMenuEntries(HMENU menu, const std::vector<AFMenuEntry>& entries)
{
    // The count is asked anew on every pass because a removal shrinks the menu. The position
    // advances only when the item stays.
    for (int position = 0; position < ::GetMenuItemCount(menu);) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_SUBMENU;
        if (!::GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info)) {
            ++position;
            continue;
        }
        const AFMenuEntry* entry = FindEntry(entries, static_cast<uint32_t>(info.dwItemData));
        if (entry && entry->removed) {
            ::RemoveMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
            // RemoveMenu merely detaches a popup, so its handle has to be destroyed here or it
            // would leak.
            if (info.hSubMenu) ::DestroyMenu(info.hSubMenu);
            continue;
        }
        if (entry) {
            MENUITEMINFOA rename{};
            rename.cbSize = sizeof rename;
            // With this mask the id, the type, the popup and the stamped data stay as they are.
            // The call just reads the text, hence the const_cast.
            rename.fMask = MIIM_STRING;
            rename.dwTypeData = const_cast<LPSTR>(entry->text.GetString());
            ::SetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &rename);
        }
        if (info.hSubMenu) ApplyMenuEntries(info.hSubMenu, entries);
        ++position;
    }
}

namespace {

// Appends the nodes in order and stops at the first failure, leaving in the menu what was already
// added.
bool FillMenu(HMENU menu, const std::vector<AFMenuNode>& tree)
{
    for (const AFMenuNode& node : tree) {
        BOOL ok;
        if (node.separator) {
            ok = ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else if (!node.children.empty()) {
            HMENU popup = ::CreatePopupMenu();
            if (!popup) return false;
            // Until it is appended the popup belongs to this function, which must destroy it on
            // failure. After a successful append the parent menu owns it.
            if (!FillMenu(popup, node.children)) {
                ::DestroyMenu(popup);
                return false;
            }
            ok = ::AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), node.text);
            if (!ok) ::DestroyMenu(popup);
        } else {
            ok = ::AppendMenuA(menu, MF_STRING, node.commandId, node.text);
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace

void CAFToolBarManager::BuildMenuFromTree(HMENU menu, const std::vector<AFMenuNode>& tree)
{
    // DeleteMenu also destroys the popup of an item. The break keeps a failing call from looping
    // forever, since the count would not fall.
    while (::GetMenuItemCount(menu) > 0)
        if (!::DeleteMenu(menu, 0, MF_BYPOSITION)) break;
    FillMenu(menu, tree);
}

void CAFToolBarManager::ResetMenus()
{
    for (AFMenuRecord& record : m_menus) {
        if (!record.edited) continue;
        record.entries.clear();
        // Copied rather than moved, because the default tree is still needed for lookups and for
        // later resets.
        record.customTree = record.defaultTree;
        for (HMENU menu : record.menuHandles) BuildMenuFromTree(menu, record.customTree);
    }
}

// --- The menu blob ---------------------------------------------------------------------------

bool CAFToolBarManager::WriteMenuBlob(std::vector<uint8_t>& bytes)
{
    // The first pass measures and the second writes, and both must skip and count alike or the
    // writes would leave the buffer. The blob holds a header of three words, the string table, the
    // menu count and then the menus one after another.
    uint32_t strings = 0;
    size_t textBytes = 0, words = 0;
    for (const AFMenuRecord& record : m_menus) {
        for (const AFMenuEntry& entry : record.entries) {
            if (entry.removed) continue;
            ++strings;
            textBytes += static_cast<size_t>(entry.text.GetLength()) + 1;
        }
        // Three words for an entry, plus four for the menu: id, signature, entry count and node
        // count.
        words += 3 * record.entries.size() + 4;
        if (record.treeCustomised) words += 2 * CountNodes(record.customTree);
    }
    // Rounded up to a multiple of 4 so that the words after the table stay aligned: 10 bytes of
    // text take 12, and 12 stay 12.
    const size_t table = (textBytes + 3) & ~static_cast<size_t>(3);
    // The 16 covers the header and the menu count. Filling with 0 also supplies the terminators
    // and the padding, which are not written below.
    bytes.assign(16 + table + 4 * words, 0);
    Put32(bytes, 0, kMenuBlobMagic);
    Put32(bytes, 4, strings);
    Put32(bytes, 8, static_cast<uint32_t>(table));
    size_t at = 12;
    for (const AFMenuRecord& record : m_menus) {
        for (const AFMenuEntry& entry : record.entries) {
            if (entry.removed) continue;
            std::memcpy(&bytes[at], entry.text.GetString(), static_cast<size_t>(entry.text.GetLength()));
            at += static_cast<size_t>(entry.text.GetLength()) + 1;
        }
    }
    at = 12 + table;
    Put32(bytes, at, static_cast<uint32_t>(m_menus.size()));
    at += 4;
    // Numbers the strings from 1 across all menus, in the order in which they were copied into the
    // table. A removed entry stores 0 and uses up no number.
    uint32_t index = 1;
    for (const AFMenuRecord& record : m_menus) {
        Put32(bytes, at, record.menuId);
        Put32(bytes, at + 4, record.signature);
        Put32(bytes, at + 8, static_cast<uint32_t>(record.entries.size()));
        at += 12;
        for (const AFMenuEntry& entry : record.entries) {
            Put32(bytes, at, entry.itemData);
            Put32(bytes, at + 4, entry.removed ? 0 : index++);
            Put32(bytes, at + 8, entry.removed ? 1 : 0);
            at += 12;
        }
        std::vector<uint32_t> nodes;
        if (record.treeCustomised) FlattenTree(record.customTree, nodes);
        // Counts the top level alone, as deeper counts stand with their parents. For a menu
        // without a custom tree the 0 tells the reader to work from the entries.
        Put32(bytes, at, record.treeCustomised ? static_cast<uint32_t>(record.customTree.size()) : 0);
        at += 4;
        for (uint32_t value : nodes) {
            Put32(bytes, at, value);
            at += 4;
        }
    }
    return true;
}

void CAFToolBarManager::ApplyMenuBlob()
{
    std::vector<uint8_t>& blob = m_chunks[kMenuChunk];
    if (!m_chunkLoaded[kMenuChunk] || blob.empty()) return;
    // The chunk is taken out and marked as not loaded before it is applied, so a second call finds
    // nothing and the entries are not added twice.
    const std::vector<uint8_t> taken = std::move(blob);
    blob.clear();
    m_chunkLoaded[kMenuChunk] = false;
    ApplyMenuBlobData(taken.data(), static_cast<uint32_t>(taken.size()));
}

// Reads count nodes with all their descendants and advances the shared offset past them. Removals
// and new texts come from the record's entries, which must therefore be read before the tree.
// False means that the whole tree is to be discarded.
bool CAFToolBarManager::ReadBlobTreeLevel(const uint8_t* bytes, uint32_t size, uint32_t& offset, uint32_t count, int depth,
                                          AFMenuRecord& record, std::vector<AFMenuNode>& level)
{
    // Bounds the recursion for damaged data. A leaf also makes a call one level deeper with a
    // count of 0, so nodes can sit at depths 0 to 63.
    if (depth > kDeepestMenu) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t itemData = 0, children = 0;
        if (!Read32(bytes, size, offset, itemData) || !Read32(bytes, size, offset, children)) return false;
        // Every node takes 8 bytes: more children than bytes left is a damaged blob.
        if (children > (size - offset) / 8) return false;
        AFMenuNode node;
        const AFMenuNode* from = FindMenuNodeByItemData(itemData);
        const AFMenuEntry* entry = FindEntry(record.entries, itemData);
        // A node that is unknown or removed is not kept, and the children read into it vanish with
        // it.
        const bool keep = from && !(entry && entry->removed);
        if (from) {
            node.key = from->key;
            node.menuIndex = from->menuIndex;
            node.commandId = from->commandId;
            node.separator = from->separator;
            node.text = entry ? entry->text : from->text;
        }
        // The children are read in any case, so that the stream stays in step.
        if (!ReadBlobTreeLevel(bytes, size, offset, children, depth + 1, record, node.children)) return false;
        if (keep) level.push_back(std::move(node));
    }
    return true;
}

// Reads what WriteMenuBlob lays out. Menus are applied one at a time, so when a later one is
// damaged or does not match, the earlier ones keep their customisation.
void CAFToolBarManager::ApplyMenuBlobData(const uint8_t* bytes, uint32_t size)
{
    uint32_t offset = 0, magic = 0, stringCount = 0, tableSize = 0;
    if (!bytes || size < 12 || !Read32(bytes, size, offset, magic) || magic != kMenuBlobMagic) return;
    // These two reads cannot fail, because the size was checked to cover all 12 header bytes.
    Read32(bytes, size, offset, stringCount);
    Read32(bytes, size, offset, tableSize);
    if (tableSize > size - 12) return;
    // The strings, each ended by a 0 byte inside the table.
    std::vector<CString> strings;
    const uint32_t tableEnd = 12 + tableSize;
    // The string count ends the loop before padding bytes are taken for empty strings, and the
    // table end stops it when the count is too large.
    for (uint32_t at = 12; strings.size() < stringCount && at < tableEnd;) {
        const void* end = std::memchr(bytes + at, 0, tableEnd - at);
        if (!end) break;
        const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - (bytes + at));
        strings.emplace_back(reinterpret_cast<const char*>(bytes + at), static_cast<int>(length));
        at += length + 1;
    }
    // WriteMenuBlob stores a multiple of 4, which this leaves unchanged.
    offset = 12 + (tableSize & ~3u);
    uint32_t menuCount = 0;
    if (!Read32(bytes, size, offset, menuCount)) return;
    for (uint32_t m = 0; m < menuCount; ++m) {
        uint32_t menuId = 0, signature = 0, entryCount = 0;
        if (!Read32(bytes, size, offset, menuId) || !Read32(bytes, size, offset, signature) ||
            !Read32(bytes, size, offset, entryCount))
            return;
        auto known = std::find_if(m_menus.begin(), m_menus.end(), [menuId](const AFMenuRecord& r) { return r.menuId == menuId; });
        // A menu that is not registered, or changed since it was saved, ends the blob here.
        if (known == m_menus.end() || known->signature != signature) return;
        // Dividing avoids the overflow that entryCount * 12 could cause. With 36 bytes left at
        // most 3 entries pass, and the reads in the loop then need no checks.
        if (entryCount > (size - offset) / 12) return;
        AFMenuRecord& record = *known;
        for (uint32_t e = 0; e < entryCount; ++e) {
            uint32_t itemData = 0, stringIndex = 0, flags = 0;
            Read32(bytes, size, offset, itemData);
            Read32(bytes, size, offset, stringIndex);
            Read32(bytes, size, offset, flags);
            AFMenuEntry entry;
            entry.itemData = itemData;
            entry.removed = (flags & 1) != 0;
            // Number 1 is strings[0]. A number of 0 or one beyond the table leaves the text empty.
            if (!entry.removed && stringIndex != 0 && stringIndex <= strings.size()) entry.text = strings[stringIndex - 1];
            record.entries.push_back(entry);
        }
        // Set before the tree is read, so that ResetMenus also restores a menu whose stored tree
        // turns out to be damaged.
        record.edited = true;
        uint32_t nodeCount = 0;
        if (!Read32(bytes, size, offset, nodeCount)) return;
        if (nodeCount != 0) {
            std::vector<AFMenuNode> tree;
            if (nodeCount > (size - offset) / 8 || !ReadBlobTreeLevel(bytes, size, offset, nodeCount, 0, record, tree)) return;
            // Replaced only after the complete tree was read, so a damaged one leaves the old tree
            // and the live menus alone.
            record.customTree = std::move(tree);
            record.treeCustomised = true;
            for (HMENU menu : record.menuHandles) BuildMenuFromTree(menu, record.customTree);
        } else {
            // Without a stored tree the entries are worked into the existing tree and the live
            // menus, which are changed in place and not rebuilt.
            ApplyEntriesToTree(record.customTree, record.entries);
            for (HMENU menu : record.menuHandles) ApplyMenuEntries(menu, record.entries);
        }
    }
}
