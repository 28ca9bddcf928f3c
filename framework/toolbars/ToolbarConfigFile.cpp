// The toolbar configuration file (".tbc"): tagged chunks with the bars' visibility, the
// application's extra blob, the menu customisation and the user chunks, then a layout section
// with the dock place, rectangle and layout lists of every bar that is not where its definition
// puts it.
#include "framework/toolbars/ToolbarManager.h"

#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/CAFToolbar.h"
#include "mfc/WinApp.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"

#include <algorithm>

namespace {

// ReadConfigData takes nothing from a file whose first two values differ from these, so raising
// kVersion makes existing files count as empty.
constexpr uint32_t kMagic = 0xF79104F1;
constexpr uint32_t kVersion = 3;
constexpr uint32_t kVisibilityTag = 40;
constexpr uint32_t kExtraTag = 50;
constexpr uint32_t kMenuTag = 70;
constexpr uint32_t kLayoutTag = 90;
constexpr uint32_t kUserChunkTag = 100;
constexpr uint32_t kLayoutVersion = 2;
constexpr UINT kEasyModeNameId = 2425;
constexpr char kSection[] = "TBConfig";
constexpr char kDisableKey[] = "DisableTBC";
// Nothing of the file is read beyond this size.
constexpr DWORD kLargestFile = 64u << 20;

// Writes the low byte first: 0x01020304 becomes 04 03 02 01, the order Reader::U32 expects.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Keeps the low 16 bits. A coordinate of -5 is stored as FB FF, and Reader::S16 extends the sign
// to give -5 again.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The size counts the data alone, without the eight bytes of tag and size.
void PutChunk(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& data)
{
    Put32(out, tag);
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Reads little-endian values; past the end every read yields 0.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    uint32_t U32()
    {
        // The position never passes m_size, so the subtraction cannot wrap. A partial value uses
        // up the rest: with three bytes left the result is 0 and Remaining becomes 0.
        if (m_size - m_at < 4) {
            m_at = m_size;
            return 0;
        }
        // The top byte is widened to unsigned before the shift, since a value of 0x80 or more
        // would not fit a signed int.
        const uint32_t v = m_bytes[m_at] | (m_bytes[m_at + 1] << 8) | (m_bytes[m_at + 2] << 16) |
                           (static_cast<uint32_t>(m_bytes[m_at + 3]) << 24);
        m_at += 4;
        return v;
    }
    uint32_t U16()
    {
        if (m_size - m_at < 2) {
            m_at = m_size;
            return 0;
        }
        const uint32_t v = m_bytes[m_at] | (m_bytes[m_at + 1] << 8);
        m_at += 2;
        return v;
    }
    int32_t S16() { return static_cast<int16_t>(U16()); }
    // Up to `count` bytes, as many as there are.
    std::vector<uint8_t> Bytes(uint32_t count)
    {
        const size_t n = std::min<size_t>(count, m_size - m_at);
        std::vector<uint8_t> out(m_bytes + m_at, m_bytes + m_at + n);
        m_at += n;
        return out;
    }
    void Skip(uint64_t count) { m_at += static_cast<size_t>(std::min<uint64_t>(count, m_size - m_at)); }
    size_t Remaining() const { return m_size - m_at; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

// Null when there is no main window or it does not implement the interface, so callers test the
// result.
IAFToolBarFrame* MainFrameHooks() { return dynamic_cast<IAFToolBarFrame*>(CAFToolBarManager::GetMainWindow()); }

}  // namespace

// Without an application the path is left empty and the result is still true. Easy mode uses a
// file of its own: with the name "Easy", "bars.tbc" becomes "barsEasy.tbc".
bool CAFToolBarManager::GetConfigPath(CString& path)
{
    path.Empty();
    CAFWinApp* app = AFGetApp();
    if (!app) return true;
    app->GetLocalizedFilePath("tbc", false, path);
    if (app->IsEasyMode()) {
        CString name;
        AFLoadString(kEasyModeNameId, name);
        path.Replace(".tbc", name + ".tbc");
    }
    return true;
}

// A nonzero profile value turns saving off; LoadConfig does not look at it.
bool CAFToolBarManager::SaveConfig()
{
    CWinApp* app = AfxGetApp();
    if (app && app->GetProfileInt(kSection, kDisableKey, 0) != 0) return false;
    CString path;
    GetConfigPath(path);
    return WriteConfigFile(path);
}

bool CAFToolBarManager::LoadConfig()
{
    CString path;
    GetConfigPath(path);
    return ReadConfigFile(path);
}

// Lists and menus are reset before the read, so that the file's entries are laid over a fresh
// state. The result of the read is ignored: ApplyConfig runs even when the file cannot be opened.
bool CAFToolBarManager::ReloadConfig(LPCSTR path)
{
    RebuildLayoutLists();
    ResetMenus();
    ReadConfigFile(path);
    return ApplyConfig();
}

void CAFToolBarManager::FreeChunks()
{
    for (int i = 0; i < kChunkSlots; ++i) {
        m_chunks[i].clear();
        // clear alone keeps the capacity; this asks for the memory to be given back.
        m_chunks[i].shrink_to_fit();
        m_chunkLoaded[i] = false;
    }
}

// --- Writing ---------------------------------------------------------------------------------

void CAFToolBarManager::WriteBarEntries(std::vector<uint8_t>& out)
{
    bool first = true;
    CWnd* main = GetMainWindow();
    for (AFToolBarRecord& record : m_records) {
        CAFToolbar* bar = record.bar;
        if (!bar || !bar->GetSafeHwnd()) continue;
        CWnd* parent = bar->GetParent();
        const bool floating = bar->IsFloating() != FALSE;
        const int parentId = parent ? parent->GetDlgCtrlID() : 0;
        // A docked bar that sits in its recorded dock bar and has no saved placement needs no
        // entry. A floating bar gets one regardless.
        if (!floating && !record.savePlacement && static_cast<uint32_t>(parentId) == record.dockBarId) continue;
        // The section header waits for the first bar that needs an entry, so with no such bar the
        // file has no layout section.
        if (first) {
            Put32(out, kLayoutTag);
            Put32(out, kLayoutVersion);
            first = false;
        }
        // The stored lists and signature belong together.
        record.EnsureLayoutLists();
        CRect rect;
        bar->GetWindowRect(&rect);
        // 0xFFFF marks a floating bar and another nonzero value is the parent's control id. With 0
        // the rectangle stays in screen coordinates.
        uint32_t dock = 0;
        if (floating) {
            dock = 0xFFFF;
            if (main && main->GetSafeHwnd()) {
                CRect mainRect;
                main->GetWindowRect(&mainRect);
                // Stored relative to the main window's corner: a bar at 130 with the window at 100
                // is saved as 30.
                rect.OffsetRect(-mainRect.left, -mainRect.top);
            }
        } else if (record.dockStyle != 0 && parent) {
            dock = static_cast<uint32_t>(parentId);
            CRect parentRect;
            parent->GetWindowRect(&parentRect);
            rect.OffsetRect(-parentRect.left, -parentRect.top);
        }
        // The fields from here on must keep the order and widths that ReadConfigData uses,
        // including the fixed part it skips for a bar whose signature differs.
        Put16(out, record.id);
        Put32(out, record.layoutSignature);
        Put16(out, dock);
        Put16(out, static_cast<uint32_t>(rect.left));
        Put16(out, static_cast<uint32_t>(rect.top));
        Put16(out, static_cast<uint32_t>(rect.right));
        Put16(out, static_cast<uint32_t>(rect.bottom));
        // A count is 16 bits wide: a longer list is stored up to what its count can say.
        const std::vector<AFToolBarLayoutEntry>* lists[3] = {&record.itemLayout, &record.controlLayout, &record.separatorLayout};
        size_t counts[3];
        for (int k = 0; k < 3; ++k) {
            counts[k] = std::min<size_t>(lists[k]->size(), 0xFFFF);
            Put16(out, static_cast<uint32_t>(counts[k]));
        }
        for (int k = 0; k < 3; ++k) {
            for (size_t i = 0; i < counts[k]; ++i) {
                const AFToolBarLayoutEntry& entry = (*lists[k])[i];
                Put16(out, static_cast<uint32_t>(entry.originBarId));
                Put16(out, static_cast<uint32_t>(entry.id));
                Put16(out, static_cast<uint32_t>(entry.x));
                Put16(out, static_cast<uint32_t>(entry.y));
            }
        }
    }
}

bool CAFToolBarManager::WriteConfigFile(LPCSTR path)
{
    // The hook runs before any chunk is collected, so a blob it passes to SetExtraBlob still gets
    // into this file.
    if (IAFToolBarFrame* hooks = MainFrameHooks()) hooks->OnToolBarConfigSaving();
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;

    std::vector<uint8_t> out;
    Put32(out, kMagic);
    Put32(out, kVersion);
    std::vector<uint8_t> chunk;
    // A loaded visibility chunk that was not applied yet is dropped; the file gets the state the
    // bars have now.
    m_chunks[kVisibilityChunk].clear();
    m_chunkLoaded[kVisibilityChunk] = false;
    GetVisibilityBlob(chunk);
    PutChunk(out, kVisibilityTag, chunk);
    if (m_chunkLoaded[kExtraChunk] && !m_chunks[kExtraChunk].empty()) {
        PutChunk(out, kExtraTag, m_chunks[kExtraChunk]);
        // The extra blob goes into one file. A later save contains it again only after
        // SetExtraBlob or a read has filled it anew.
        m_chunks[kExtraChunk].clear();
    }
    m_chunks[kMenuChunk].clear();
    m_chunkLoaded[kMenuChunk] = false;
    chunk.clear();
    WriteMenuBlob(chunk);
    PutChunk(out, kMenuTag, chunk);
    chunk.clear();
    SaveChunks(chunk);
    if (!chunk.empty()) PutChunk(out, kUserChunkTag, chunk);
    // The layout section has to come last: it stores no length, and its reader takes what follows
    // as further bars until an id of 0.
    WriteBarEntries(out);

    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    ::CloseHandle(file);
    // A file that could not be written whole is no configuration.
    return ok && written == out.size();
}

// --- Reading ---------------------------------------------------------------------------------

bool CAFToolBarManager::ReadConfigFile(LPCSTR path)
{
    FreeChunks();
    // Set before the file is opened, so a missing file also counts as read.
    m_configRead = true;
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD stated = ::GetFileSize(file, nullptr);
    // An unknown size gives an empty buffer, and a file above the limit is read up to the limit.
    std::vector<uint8_t> bytes(stated == INVALID_FILE_SIZE ? 0 : std::min(stated, kLargestFile));
    DWORD got = 0;
    if (!bytes.empty() && !::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    ::CloseHandle(file);
    // Cut to the bytes that really arrived. After a failed read nothing is left, the magic reads
    // as 0, and ReadConfigData returns true with no chunk loaded.
    bytes.resize(got);
    return ReadConfigData(bytes.data(), bytes.size());
}

bool CAFToolBarManager::ReadConfigData(const uint8_t* bytes, size_t size)
{
    FreeChunks();
    m_configRead = true;
    Reader in(bytes, size);
    // The two reads happen in file order because || evaluates its left side first. A foreign or
    // empty file is not an error; it just loads nothing.
    if (in.U32() != kMagic || in.U32() != kVersion) return true;
    for (;;) {
        // At the end of the data this yields 0, which matches no tag, so the loop ends below with
        // true.
        const uint32_t tag = in.U32();
        int slot = -1;
        switch (tag) {
        case kVisibilityTag: slot = kVisibilityChunk; break;
        case kExtraTag: slot = kExtraChunk; break;
        case kMenuTag: slot = kMenuChunk; break;
        case kUserChunkTag: slot = kUserChunk; break;
        default: break;
        }
        if (slot >= 0) {
            // A chunk that runs past the end of the file keeps what is there.
            const uint32_t stated = in.U32();
            m_chunks[slot] = in.Bytes(stated);
            m_chunkLoaded[slot] = true;
            // User chunks are handed on during the read, while the visibility, extra and menu
            // chunks stay in m_chunks until they are asked for.
            if (tag == kUserChunkTag) DispatchChunks();
            continue;
        }
        if (tag != kLayoutTag) return true;
        // An unexpected layout version is the one case that returns false; chunks read before it
        // remain loaded.
        if (in.U32() != kLayoutVersion) return false;
        for (;;) {
            const uint32_t id = in.U16();
            // The writer puts no end mark after the last bar. Reading past the end gives 0, which
            // serves as one.
            if (id == 0) return true;
            AFToolBarRecord* record = FindRecord(id);
            if (!record) return true;
            const uint32_t computed = record->ComputeSignature();
            const uint32_t stored = in.U32();
            // The signature shows whether the bar still matches the one that was saved. If not,
            // the entry is stepped over and the record keeps its own placement and lists.
            if (computed != stored) {
                // Skips the dock and the four coordinates, ten bytes. Entries take eight bytes
                // each, so counts of 5, 1 and 2 skip 64 more and land on the next bar's id.
                in.Skip(2 + 4 * 2);
                const uint64_t items = in.U16(), controls = in.U16(), separators = in.U16();
                in.Skip(8 * (items + controls + separators));
                continue;
            }
            // Also makes WriteBarEntries store this bar again on the next save, even when it sits
            // in its dock bar.
            record->savePlacement = true;
            record->dockBarId = in.U16();
            record->placement.left = in.S16();
            record->placement.top = in.S16();
            record->placement.right = in.S16();
            record->placement.bottom = in.S16();
            // Braced initialisers are evaluated from left to right, so the counts are read in file
            // order: items, controls, separators.
            const uint32_t counts[3] = {in.U16(), in.U16(), in.U16()};
            std::vector<AFToolBarLayoutEntry>* lists[3] = {&record->itemLayout, &record->controlLayout, &record->separatorLayout};
            for (int k = 0; k < 3; ++k) {
                lists[k]->clear();
                for (uint32_t i = 0; i < counts[k]; ++i) {
                    // A file that ends inside the lists keeps the entries it holds; the counts
                    // of a damaged file do not make up entries of zeros.
                    if (in.Remaining() < 8) {
                        // Fewer than eight bytes are left, so this moves to the end. The remaining
                        // lists then stay empty and the next id reads as 0, which ends the
                        // section.
                        in.Skip(8);
                        break;
                    }
                    AFToolBarLayoutEntry entry;
                    entry.originBarId = static_cast<int32_t>(in.U16());
                    entry.id = static_cast<int32_t>(in.U16());
                    entry.x = in.S16();
                    entry.y = in.S16();
                    lists[k]->push_back(entry);
                }
            }
            record->layoutListsReady = true;
        }
    }
}

// --- Visibility and extra blob ---------------------------------------------------------------

bool CAFToolBarManager::GetVisibilityBlob(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    Put32(bytes, AFTB_PSEUDO_RAW_MASK);
    Put32(bytes, m_visibilityMask);
    Put32(bytes, AFTB_PSEUDO_FLAG);
    Put32(bytes, m_flag2089 ? 1 : 0);
    for (const AFToolBarRecord& record : m_records) {
        Put32(bytes, record.id);
        Put32(bytes, record.visible ? 1 : 0);
    }
    return true;
}

bool CAFToolBarManager::SetVisibilityBlob(const uint8_t* bytes, uint32_t size)
{
    IAFToolBarFrame* hooks = MainFrameHooks();
    Reader in(bytes, size);
    // Only whole pairs count: of 20 bytes, two pairs are read and the last four ignored.
    for (uint32_t pair = 0; pair < size / 8; ++pair) {
        const uint32_t key = in.U32(), value = in.U32();
        // This key switches the whole mask on or off, while the raw key restores the exact bits.
        if (key == AFTB_PSEUDO_VISIBILITY) m_visibilityMask = value ? 0xFFFFFFFF : 0;
        else if (key == AFTB_PSEUDO_RAW_MASK) m_visibilityMask = value;
        else SetToolBarVisible(key, value != 0);
        // Called after the value has taken effect, for pseudo keys as well as bars.
        if (hooks) hooks->OnToolBarVisibilityLoaded(key, value);
    }
    return true;
}

void CAFToolBarManager::ApplyVisibilityBlob()
{
    std::vector<uint8_t>& blob = m_chunks[kVisibilityChunk];
    if (!m_chunkLoaded[kVisibilityChunk] || blob.empty()) return;
    // The bytes are moved out and the slot is cleared before they are applied. A second call then
    // does nothing, and a hook that touches the chunk cannot change the data being read.
    const std::vector<uint8_t> taken = std::move(blob);
    blob.clear();
    m_chunkLoaded[kVisibilityChunk] = false;
    SetVisibilityBlob(taken.data(), static_cast<uint32_t>(taken.size()));
}

// Copies the bytes. A null pointer stores an empty blob whatever the size says, and
// WriteConfigFile leaves an empty blob out.
void CAFToolBarManager::SetExtraBlob(const void* bytes, uint32_t size)
{
    const auto* b = static_cast<const uint8_t*>(bytes);
    m_chunks[kExtraChunk].assign(b, b + (b ? size : 0));
    m_chunkLoaded[kExtraChunk] = true;
}

// The pointer leads into the manager's own storage and is not to be freed by the caller. It is
// good until the blob is set, freed or saved, or a configuration is read.
bool CAFToolBarManager::GetExtraBlob(const uint8_t*& bytes, uint32_t& size)
{
    const std::vector<uint8_t>& blob = m_chunks[kExtraChunk];
    bytes = blob.empty() ? nullptr : blob.data();
    size = static_cast<uint32_t>(blob.size());
    return !blob.empty();
}

void CAFToolBarManager::FreeExtraBlob()
{
    m_chunks[kExtraChunk].clear();
    m_chunkLoaded[kExtraChunk] = false;
}
