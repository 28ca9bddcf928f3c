// The registry: a small file-backed store (RegistryStore.h) in the user's configuration folder,
// ProgramConfigFolder()/registry.reg, read anew whenever the file changed and replaced atomically
// after every change.
//
// The stored roots are HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS and
// HKEY_CURRENT_CONFIG (HKEY_CLASSES_ROOT is a root of its own, not a view of the other two); the
// performance and dynamic-data roots hold nothing and take nothing. Access masks are checked: a
// handle may only query values with KEY_QUERY_VALUE, set them with KEY_SET_VALUE and create
// subkeys with KEY_CREATE_SUB_KEY; asking for any write access fails with ERROR_ACCESS_DENIED when
// the store cannot be written (its folder or file is not writable, or the file exists but could
// not be read: a store that could not be read is never replaced). Volatile keys are not supported.
//
// Values set under HKEY_CLASSES_ROOT that make up a file-type registration also update the
// desktop's MIME type and application entry (DesktopIntegration.h).
//
// Where memory runs short a call answers ERROR_NOT_ENOUGH_MEMORY and changes nothing: the store's
// file is replaced whole or not at all. A value that was stored whose desktop files memory ran short
// for is stored all the same (ERROR_SUCCESS); RefreshDesktopFileType writes those files later.
#pragma once

#include "win32/kernel/Types.h"

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

#define KORVELIN_PREDEFINED_HKEY(v) (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(v))))
#define HKEY_CLASSES_ROOT KORVELIN_PREDEFINED_HKEY(0x80000000)
#define HKEY_CURRENT_USER KORVELIN_PREDEFINED_HKEY(0x80000001)
#define HKEY_LOCAL_MACHINE KORVELIN_PREDEFINED_HKEY(0x80000002)
#define HKEY_USERS KORVELIN_PREDEFINED_HKEY(0x80000003)
#define HKEY_PERFORMANCE_DATA KORVELIN_PREDEFINED_HKEY(0x80000004)
#define HKEY_CURRENT_CONFIG KORVELIN_PREDEFINED_HKEY(0x80000005)
#define HKEY_DYN_DATA KORVELIN_PREDEFINED_HKEY(0x80000006)
#define HKEY_PERFORMANCE_TEXT KORVELIN_PREDEFINED_HKEY(0x80000050)
#define HKEY_PERFORMANCE_NLSTEXT KORVELIN_PREDEFINED_HKEY(0x80000060)

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD DELETE = 0x00010000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;
constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Each answers a Win32 error code (ERROR_SUCCESS on success), as the registry functions do.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                     LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition);
// REG_DWORD data must be 4 bytes. Strings are stored as given (the terminator is part of the data).
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Null data asks for the size; too small a buffer answers ERROR_MORE_DATA with the size needed.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegCloseKey(HKEY key);

namespace korvelin {

// Brings the desktop's files of a file type registered under HKEY_CLASSES_ROOT up to its
// registration (DesktopIntegration.h writes only what changed): setting the registration's values
// writes them, but a step that failed there (memory that ran short) is made up for by this. True
// when the type is not registered in full or its files are as it says; false when a file could
// not be written or memory ran short.
bool RefreshDesktopFileType(const char* typeName);

}  // namespace korvelin
