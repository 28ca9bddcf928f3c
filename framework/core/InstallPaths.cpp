/*
 * Works out the installation folder from the executable's path and an optional "Installation.ini"
 * beside it, and caches the answers. ResolveInstallFolder tries the settings for the executable's
 * own name, then the general ones, and each time a registry value goes before a plain folder.
 * GetInstallFolder and GetInstallPath keep one result for the writable and one for the read-only
 * location, so later changes to the settings have no effect on a running process.
 */
#include "framework/core/InstallPaths.h"

#include "win32/kernel/Environment.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Profile.h"
#include "win32/kernel/Registry.h"
#include "win32/kernel/ShellPath.h"

#include <cstring>
#include <new>

namespace {

struct RootKey {
    const char* name;
    HKEY key;
};

// Each name includes its backslash, so a prefix match covers the whole root name and what remains
// starts at the key path.
const RootKey rootKeys[] = {
    {"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS\\", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA\\", HKEY_PERFORMANCE_DATA},
    {"HKEY_PERFORMANCE_TEXT\\", HKEY_PERFORMANCE_TEXT},
    {"HKEY_PERFORMANCE_NLSTEXT\\", HKEY_PERFORMANCE_NLSTEXT},
    {"HKEY_CURRENT_CONFIG\\", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA\\", HKEY_DYN_DATA},
};

// The string value that a registry path ("ROOT\key\path\value name") names.
bool readRegistryFolder(const CString& registryPath, CString& folder)
{
    // The shortest root name, "HKEY_USERS\", has 11 characters, so nothing of 10 or fewer could
    // match.
    if (registryPath.GetLength() <= 10) return false;
    const RootKey* root = nullptr;
    for (const RootKey& r : rootKeys) {
        if (std::strncmp(registryPath, r.name, std::strlen(r.name)) == 0) {
            root = &r;
            break;
        }
    }
    if (!root) return false;
    CString rest = registryPath.Mid(static_cast<int>(std::strlen(root->name)));
    // The last component is the value name: "HKEY_CURRENT_USER\Software\App\Dir" opens
    // "Software\App" and reads "Dir". A path that ends in a backslash leaves an empty name, which
    // reads the key's default value.
    int lastBackslash = rest.ReverseFind('\\');
    if (lastBackslash < 0) return false;
    CString keyPath = rest.Left(lastBackslash);
    CString valueName = rest.Mid(lastBackslash + 1);
    HKEY key = nullptr;
    const LONG opened = ::RegOpenKeyExA(root->key, keyPath, 0, KEY_QUERY_VALUE, &key);
    if (opened == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
    if (opened != ERROR_SUCCESS) return false;
    char value[MAX_PATH + 1] = {};
    DWORD type = 0;
    // One byte less than the buffer holds; a longer value makes the query fail and counts as no
    // folder.
    DWORD size = MAX_PATH;
    LONG result = ::RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    if (result == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // Only a terminated string counts.
    if (size == 0 || std::memchr(value, 0, size) == nullptr) return false;
    folder = value;
    return true;
}

// A value of "Installation.ini"; std::bad_alloc where memory ran short for reading it (its default
// is no answer then).
void readIni(const CString& ini, const CString& key, char* text, DWORD size)
{
    ::GetPrivateProfileStringA("Paths", key, "", text, size, ini);
    if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
}

// The folder that "Installation.ini" names with the given key suffix, if any.
bool readInstallationIni(const CString& ini, const CString& suffix, bool readOnly, CString& folder)
{
    CString registryKey = CString(readOnly ? "BaseRegKeyReadOnly" : "BaseRegKey") + suffix;
    char registryPath[1024] = {};
    readIni(ini, registryKey, registryPath, sizeof registryPath);
    if (readRegistryFolder(registryPath, folder)) return true;
    CString folderKey = CString(readOnly ? "BaseReadOnly" : "Base") + suffix;
    char text[MAX_PATH] = {};
    readIni(ini, folderKey, text, sizeof text);
    // A text of a single character is treated like an absent entry.
    if (std::strlen(text) > 1) {
        folder = text;
        return true;
    }
    return false;
}

struct Location {
    // Each flag is set after its string has been computed, so an exception on the way leaves the
    // location unknown and the next call computes it again.
    bool folderKnown = false;
    CString folder;
    bool pathKnown = false;
    CString path;
};

Location& location(bool readOnly)
{
    static Location locations[2];
    return locations[readOnly ? 1 : 0];
}

}  // namespace

CString ExecutablePath()
{
    char path[MAX_PATH + 1] = {};
    if (!::GetModuleFileNameA(nullptr, path, MAX_PATH) && ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
        throw std::bad_alloc();
    return path;
}

CString ResolveInstallFolder(const CString& exe, bool readOnly)
{
    int slash = exe.ReverseFind('\\');
    CString folder = slash < 0 ? CString() : exe.Left(slash);
    CString file = slash < 0 ? exe : exe.Mid(slash + 1);
    int dot = file.ReverseFind('.');
    // For "C:\App\Tool.exe" the title is "Tool", so "BaseRegKeyTool" and "BaseTool" are read
    // before "BaseRegKey" and "Base". A dot at the very start of the name does not begin an
    // extension.
    CString title = dot > 0 ? file.Left(dot) : file;
    CString ini = folder + "\\Installation.ini";
    CString found;
    if (readInstallationIni(ini, title, readOnly, found) || readInstallationIni(ini, "", readOnly, found)) {
        char expanded[MAX_PATH + 1] = {};
        // The count includes the terminator: 1 means an empty result, and more than the buffer
        // size means it did not fit. In both cases, and on failure (0), the unexpanded text is
        // used.
        DWORD n = ::ExpandEnvironmentStringsA(found, expanded, sizeof expanded);
        folder = n > 1 && n <= sizeof expanded ? CString(expanded) : found;
    }
    return folder;
}

void GetInstallFolder(CString& folder, bool readOnly)
{
    Location& l = location(readOnly);
    if (!l.folderKnown) {
        l.folder = ResolveInstallFolder(ExecutablePath(), readOnly);
        l.folderKnown = true;
    }
    folder = l.folder;
}

void GetInstallPath(CString& path, bool readOnly)
{
    Location& l = location(readOnly);
    if (!l.pathKnown) {
        CString folder;
        GetInstallFolder(folder, readOnly);
        CString exe = ExecutablePath();
        int slash = exe.ReverseFind('\\');
        char buffer[MAX_PATH + 1] = {};
        // Copies at most MAX_PATH characters, so the zeroed last byte still terminates the buffer
        // for the append.
        std::strncpy(buffer, folder, MAX_PATH);
        ::PathAppendA(buffer, slash < 0 ? static_cast<LPCSTR>(exe) : static_cast<LPCSTR>(exe) + slash + 1);
        l.path = buffer;
        l.pathKnown = true;
    }
    path = l.path;
}
