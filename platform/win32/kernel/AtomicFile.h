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

// A lock on a file that processes change by reading it whole and replacing it (WriteFileAtomically):
// taken before the read and held until the replacement stands, so that no process writes a change
// made to contents that another one has replaced meanwhile. The lock is the file's own (flock),
// taken again on what stands at the path where another process replaced the file while this one
// waited; a missing file is made, empty, to hold it. Processes that change the file without the
// lock are not held back, and on a file system that keeps no locks the file is changed without.
class FileChangeLock {
public:
    FileChangeLock() = default;
    ~FileChangeLock();
    FileChangeLock(const FileChangeLock&) = delete;
    FileChangeLock& operator=(const FileChangeLock&) = delete;

    // Waits for the lock on a host file: ERROR_SUCCESS, or the Win32 error where the file can be
    // neither opened nor made (its folder missing, no access). Takes no memory.
    DWORD Lock(const std::string& hostPath);

private:
    int fd_ = -1;
};

}  // namespace korvelin
