// Where the framework's files live: the installation folder, by default the executable's folder.
// An "Installation.ini" beside the executable may move it (section "Paths") by naming a folder or
// a registry value that holds one, separately for the writable location and for the read-only
// location of files the program only reads. Each location is computed once per process. Where
// memory runs short (for the strings, or for reading the file or the registry) these throw
// std::bad_alloc and remember nothing: a folder computed without a setting that could not be read
// is never taken for the location.
#pragma once

#include "mfc/StringT.h"

// The running program's path in Windows form; std::bad_alloc where memory runs short for it, as
// for the framework's strings (never an empty path taken for the program's).
CString ExecutablePath();

// The installation folder of the location (no trailing backslash unless it is a root).
void GetInstallFolder(CString& folder, bool readOnly);
// The folder, a backslash and the executable's file name; callers replace the file-name part.
void GetInstallPath(CString& path, bool readOnly);

// The computation behind GetInstallFolder for an executable at `executablePath` (Windows form),
// without the cache.
CString ResolveInstallFolder(const CString& executablePath, bool readOnly);
