// Whole-file reads and atomic replacement, for the settings files the kernel keeps (INI files, the
// registry store, desktop entries).
#pragma once

#include "win32/kernel/Types.h"

#include <string>

namespace korvelin {

enum class ReadResult { Ok, Missing, Failed };

// Reads a host file completely. Missing means there is no such file; Failed (with `error` set to a
// Win32 code) means it exists but could not be read, and must then not be replaced;
// ERROR_NOT_ENOUGH_MEMORY where memory ran short for the bytes (which are then empty).
ReadResult ReadWholeFile(const std::string& hostPath, std::string& bytes, DWORD* error = nullptr);

// Replaces a host file with `bytes` through a temporary file in the same folder and a rename, so
// that readers see the old or the new contents and never a part. An existing file keeps its
// permissions; a symbolic link is followed and its target replaced. False with the Win32 error
// (ERROR_NOT_ENOUGH_MEMORY where memory ran short), the file then as it was.
bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes, DWORD* error = nullptr);

}  // namespace korvelin
