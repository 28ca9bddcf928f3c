#include "player/app/ProjectFileType.h"

#include "mfc/StringT.h"
#include "win32/kernel/Registry.h"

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

void setString(HKEY key, const char* name, const char* text)
{
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                     static_cast<DWORD>(std::strlen(text) + 1));
}

void setDword(HKEY key, const char* name, DWORD value)
{
    ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void closeKey(HKEY key)
{
    if (key)
        ::RegCloseKey(key);
}

}  // namespace

bool RegisterProjectFileType(bool force, const char* programPath)
{
    if (!force) {
        HKEY type = nullptr;
        if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, kReadWrite, &type) == ERROR_SUCCESS) {
            ::RegCloseKey(type);
            return false;
        }
    }
    HKEY extension = createKey(HKEY_CLASSES_ROOT, ".qrb");
    if (!extension)
        return false;
    setString(extension, nullptr, "qrb_file");
    ::RegCloseKey(extension);

    HKEY type = createKey(HKEY_CLASSES_ROOT, "qrb_file");
    if (type) {
        setString(type, nullptr, "QRB Internet Objekt");
        setDword(type, "BrowserFlags", 8);
        setDword(type, "EditFlags", 0);
        HKEY icon = createKey(type, "DefaultIcon");
        if (icon)
            setString(icon, nullptr, programPath);
        closeKey(icon);
        HKEY shell = createKey(type, "shell");
        HKEY open = shell ? createKey(shell, "open") : nullptr;
        HKEY command = open ? createKey(open, "command") : nullptr;
        if (command) {
            CString line;
            line.Format("\"%s\" \"%%1\"", programPath);
            setString(command, nullptr, line);
        }
        closeKey(command);
        closeKey(open);
        closeKey(shell);
        ::RegCloseKey(type);
    }
    return true;
}

