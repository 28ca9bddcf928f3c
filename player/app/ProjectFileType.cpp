#include "player/app/ProjectFileType.h"

#include "win32/kernel/Registry.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;  // 0x2001F

HKEY createKey(HKEY parent, const char* name)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, &key,
                          &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

constexpr const char* kTypeName = "qrb_file";
constexpr const char* kDescription = "QRB Internet Objekt";

bool setString(HKEY key, const char* name, const char* text)
{
    return ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

bool setDword(HKEY key, const char* name, DWORD value)
{
    return ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

void closeKey(HKEY key)
{
    if (key)
        ::RegCloseKey(key);
}

// A string value of a key below HKEY_CLASSES_ROOT; false when it is not there.
bool readString(const char* keyPath, char (&text)[MAX_PATH + 1])
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = MAX_PATH;
    text[0] = 0;
    const LONG rc = ::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    ::RegCloseKey(key);
    text[MAX_PATH] = 0;
    return rc == ERROR_SUCCESS && type == REG_SZ;
}

// Whether a type key that opens is left as it is: someone else's, or ours in full. Ours that a
// start cut short (memory that ran short between its values: its description or nothing, and no
// open command) is written again.
bool keptAsItIs()
{
    char text[MAX_PATH + 1];
    const bool ours = !readString(kTypeName, text) || std::strcmp(text, kDescription) == 0;
    return !ours || readString("qrb_file\\shell\\open\\command", text);
}

}  // namespace

bool RegisterProjectFileType(bool force, const char* programPath)
{
    if (!force) {
        HKEY type = nullptr;
        if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, kTypeName, 0, kReadWrite, &type) == ERROR_SUCCESS) {
            ::RegCloseKey(type);
            if (keptAsItIs()) {
                // The desktop's files follow the registration; where an earlier start could not
                // write them, this one does.
                korvelin::RefreshDesktopFileType(kTypeName);
                return false;
            }
        }
    }
    // The open command is made before anything is written: memory that runs short for it writes
    // nothing.
    char line[2 * MAX_PATH + 16];
    const int length = std::snprintf(line, sizeof line, "\"%s\" \"%%1\"", programPath);
    if (length < 0 || static_cast<size_t>(length) >= sizeof line)
        return false;

    HKEY extension = createKey(HKEY_CLASSES_ROOT, ".qrb");
    if (!extension)
        return false;
    bool written = setString(extension, nullptr, kTypeName);
    ::RegCloseKey(extension);

    HKEY type = createKey(HKEY_CLASSES_ROOT, kTypeName);
    if (!type)
        return false;
    written = setString(type, nullptr, kDescription) && written;
    written = setDword(type, "BrowserFlags", 8) && written;
    written = setDword(type, "EditFlags", 0) && written;
    HKEY icon = createKey(type, "DefaultIcon");
    written = icon && setString(icon, nullptr, programPath) && written;
    closeKey(icon);
    HKEY shell = createKey(type, "shell");
    HKEY open = shell ? createKey(shell, "open") : nullptr;
    HKEY command = open ? createKey(open, "command") : nullptr;
    // The open command last: a registration that has it is whole.
    written = command && written && setString(command, nullptr, line);
    closeKey(command);
    closeKey(open);
    closeKey(shell);
    ::RegCloseKey(type);
    return written;
}
