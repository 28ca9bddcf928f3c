#include "win32/kernel/Registry.h"

#include "win32/kernel/AtomicFile.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/DesktopIntegration.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/RegistryStore.h"
#include "win32/kernel/UserFolders.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using korvelin::RegistryKey;
using korvelin::RegistryStore;

constexpr int kUnstored = -1;  // performance and dynamic-data roots
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr int kClassesRoot = 0;

class KeyObject final : public korvelin::KernelObject {
public:
    KeyObject(int root, std::vector<std::string> path, REGSAM access)
        : root(root), path(std::move(path)), access(access)
    {
    }
    const int root;
    const std::vector<std::string> path;
    const REGSAM access;
};

// What a key argument names: a root, a path below it and the access the handle was opened with.
struct KeyRef {
    int root = kUnstored;
    std::vector<std::string> path;
    REGSAM access = 0;
};

std::optional<int> predefinedRoot(HKEY key)
{
    switch (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key))) {
    case 0x80000000: return 0;
    case 0x80000001: return 1;
    case 0x80000002: return 2;
    case 0x80000003: return 3;
    case 0x80000005: return 4;
    case 0x80000004:
    case 0x80000006:
    case 0x80000050:
    case 0x80000060: return kUnstored;
    default: return std::nullopt;
    }
}

bool isPredefined(HKEY key)
{
    // Sign-extended as the constants are, or not, as a 32-bit cast leaves them.
    const auto high = reinterpret_cast<uintptr_t>(key) >> 32;
    return (high == 0xFFFFFFFFu || high == 0) && predefinedRoot(key).has_value();
}

LONG keyRefOf(HKEY key, KeyRef& out)
{
    if (isPredefined(key)) {
        out.root = *predefinedRoot(key);
        out.path.clear();
        out.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto object = korvelin::LookupHandleAs<KeyObject>(key);
    if (!object)
        return ERROR_INVALID_HANDLE;
    out.root = object->root;
    out.path = object->path;
    out.access = object->access;
    return ERROR_SUCCESS;
}

REGSAM mapAccess(REGSAM desired)
{
    REGSAM a = desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    if (a & (GENERIC_READ | GENERIC_EXECUTE))
        a |= KEY_READ;
    if (a & GENERIC_WRITE)
        a |= KEY_WRITE;
    if (a & (GENERIC_ALL | MAXIMUM_ALLOWED))
        a |= KEY_ALL_ACCESS;
    return a;
}

// Splits "a\b\c" into names; false for empty names and names that cannot be stored.
bool splitSubKey(LPCSTR subKey, std::vector<std::string>& names)
{
    if (!subKey)
        return true;
    std::string_view s = subKey;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find('\\', i);
        if (j == std::string_view::npos)
            j = s.size();
        std::string_view name = s.substr(i, j - i);
        if (name.empty() || name.size() > 255)
            return j == s.size() && name.empty() && i > 0;  // one trailing backslash is tolerated
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
        names.emplace_back(name);
        i = j + 1;
    }
    return true;
}

std::string storePath() { return korvelin::ProgramConfigFolder() + "/registry.reg"; }

class Store {
public:
    std::mutex lock;

    // Brings the in-memory store up to the file on disk: read again where the file's place, size or
    // time changed, and with `exact` (under the file's lock, where a file replaced within the
    // clock's grain may keep all of those) wherever its contents differ from what the store holds.
    // ERROR_NOT_ENOUGH_MEMORY where memory ran short for reading or parsing it: the store is then
    // as it was, and the next call reads again.
    LONG Sync(bool exact = false)
    {
        std::string path = storePath();
        struct stat st {};
        const bool present = stat(path.c_str(), &st) == 0;
        const bool same = path == path_ && present == present_ &&
                          (!present || (st.st_ino == stat_.st_ino && st.st_dev == stat_.st_dev &&
                                        st.st_size == stat_.st_size && st.st_mtim.tv_sec == stat_.st_mtim.tv_sec &&
                                        st.st_mtim.tv_nsec == stat_.st_mtim.tv_nsec));
        if (same && loaded_ && !exact)
            return ERROR_SUCCESS;
        std::string text;
        DWORD error = ERROR_SUCCESS;
        const korvelin::ReadResult r = korvelin::ReadWholeFile(path, text, &error);
        if (r == korvelin::ReadResult::Failed && error == ERROR_NOT_ENOUGH_MEMORY)
            return ERROR_NOT_ENOUGH_MEMORY;  // not a store that cannot be read: nothing is known yet
        const bool unreadable = r == korvelin::ReadResult::Failed;
        if (loaded_ && !unreadable && !unreadable_ && path == path_ && text == text_) {
            present_ = present;
            stat_ = st;
            return ERROR_SUCCESS;
        }
        RegistryStore parsed = RegistryStore::Parse(unreadable ? std::string() : text);
        // Taken over only once all of it is had.
        path_ = std::move(path);
        present_ = present;
        stat_ = st;
        unreadable_ = unreadable;
        data_ = std::move(parsed);
        text_ = unreadable ? std::string() : std::move(text);
        loaded_ = true;
        return ERROR_SUCCESS;
    }

    // Changes the store as the file holds it now, with the file locked against other processes
    // from the read to the replacement, so that what they wrote meanwhile stays: `change` finds
    // its keys in the store read again, and answers ERROR_SUCCESS for a change to save or its error
    // with nothing changed.
    template <class Work>
    LONG Change(Work&& change)
    {
        std::error_code ec;
        std::filesystem::create_directories(korvelin::ProgramConfigFolder(), ec);
        if (ec)
            return ERROR_ACCESS_DENIED;
        korvelin::FileChangeLock fileLock;
        if (const DWORD error = fileLock.Lock(storePath()); error != ERROR_SUCCESS)
            return static_cast<LONG>(error);
        if (LONG rc = Sync(true); rc != ERROR_SUCCESS)
            return rc;
        if (!Writable())
            return ERROR_ACCESS_DENIED;
        if (LONG rc = change(data_); rc != ERROR_SUCCESS)
            return rc;
        return Save();
    }

    // Lets go of what the store holds in memory: the next call reads the file again. What a call
    // changed in memory and did not save goes with it.
    void Forget() { loaded_ = false; }

    RegistryStore& Data() { return data_; }

    bool Writable() const
    {
        if (unreadable_)
            return false;
        struct stat st;
        if (stat(path_.c_str(), &st) == 0)
            return S_ISREG(st.st_mode) && access(path_.c_str(), W_OK) == 0 && folderWritable();
        return folderWritable();
    }

private:
    // Replaces the file with the store; where that fails (memory that ran short included) the
    // change is forgotten and the file stays as it was.
    LONG Save()
    {
        DWORD error = ERROR_SUCCESS;
        std::string text;
        try {
            text = data_.Serialize();
            korvelin::WriteFileAtomically(path_, text, &error);
        } catch (const std::bad_alloc&) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        }
        if (error != ERROR_SUCCESS) {
            loaded_ = false;  // forget the change: the next call reads the file again
            return static_cast<LONG>(error);
        }
        struct stat st {};
        present_ = stat(path_.c_str(), &st) == 0;
        stat_ = st;
        text_ = std::move(text);
        return ERROR_SUCCESS;
    }

    bool folderWritable() const
    {
        // The nearest existing folder on the way to the store must be a writable folder.
        std::filesystem::path p = std::filesystem::path(path_).parent_path();
        for (;;) {
            struct stat st;
            if (stat(p.c_str(), &st) == 0)
                return S_ISDIR(st.st_mode) && access(p.c_str(), W_OK) == 0;
            if (errno != ENOENT || p == p.parent_path())
                return false;
            p = p.parent_path();
        }
    }

    std::string path_;
    bool present_ = false;
    bool loaded_ = false;
    bool unreadable_ = false;
    struct stat stat_ {};
    RegistryStore data_;
    std::string text_;  // the file's contents that data_ was read from or written as
};

Store& store()
{
    static Store s;
    return s;
}

std::string stringValue(const RegistryKey* key, std::string_view name)
{
    if (!key)
        return {};
    const korvelin::RegistryValue* v = key->FindValue(name);
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ))
        return {};
    std::string s = v->data;
    const size_t nul = s.find('\0');
    if (nul != std::string::npos)
        s.resize(nul);
    return s;
}

bool sameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// The file type that a value set at `path` under HKEY_CLASSES_ROOT belongs to, with everything
// the desktop needs; null when the value is no part of a file-type registration.
std::optional<korvelin::FileTypeRegistration> fileTypeAffected(const RegistryStore& data,
                                                               const std::vector<std::string>& path,
                                                               const std::string& valueName)
{
    if (path.empty() || !valueName.empty())
        return std::nullopt;
    const RegistryKey& root = data.Root(kClassesRoot);
    std::string type;
    if (path.size() == 1 && path[0][0] == '.')
        type = stringValue(root.Find(path[0]), "");
    else if (path[0][0] != '.' &&
             (path.size() == 1 || (path.size() == 2 && sameText(path[1], "DefaultIcon")) ||
              (path.size() == 4 && sameText(path[1], "shell") && sameText(path[2], "open") &&
               sameText(path[3], "command"))))
        type = path[0];
    if (type.empty())
        return std::nullopt;
    const RegistryKey* typeKey = root.Find(type);
    if (!typeKey)
        return std::nullopt;
    korvelin::FileTypeRegistration reg;
    reg.typeName = typeKey->name();
    reg.description = stringValue(typeKey, "");
    reg.defaultIcon = stringValue(typeKey->Find("DefaultIcon"), "");
    const RegistryKey* shell = typeKey->Find("shell");
    const RegistryKey* open = shell ? shell->Find("open") : nullptr;
    reg.openCommand = stringValue(open ? open->Find("command") : nullptr, "");
    for (const auto& child : root.Children())
        if (child->name()[0] == '.' && sameText(stringValue(child.get(), ""), reg.typeName))
            reg.extensions.push_back(child->name());
    return reg;
}

// Runs a registry call's work. Where memory runs short the call answers ERROR_NOT_ENOUGH_MEMORY and
// the store forgets what it holds in memory, so that a change the work made there and did not save
// is gone and the next call reads the file again.
template <class Work>
LONG answeringMemory(Work&& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        try {
            Store& s = store();
            std::lock_guard<std::mutex> guard(s.lock);
            s.Forget();
        } catch (const std::bad_alloc&) {
            // No store was made: none holds anything.
        }
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LONG openKey(HKEY key, LPCSTR subKey, REGSAM desired, bool create, PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HANDLE handle = nullptr;
    const LONG rc = answeringMemory([&]() -> LONG {
        KeyRef parent;
        if (LONG rc = keyRefOf(key, parent); rc != ERROR_SUCCESS)
            return rc;
        std::vector<std::string> names;
        if (!splitSubKey(subKey, names))
            return create ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
        const REGSAM access = mapAccess(desired);
        if (parent.root == kUnstored)
            return (create || (access & kWriteAccess)) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        std::vector<std::string> path = parent.path;
        path.insert(path.end(), names.begin(), names.end());
        // The handle is had before the store changes, so that a key made is a key handed out.
        auto object = korvelin::Ref<KeyObject>::Adopt(new KeyObject(parent.root, std::move(path), access));
        handle = korvelin::InsertHandle(object.get());

        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        if (LONG rc = s.Sync(); rc != ERROR_SUCCESS)
            return rc;
        RegistryKey* base = s.Data().Find(parent.root, parent.path);
        if (!base)
            return ERROR_KEY_DELETED;
        RegistryKey* target = base;
        for (const std::string& n : names)
            target = target ? target->Find(n) : nullptr;
        const bool writable = s.Writable();
        if ((access & kWriteAccess) && !writable)
            return ERROR_ACCESS_DENIED;
        if (!target) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            if (!(parent.access & KEY_CREATE_SUB_KEY) || !writable)
                return ERROR_ACCESS_DENIED;
            // Another process may have made it meanwhile.
            bool made = false;
            if (LONG rc = s.Change([&](RegistryStore& current) -> LONG {
                    RegistryKey* key = current.Find(parent.root, parent.path);
                    if (!key)
                        return ERROR_KEY_DELETED;
                    for (const std::string& n : names) {
                        RegistryKey* next = key->Find(n);
                        made |= !next;
                        key = next ? next : &key->Child(n);
                    }
                    return ERROR_SUCCESS;
                });
                rc != ERROR_SUCCESS)
                return rc;
            if (disposition)
                *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        } else if (disposition) {
            *disposition = REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) {
        if (handle)
            korvelin::RemoveHandleOf<KeyObject>(handle);
        return rc;
    }
    *result = reinterpret_cast<HKEY>(handle);
    return ERROR_SUCCESS;
}

// The file-type registration that a value set under HKEY_CLASSES_ROOT belongs to, for the desktop.
std::optional<korvelin::FileTypeRegistration> registrationOf(const std::vector<std::string>& path,
                                                             const std::string& valueName)
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.Sync() != ERROR_SUCCESS)
        throw std::bad_alloc();
    return fileTypeAffected(s.Data(), path, valueName);
}

// The desktop's files follow a registration, a step the registry's callers can do without: where
// memory runs short for it, it is left to the next refresh (RefreshDesktopFileType).
void updateDesktop(const std::vector<std::string>& path, const std::string& valueName)
{
    try {
        if (const auto registration = registrationOf(path, valueName))
            korvelin::WriteDesktopFileType(*registration);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    return openKey(key, subKey, desired, false, result, nullptr);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM desired, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition)
{
    if (options & REG_OPTION_VOLATILE) {
        if (result)
            *result = nullptr;
        return ERROR_INVALID_PARAMETER;
    }
    return openKey(key, subKey, desired, true, result, disposition);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    KeyRef ref;
    std::string name;
    const LONG rc = answeringMemory([&]() -> LONG {
        if (LONG rc = keyRefOf(key, ref); rc != ERROR_SUCCESS)
            return rc;
        if (!(ref.access & KEY_SET_VALUE) || ref.root == kUnstored)
            return ERROR_ACCESS_DENIED;
        if (!data && size)
            return ERROR_NOACCESS;
        if (type == REG_DWORD && size != 4)
            return ERROR_INVALID_PARAMETER;
        name = valueName ? valueName : "";
        std::string bytes(reinterpret_cast<const char*>(data), size);
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        if (LONG rc = s.Sync(); rc != ERROR_SUCCESS)
            return rc;
        if (!s.Data().Find(ref.root, ref.path))
            return ERROR_KEY_DELETED;
        if (!s.Writable())
            return ERROR_ACCESS_DENIED;
        return s.Change([&](RegistryStore& current) -> LONG {
            RegistryKey* target = current.Find(ref.root, ref.path);
            if (!target)
                return ERROR_KEY_DELETED;
            target->SetValue(name, type, std::move(bytes));
            return ERROR_SUCCESS;
        });
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    // The desktop's files follow the registration; a failure there leaves the registry written.
    if (ref.root == kClassesRoot)
        updateDesktop(ref.path, name);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return answeringMemory([&]() -> LONG {
        KeyRef ref;
        if (LONG rc = keyRefOf(key, ref); rc != ERROR_SUCCESS)
            return rc;
        if (!(ref.access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        if (data && !size)
            return ERROR_INVALID_PARAMETER;
        if (ref.root == kUnstored)
            return ERROR_FILE_NOT_FOUND;
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        if (LONG rc = s.Sync(); rc != ERROR_SUCCESS)
            return rc;
        const RegistryKey* target = s.Data().Find(ref.root, ref.path);
        if (!target)
            return ERROR_KEY_DELETED;
        const korvelin::RegistryValue* v = target->FindValue(valueName ? valueName : "");
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = v->type;
        const DWORD needed = static_cast<DWORD>(v->data.size());
        if (!data) {
            if (size)
                *size = needed;
            return ERROR_SUCCESS;
        }
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, v->data.data(), needed);
        *size = needed;
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key)
{
    if (isPredefined(key))
        return ERROR_SUCCESS;
    return korvelin::RemoveHandleOf<KeyObject>(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool korvelin::RefreshDesktopFileType(const char* typeName)
{
    if (!typeName || !*typeName)
        return true;
    try {
        const auto registration = registrationOf({typeName}, "");
        return !registration || korvelin::WriteDesktopFileType(*registration);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
