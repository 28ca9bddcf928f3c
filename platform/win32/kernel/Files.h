// Files: CreateFileA and the handle-based file calls, attributes, deletion, temporary files and
// the current directory. Paths are Windows paths in code page 1252 (see PathResolve.h).
//
// Share modes are accepted and not enforced: nothing here opens one file twice in conflicting
// modes. Reads and writes are synchronous; an OVERLAPPED argument is rejected.
#pragma once

#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Types.h"

#include <string>
#include <sys/stat.h>

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);

BOOL DeleteFileA(LPCSTR fileName);
DWORD GetFileAttributesA(LPCSTR fileName);

// $TMPDIR (when it is a folder), else /tmp, in Windows form with a trailing backslash.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// "<path>\<up to 3 prefix characters><hex number>.TMP". With unique 0 a free number is chosen and
// the empty file created; otherwise the name is only formed.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR pathName);

namespace korvelin {

// The descriptor behind a file handle, or -1 (ERROR_INVALID_HANDLE); the handle keeps owning it.
int FileDescriptorOf(HANDLE file, DWORD* access = nullptr);

// Copies `text` into a caller's buffer the way the Get...A path functions do: when it fits with
// its terminator, answers its length; otherwise answers the size needed including the terminator.
DWORD CopyPathOut(const std::string& text, LPSTR buffer, DWORD bufferLength);

// The attributes of a host file from stat data.
DWORD AttributesOf(const struct stat& st, const char* name);

}  // namespace korvelin
