/*
 * Keeps the item store in memory as a list of groups and converts it to and from a flat run of
 * tagged chunks. The constructor loads through Read and Load, and the destructor saves through
 * Write before the buffers are freed. In the file a header chunk announces the groups, and each
 * group chunk is followed by its items. Load relies on that order, because the counts size the
 * containers that later chunks fill in. Items hold raw buffers, which FreeItems and SetItem
 * release.
 */
#include "framework/core/FrameworkCacheFile.h"

#include "framework/core/InstallPaths.h"
#include "mfc/Exception.h"
#include "mfc/File.h"
#include "mfc/FileException.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/ShellPath.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kItemTag = 17;
constexpr uint32_t kGroupTag = 18;
constexpr uint32_t kHeaderTag = 19;
// The version Write stores; Load also accepts 1 and reads it with the same layout.
constexpr uint32_t kVersion = 2;
// The smallest chunks: an item with empty texts and no data, a group without a name.
constexpr size_t kMinItemChunk = 8 + 21;
// Eight bytes of tag and chunk size, then the item count, three values and the name length at 4
// bytes each: 8 + 20 = 28.
constexpr size_t kMinGroupChunk = 8 + 20;

// Bounds-checked cursor over bytes it does not own. The position never passes the size, so
// Remaining cannot wrap below zero. A failed read may already have consumed a length, so the
// caller has to stop there.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    size_t Remaining() const { return m_size - m_pos; }
    bool U32(uint32_t& v)
    {
        if (Remaining() < 4) return false;
        const uint8_t* p = m_data + m_pos;
        // Least significant byte first, matching putU32: the bytes 13 00 00 00 in hex give 19. The
        // cast keeps a top byte of 0x80 or more from being shifted into the sign of an int.
        v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        m_pos += 4;
        return true;
    }
    bool U8(uint8_t& v)
    {
        if (Remaining() < 1) return false;
        v = m_data[m_pos++];
        return true;
    }
    bool Text(CString& text)
    {
        uint32_t n = 0;
        if (!U32(n) || Remaining() < n) return false;
        text = CString(reinterpret_cast<const char*>(m_data + m_pos), static_cast<int>(n));
        m_pos += n;
        return true;
    }
    // Allocates a copy that the caller must release with delete[]. The length is checked before
    // the allocation, so a damaged one cannot request more than the bytes left. Length 0 gives a
    // null pointer.
    bool Data(uint8_t*& data, uint32_t& size)
    {
        uint32_t n = 0;
        if (!U32(n) || Remaining() < n) return false;
        data = nullptr;
        size = n;
        if (n != 0) {
            data = new uint8_t[n];
            std::memcpy(data, m_data + m_pos, n);
            m_pos += n;
        }
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Clears the pointers as well, so a second call on the same item does no harm; other copies of the
// item are left with dangling pointers.
void freeItem(CacheItem& item)
{
    delete[] item.data1;
    delete[] item.data2;
    item.data1 = item.data2 = nullptr;
    item.size1 = item.size2 = 0;
}

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes the length, then the bytes, the form Text and Data read back. With size 0 the pointer is
// not used and may be null.
void putBytes(std::vector<uint8_t>& out, const void* data, uint32_t size)
{
    putU32(out, size);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (size) out.insert(out.end(), p, p + size);
}

}  // namespace

// The result of Read is ignored: a missing or unreadable file simply starts an empty store.
CABMaterialCacheFile::CABMaterialCacheFile(LPCSTR path)
{
    if (path) m_path = path;
    Read(GetPath());
}

CABMaterialCacheFile::~CABMaterialCacheFile()
{
    // Must come before FreeItems, since Write still reads the items' buffers.
    Write(GetPath());
    FreeItems();
}

CString CABMaterialCacheFile::GetPath() const
{
    if (!m_path.IsEmpty()) return m_path;
    CString installPath;
    GetInstallPath(installPath, false);
    char buffer[MAX_PATH + 8] = {};
    // At most MAX_PATH characters are copied into a larger zeroed buffer, so the text stays
    // terminated. A name such as App.exe then ends as App.tlmat.
    std::strncpy(buffer, installPath, MAX_PATH);
    ::PathRemoveExtensionA(buffer);
    return CString(buffer) + ".tlmat";
}

void CABMaterialCacheFile::FreeItems()
{
    for (CacheGroup& group : m_groups)
        for (CacheItem& item : group.items) freeItem(item);
    m_groups.clear();
}

CacheGroup* CABMaterialCacheFile::FindGroup(LPCSTR name)
{
    for (CacheGroup& group : m_groups)
        if (group.name == name) return &group;
    return nullptr;
}

// Groups live in a list, so the returned reference survives later additions; it ends when Read or
// Load replaces the store.
CacheGroup& CABMaterialCacheFile::AddGroup(LPCSTR name)
{
    if (CacheGroup* group = FindGroup(name)) return *group;
    m_groups.emplace_back();
    m_groups.back().name = name;
    return m_groups.back();
}

// Buffers must come from new uint8_t[], as they are released with delete[]. Appending can move the
// group's items, so pointers to them do not last across calls.
void CABMaterialCacheFile::SetItem(CacheGroup& group, const CacheItem& item)
{
    for (CacheItem& existing : group.items) {
        if (existing.id == item.id) {
            // An item passed back with the same buffer, for instance to change only its text, must
            // keep it; only a buffer being replaced is freed.
            if (existing.data1 != item.data1) delete[] existing.data1;
            if (existing.data2 != item.data2) delete[] existing.data2;
            existing = item;
            return;
        }
    }
    group.items.push_back(item);
}

bool CABMaterialCacheFile::Read(LPCSTR path)
{
    // The old contents go first, so the store is empty even when the file cannot be opened.
    FreeItems();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
    std::vector<uint8_t> bytes;
    try {
        ULONGLONG length = file.GetLength();
        // An empty file counts as a failure, and the upper limit keeps the size within the UINT
        // given to CFile::Read.
        if (length == 0 || length > 0x7FFFFFFF) return false;
        bytes.resize(static_cast<size_t>(length));
        if (file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size()) return false;
        file.Close();
    } catch (CException* e) {
        // MFC throws exceptions by pointer, and the handler has to release them with Delete.
        e->Delete();
        return false;
    }
    return Load(bytes.data(), bytes.size());
}

// Groups and items announced by a count exist at once with default values, and their chunks then
// fill them in order.
bool CABMaterialCacheFile::Load(const uint8_t* data, size_t size)
{
    FreeItems();
    Reader in(data, size);
    uint32_t groupCount = 0;
    auto group = m_groups.end();
    bool haveGroup = false;
    size_t groupsSeen = 0;
    size_t itemIndex = 0;
    while (!in.AtEnd()) {
        uint32_t tag = 0;
        uint32_t chunkSize = 0;
        // The chunk size is consumed but not used: each body's extent follows from its tag and its
        // own lengths.
        if (!in.U32(tag) || !in.U32(chunkSize)) return false;
        if (tag == kHeaderTag) {
            uint32_t version = 0;
            if (!in.U32(version)) return false;
            if (version != 1 && version != kVersion) return false;
            if (!in.U32(groupCount)) return false;
            // Every group takes a chunk of its own: a count beyond the bytes left is damage.
            if (groupCount > in.Remaining() / kMinGroupChunk) return false;
            FreeItems();
            m_groups.resize(groupCount);
            group = m_groups.end();
            haveGroup = false;
            groupsSeen = 0;
        } else if (tag == kGroupTag) {
            if (groupsSeen >= m_groups.size()) return false;
            // The first group chunk takes the first list element and each later one the next;
            // haveGroup avoids advancing from the end iterator.
            group = haveGroup ? std::next(group) : m_groups.begin();
            haveGroup = true;
            ++groupsSeen;
            itemIndex = 0;
            uint32_t itemCount = 0;
            CacheGroup read;
            if (!in.U32(itemCount) || !in.U32(read.value1) || !in.U32(read.value2) || !in.U32(read.value3) ||
                !in.Text(read.name))
                return false;
            // Checked before the resize, so a damaged count cannot force a huge allocation: with
            // 290 bytes left, at most 10 items of 29 bytes are accepted.
            if (itemCount > in.Remaining() / kMinItemChunk) return false;
            group->value1 = read.value1;
            group->value2 = read.value2;
            group->value3 = read.value3;
            group->name = read.name;
            group->items.resize(itemCount);
        } else if (tag == kItemTag) {
            if (!haveGroup || itemIndex >= group->items.size()) return false;
            CacheItem item;
            // The fields must be read in the order Write emits them; the chain stops at the first
            // one that fails.
            bool complete = in.U32(item.id) && in.Text(item.text1) && in.Text(item.text2) && in.U8(item.flag) &&
                            in.Data(item.data1, item.size1) && in.Data(item.data2, item.size2);
            // The second buffer can fail after the first was allocated, and the item is not yet in
            // the store, so it is freed here.
            if (!complete) {
                freeItem(item);
                return false;
            }
            group->items[itemIndex++] = item;
        }
        // A chunk of another kind carries nothing more: the next header follows.
    }
    return true;
}

// Builds the whole image in memory before opening the file, in the chunk order Load expects.
bool CABMaterialCacheFile::Write(LPCSTR path) const
{
    if (m_groups.empty()) {
        ::DeleteFileA(path);
        return true;
    }
    std::vector<uint8_t> out;
    putU32(out, kHeaderTag);
    // Chunk sizes are written as 0 throughout, which Load accepts because it ignores them.
    putU32(out, 0);
    putU32(out, kVersion);
    putU32(out, static_cast<uint32_t>(m_groups.size()));
    for (const CacheGroup& group : m_groups) {
        putU32(out, kGroupTag);
        putU32(out, 0);
        putU32(out, static_cast<uint32_t>(group.items.size()));
        putU32(out, group.value1);
        putU32(out, group.value2);
        putU32(out, group.value3);
        putBytes(out, static_cast<LPCSTR>(group.name), static_cast<uint32_t>(group.name.GetLength()));
        for (const CacheItem& item : group.items) {
            putU32(out, kItemTag);
            putU32(out, 0);
            putU32(out, item.id);
            putBytes(out, static_cast<LPCSTR>(item.text1), static_cast<uint32_t>(item.text1.GetLength()));
            putBytes(out, static_cast<LPCSTR>(item.text2), static_cast<uint32_t>(item.text2.GetLength()));
            out.push_back(item.flag);
            // A null buffer is written with length 0 whatever its size field says, so no bytes are
            // read through it.
            putBytes(out, item.data1, item.data1 ? item.size1 : 0);
            putBytes(out, item.data2, item.data2 ? item.size2 : 0);
        }
    }
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite)) return false;
    try {
        // The file is opened without truncation, so the old bytes are dropped here; a leftover
        // tail would be parsed as further chunks.
        file.SetLength(0);
        file.Write(out.data(), static_cast<UINT>(out.size()));
        file.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}
