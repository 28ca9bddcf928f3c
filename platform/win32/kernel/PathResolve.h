// Windows paths on the Linux file system.
//
// The system names files with Windows paths in code page 1252; the file system holds UTF-8 names.
// The mapping:
//   - '\' and '/' both separate components; "." and ".." are folded lexically, as Windows does
//     before a path reaches the file system; repeated separators count as one.
//   - A drive letter ("C:\...", any letter) names the root of the file system: "C:\tmp\a.txt" is
//     "/tmp/a.txt". A rooted path without a drive ("\tmp\a.txt") is the same. A drive-relative path
//     ("C:a.txt") and a plain relative path are taken from the current directory.
//   - UNC paths ("\\server\share\...") name network shares, which do not exist here; they resolve
//     to nothing (ERROR_BAD_NETPATH). A "\\?\" prefix is dropped.
//   - Paths that the kernel hands out (module file name, temporary and current directory) are in
//     Windows form with drive C: and backslashes, so that code splitting at '\' works on them.
//
// A path that does not exist as written is looked up again component by component without regard
// to case (code page 1252 case rules), because files written on Windows name one another without
// regard to case. When several names on disk differ only in case, the first in byte order wins.
// On-disk names that have no cp1252 form are matched only exactly. Folder listings read for this
// are kept while the folder's modification and change times stay the same (a folder changed in
// the last few seconds is read afresh each time), and so is the way to a folder whose path was
// looked up without regard to case, so that further names in it cost a stat per folder on the way.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvelin {

struct ResolvedPath {
    std::string host;           // UTF-8 path on disk; every component found takes its on-disk spelling
    bool exists = false;        // the whole path names an existing file or folder
    bool parentExists = false;  // the folder that would hold the last component exists
    DWORD error = ERROR_SUCCESS;  // when !exists: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...
};

// Resolves a Windows path in code page 1252.
ResolvedPath ResolvePath(std::string_view windowsPath);
// The same for a wide (UTF-32 here) path, for layers that open files by wide names.
ResolvedPath ResolveWidePath(std::wstring_view windowsPath);

// While one lives on a thread, the ways to folders found on that thread are taken again as found,
// without looking at the folders on the way: the file system is taken to stand still for the work
// the scope spans (a model and the pictures it names). Scopes nest; the outermost one forgets.
class PathLookupScope {
public:
    PathLookupScope();
    ~PathLookupScope();
    PathLookupScope(const PathLookupScope&) = delete;
    PathLookupScope& operator=(const PathLookupScope&) = delete;
};

// How long a folder must have stood unchanged (its modification and change times) before what was
// read of it is kept: kFileSettledNanoseconds (FileClock.h) unless set. Forgets what was kept.
// Tests shorten it to see kept look-ups on folders they have just made.
void SetFolderSettleTime(int64_t nanoseconds);

// The host path that a Windows path names lexically (no look-up on disk), or empty for a UNC path.
std::string HostPathOf(std::string_view windowsPath);

// The Windows form (cp1252, "C:\..." with backslashes) of a host path in UTF-8; relative paths are
// taken from the current directory.
std::string WindowsPathOf(const std::string& hostPath);

}  // namespace korvelin
