/*
 * Keeps one 32-bit value per feature index and fills the values from a compressed, checksummed
 * table in the application's resources. Registration describes the features first; Reinitialize
 * then sizes the values by those definitions, loads the table and may discard the definitions,
 * while IsFeatureOn and GetFeatureValue read the values alone. An overlay in the same table format
 * masks the loaded values, starting from a backup of them. The stub and the implementation object
 * share one process-wide FeatureState, so the values outlive an implementation object that is
 * deleted.
 */
#include "framework/core/FeatureManager.h"

#include "mfc/ModuleState.h"
#include "win32/kernel/FileMapping.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Resources.h"

#include <zlib.h>

#include <cstring>
#include <memory>

namespace {

constexpr WORD kNormalTable = 331;
constexpr WORD kEasyTable = 332;
// The inflated table is a chain of records, each with a 32-bit tag, a 32-bit body size and the
// body. A record with a tag other than these three is stepped over by its size, in the resource
// table and in an overlay alike.
constexpr uint32_t kValuesTag = 0x5A;
constexpr uint32_t kMenuFileTag = 0x5B;
constexpr uint32_t kToolbarFileTag = 0x5C;
// Set in the first word of an item, this bit marks a run: the other 31 bits then count the values
// that follow for consecutive indices.
constexpr uint32_t kRunBit = 0x80000000u;
// A feature table is a few kilobytes; anything beyond this is damage.
constexpr size_t kMaxTable = 16u << 20;
// Feature indices are small numbers; a higher one is damage.
constexpr uint32_t kMaxFeatures = 1u << 20;

// The module receives the implementation object and calls its virtual functions, so their order
// and signatures in the class are a binary interface that has to stay as it is.
typedef INT_PTR (*ConfigManagerProc)(INT_PTR, CFeatureManagerImpl*);
typedef INT_PTR (*ConfigManagerProc2)(INT_PTR, CFeatureManagerImpl*, INT_PTR);

// While `backup` is set it holds the values from before any overlay. The two configuration-manager
// pointers are either both set or both null.
struct FeatureState {
    std::vector<uint32_t> values;
    std::unique_ptr<std::vector<uint32_t>> backup;
    CFeatureManagerImpl* impl = nullptr;
    bool configManagerTried = false;
    ConfigManagerProc configManager = nullptr;
    ConfigManagerProc2 configManager2 = nullptr;
};

FeatureState& state()
{
    static FeatureState s;
    return s;
}

// Makes the implementation object on demand, also after Reinitialize has deleted it. A new object
// starts without definitions and with easy mode off.
CFeatureManagerImpl& impl()
{
    FeatureState& s = state();
    if (!s.impl) s.impl = new CFeatureManagerImpl();
    return *s.impl;
}

// Little-endian and free of alignment needs: the bytes 2C 01 00 00 give 300. The top byte is
// widened before its shift because a value of 128 or more would otherwise move into the sign bit
// of an int.
uint32_t readU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The decompressed table after the two marker bytes: version 1, the buffer size, the records and
// the checksum. False for a stream that does not inflate or another version.
bool inflateTable(const uint8_t* data, size_t size, std::vector<uint8_t>& records, uint32_t& checksum, bool& checksumOk)
{
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data + 2);
    z.avail_in = static_cast<uInt>(size - 2);
    std::vector<uint8_t> out;
    uint8_t chunk[16384];
    int result = Z_OK;
    // The size limit stops a small stream that would inflate without end; the output can pass it
    // by one chunk at most.
    while (result == Z_OK && out.size() <= kMaxTable) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (out.size() < 8 || readU32(out.data()) != 1) return false;
    size_t bufferSize = readU32(out.data() + 4);
    size_t available = out.size() - 8;
    // A stated size larger than what was inflated is cut to what is there. The last four bytes
    // then serve as the checksum, so a truncated table is left for the comparison below to detect.
    if (bufferSize > available) bufferSize = available;
    if (bufferSize < 4) {
        records.clear();
        checksumOk = false;
        return true;
    }
    // The stated size includes the trailing checksum: with 104, the records are the 100 bytes from
    // offset 8 and the checksum is read at offset 108.
    records.assign(out.begin() + 8, out.begin() + 8 + static_cast<std::ptrdiff_t>(bufferSize - 4));
    checksum = readU32(out.data() + 8 + bufferSize - 4);
    // The checksum covers the version and size words as well as the records. A mismatch still
    // returns true, with `checksumOk` false, and each caller decides what to do with the values.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data(), 8);
    crc = crc32(crc, records.data(), static_cast<uInt>(records.size()));
    checksumOk = static_cast<uint32_t>(crc) == checksum;
    return true;
}

// Calls `item(index, value)` for each value of a "Z" record; false when the items run past the
// record or name an index above `highest` (which ends the loading).
template <typename F>
bool forEachValue(const uint8_t* p, size_t size, uint32_t highest, F item)
{
    // The first word of the body is the highest index, which the caller has already read. Fewer
    // than eight bytes left at the end are ignored.
    size_t pos = 4;
    while (pos + 8 <= size) {
        uint32_t first = readU32(p + pos);
        if (first & kRunBit) {
            // For example 0x80000003, 10, a, b, c sets the indices 10, 11 and 12 and takes 20
            // bytes.
            uint32_t count = first - kRunBit;
            uint32_t index = readU32(p + pos + 4);
            pos += 8;
            // Dividing the remaining bytes keeps the test exact for a huge count, where
            // multiplying the count by four could wrap.
            if (count > (size - pos) / 4) return false;
            for (uint32_t i = 0; i < count; ++i, pos += 4) {
                // The second test catches an index that wraps past the 32-bit range and would look
                // small again.
                if (index + i > highest || index + i < index) return false;
                if (!item(index + i, readU32(p + pos))) return false;
            }
        } else {
            if (first > highest) return false;
            if (!item(first, readU32(p + pos + 4))) return false;
            pos += 8;
        }
    }
    return true;
}

// `disposition` decides about an existing file: CREATE_NEW leaves it alone and fails,
// CREATE_ALWAYS replaces its content. A short write counts as failure.
bool writeNewFile(LPCSTR path, const uint8_t* data, size_t size, DWORD disposition)
{
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == size;
}

bool writeTemporaryFile(LPCSTR prefix, const uint8_t* data, size_t size, CString& name)
{
    char folder[MAX_PATH + 1] = {};
    char path[MAX_PATH + 1] = {};
    if (!::GetTempPathA(sizeof folder, folder) || !::GetTempFileNameA(folder, prefix, 0, path)) return false;
    // GetTempFileNameA with 0 as its number has already created the empty file to reserve the
    // name, so CREATE_NEW would fail here.
    if (!writeNewFile(path, data, size, CREATE_ALWAYS)) return false;
    name = path;
    return true;
}

}  // namespace

// Definitions.

void CFeatureManagerImpl::Define(uint32_t index, uint32_t kind, LPCSTR name, LPCSTR choices, int parent)
{
    // Indices may come in any order and with gaps; a skipped index stays AF_FEATURE_UNDEFINED.
    // Defining an index again replaces its earlier definition.
    if (index >= m_definitions.size()) m_definitions.resize(static_cast<size_t>(index) + 1);
    Definition& d = m_definitions[index];
    d.kind = kind;
    d.name = name ? name : "";
    d.choices = choices ? choices : "";
    d.parent = parent;
}

uint32_t CFeatureManagerImpl::GetFeatureCount() { return static_cast<uint32_t>(m_definitions.size()); }

uint32_t CFeatureManagerImpl::GetFeatureKind(uint32_t index)
{
    return index < m_definitions.size() ? m_definitions[index].kind : AF_FEATURE_UNDEFINED;
}

bool CFeatureManagerImpl::GetFeatureName(uint32_t index, CString& name)
{
    if (index >= m_definitions.size()) {
        name.Empty();
        return false;
    }
    name = m_definitions[index].name;
    return true;
}

int CFeatureManagerImpl::GetFeatureParent(uint32_t index)
{
    return index < m_definitions.size() ? m_definitions[index].parent : -1;
}

// Each choice is its key character followed by its text, and a control character ends the text.
// With the choices "\1Small\2Large", character 1 gives "Small" and character 2 gives "Large". The
// first occurrence of the character counts.
bool CFeatureManagerImpl::GetChoiceText(uint32_t index, char character, CString& text)
{
    if (GetFeatureKind(index) != AF_FEATURE_CHOICE) return false;
    const CString& choices = m_definitions[index].choices;
    int at = choices.Find(character);
    if (at < 0) return false;
    int end = at + 1;
    while (end < choices.GetLength() && static_cast<unsigned char>(choices[end]) >= 32) ++end;
    text = choices.Mid(at + 1, end - at - 1);
    return true;
}

// `capacity` counts values, not bytes. A buffer that is too small is left untouched; in a larger
// one the rest is set to zero.
bool CFeatureManagerImpl::CopyValues(uint32_t* values, uint32_t capacity)
{
    const std::vector<uint32_t>& v = state().values;
    if (capacity < v.size()) return false;
    std::memset(values, 0, capacity * sizeof(uint32_t));
    if (!v.empty()) std::memcpy(values, v.data(), v.size() * sizeof(uint32_t));
    return true;
}

void CFeatureManagerImpl::SetEasyMode(uint32_t easyMode) { m_easyMode = easyMode; }

// Fills the shared values from the resource for the current mode, so SetEasyMode has to come
// before it. Without the resource, or when it does not inflate, the values stay as they were.
void CFeatureManagerImpl::LoadTable(LPCSTR toolbarFile, LPCSTR menuFile)
{
    HMODULE module = AfxGetResourceHandle();
    HRSRC resource = ::FindResourceA(module, MAKEINTRESOURCEA(m_easyMode ? kEasyTable : kNormalTable), "JPEG");
    if (!resource) return;
    HGLOBAL loaded = ::LoadResource(module, resource);
    const auto* data = static_cast<const uint8_t*>(loaded ? ::LockResource(loaded) : nullptr);
    if (!data) return;
    std::vector<uint8_t> records;
    uint32_t checksum = 0;
    bool checksumOk = false;
    if (!inflateTable(data, ::SizeofResource(module, resource), records, checksum, checksumOk)) return;

    std::vector<uint32_t>& values = state().values;
    size_t pos = 0;
    while (pos + 8 <= records.size()) {
        uint32_t tag = readU32(&records[pos]);
        uint32_t size = readU32(&records[pos + 4]);
        pos += 8;
        // `pos` never exceeds the size of the records here, so the subtraction cannot wrap, while
        // adding `size` to `pos` could.
        if (size > records.size() - pos) return;
        const uint8_t* body = &records[pos];
        pos += size;
        if (tag == kValuesTag) {
            if (size < 4) return;
            uint32_t highest = readU32(body);
            if (highest >= values.size()) {
                // Beyond any table that a record could describe.
                if (highest >= kMaxFeatures) return;
                // Growing the definitions too gives each value an entry, so the count reported to
                // the configuration manager covers indices that were never registered.
                if (highest >= m_definitions.size()) m_definitions.resize(static_cast<size_t>(highest) + 1);
                // This resets values set by an earlier record. A record that fits the present size
                // changes just the indices it names.
                values.assign(static_cast<size_t>(highest) + 1, 0);
            }
            if (!forEachValue(body, size, highest, [&](uint32_t index, uint32_t value) {
                    values[index] = value;
                    return true;
                }))
                return;
        } else if (tag == kMenuFileTag || tag == kToolbarFileTag) {
            LPCSTR file = tag == kMenuFileTag ? menuFile : toolbarFile;
            // CREATE_NEW keeps a menu or toolbar file that already exists.
            if (file && *file) writeNewFile(file, body, size, CREATE_NEW);
        }
    }
    // The values are already stored when the checksum is judged; a mismatch switches every feature
    // off.
    if (!checksumOk) std::fill(values.begin(), values.end(), 0u);

    // A feature is on only while every feature above it is on.
    for (size_t i = 0; i < m_definitions.size() && i < values.size(); ++i) {
        int parent = m_definitions[i].parent;
        bool on = true;
        // A parent of 0 or less ends the chain, so feature 0 cannot act as a parent. The step
        // count ends the walk if parents form a circle. With the parents 7 to 3 to 1 and value 1
        // at zero, both 3 and 7 are cleared, whichever is visited first.
        for (size_t steps = 0; parent > 0 && steps <= m_definitions.size(); ++steps) {
            if (static_cast<size_t>(parent) >= values.size() || values[static_cast<size_t>(parent)] == 0) {
                on = false;
                break;
            }
            parent = static_cast<size_t>(parent) < m_definitions.size() ? m_definitions[static_cast<size_t>(parent)].parent : -1;
        }
        if (!on) values[i] = 0;
    }
}

bool CFeatureManagerImpl::ApplyOverlay(const void* data, uint32_t size, CString& toolbarFile, CString& menuFile)
{
    toolbarFile.Empty();
    menuFile.Empty();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    FeatureState& s = state();
    // The backup is taken once and each overlay starts again from it, so overlays replace one
    // another instead of adding up.
    if (!s.backup) s.backup = std::make_unique<std::vector<uint32_t>>(s.values);
    s.values = *s.backup;
    std::vector<uint8_t> records;
    uint32_t checksum = 0;
    bool checksumOk = false;
    if (!inflateTable(bytes, size, records, checksum, checksumOk)) return false;
    size_t pos = 0;
    while (pos + 8 <= records.size()) {
        uint32_t tag = readU32(&records[pos]);
        uint32_t recordSize = readU32(&records[pos + 4]);
        pos += 8;
        if (recordSize > records.size() - pos) return false;
        const uint8_t* body = &records[pos];
        pos += recordSize;
        if (tag == kValuesTag) {
            if (recordSize < 4) return false;
            uint32_t highest = readU32(body);
            // An overlay cannot enlarge the table; it has to fit the features already loaded.
            if (highest >= s.values.size()) return false;
            if (!forEachValue(body, recordSize, highest, [&](uint32_t index, uint32_t value) {
                    // ANDing can only clear bits: the value 7 under the mask 5 becomes 5. An index
                    // that the overlay does not name keeps its value.
                    s.values[index] &= value;
                    return true;
                }))
                return false;
        } else if (tag == kMenuFileTag) {
            writeTemporaryFile("mc", body, recordSize, menuFile);
        } else if (tag == kToolbarFileTag) {
            writeTemporaryFile("tb", body, recordSize, toolbarFile);
        }
    }
    // Masks from a damaged overlay are undone, and the next overlay takes a new backup of the
    // restored values.
    if (!checksumOk) {
        s.values = *s.backup;
        s.backup.reset();
        return false;
    }
    return true;
}

// Maps the file read-only for the length of one ApplyOverlay call. The mapping keeps the file open
// after its handle is closed, and the view does the same for the mapping. An empty file cannot be
// mapped and gives false.
bool CFeatureManagerImpl::ApplyOverlayFile(LPCSTR path, CString& toolbarFile, CString& menuFile)
{
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = ::GetFileSize(file, nullptr);
    HANDLE mapping = ::CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ::CloseHandle(file);
    if (!mapping) return false;
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ::CloseHandle(mapping);
    if (!view) return false;
    bool result = ApplyOverlay(view, size, toolbarFile, menuFile);
    ::UnmapViewOfFile(view);
    return result;
}

// The singleton.

CFeatureManagerStub::~CFeatureManagerStub()
{
    FeatureState& s = state();
    s.values.clear();
    s.backup.reset();
    delete s.impl;
    s.impl = nullptr;
}

void CFeatureManagerStub::RegisterFeature(uint32_t index, LPCSTR name, int parent)
{
    impl().Define(index, AF_FEATURE_SWITCH, name, nullptr, parent);
}

void CFeatureManagerStub::RegisterValueFeature(uint32_t index, LPCSTR name, int parent)
{
    impl().Define(index, AF_FEATURE_VALUE, name, nullptr, parent);
}

void CFeatureManagerStub::RegisterChoiceFeature(uint32_t index, LPCSTR name, LPCSTR choices, int parent)
{
    impl().Define(index, AF_FEATURE_CHOICE, name, choices, parent);
}

bool CFeatureManagerStub::IsFeatureOn(uint32_t index) { return GetFeatureValue(index) != 0; }

// An index beyond the table reads as 0, so a feature that is registered but not loaded is off.
uint32_t CFeatureManagerStub::GetFeatureValue(uint32_t index)
{
    const std::vector<uint32_t>& values = state().values;
    return index < values.size() ? values[index] : 0;
}

// Tries to load the module on the first call and remembers a failure too, so a missing module
// costs one attempt.
bool CFeatureManagerStub::HasConfigManager()
{
    FeatureState& s = state();
    if (!s.configManagerTried) {
        s.configManagerTried = true;
        // Loaded once and never freed: the module keeps a pointer to the definitions.
        if (HMODULE module = ::LoadLibraryA("tCfgMgr.DLL")) {
            s.configManager = reinterpret_cast<ConfigManagerProc>(reinterpret_cast<void*>(::GetProcAddress(module, MAKEINTRESOURCEA(2))));
            s.configManager2 = reinterpret_cast<ConfigManagerProc2>(reinterpret_cast<void*>(::GetProcAddress(module, MAKEINTRESOURCEA(3))));
            // The module counts as present only with both exports, so a caller that has checked
            // HasConfigManager may use either pointer.
            if (!s.configManager || !s.configManager2) s.configManager = nullptr, s.configManager2 = nullptr;
        }
    }
    return s.configManager != nullptr;
}

// HasConfigManager has to run first because it fills in the pointer. Without the module the result
// is 0.
INT_PTR CFeatureManagerStub::CallConfigManager(INT_PTR argument)
{
    return HasConfigManager() ? state().configManager(argument, &impl()) : 0;
}

INT_PTR CFeatureManagerStub::CallConfigManager2(INT_PTR argument, INT_PTR argument2)
{
    return HasConfigManager() ? state().configManager2(argument, &impl(), argument2) : 0;
}

// Needs the features registered beforehand: their number sizes the values and their parents drive
// the switching off in LoadTable. The old backup goes first, so that a later overlay starts from
// the newly loaded values.
bool CFeatureManagerStub::Reinitialize(LPCSTR toolbarFile, LPCSTR menuFile)
{
    FeatureState& s = state();
    s.backup.reset();
    s.values.assign(impl().GetFeatureCount(), 0);
    impl().LoadTable(toolbarFile, menuFile);
    // Without the module the definitions have no further reader here and are freed. With it they
    // have to stay, because the module keeps a pointer to them.
    if (!HasConfigManager()) {
        delete s.impl;
        s.impl = nullptr;
    }
    return true;
}

void CFeatureManagerStub::LoadTable(LPCSTR toolbarFile, LPCSTR menuFile) { impl().LoadTable(toolbarFile, menuFile); }

bool CFeatureManagerStub::ApplyOverlay(const void* data, uint32_t size, CString& toolbarFile, CString& menuFile)
{
    return impl().ApplyOverlay(data, size, toolbarFile, menuFile);
}

bool CFeatureManagerStub::ApplyOverlayFile(LPCSTR path, CString& toolbarFile, CString& menuFile)
{
    return impl().ApplyOverlayFile(path, toolbarFile, menuFile);
}

void CFeatureManagerStub::SetEasyMode(bool easyMode) { impl().SetEasyMode(easyMode ? 1 : 0); }

CABFeatureManagerInterface* GetFeatureManager()
{
    // The state is made before the stub, so that it outlives the stub, whose destruction at the
    // program's exit clears it.
    state();
    static CFeatureManagerStub stub;
    return &stub;
}
