// The engine's own loader: finds a resource name as a file along a ';'-separated search path, in
// the directory of the model being loaded and, when asked, in subdirectories of the search path.
#pragma once

#include "engine/core/AllLoaders_.h"
#include "win32/kernel/FileClock.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// What a file holds as far as its metadata tells: the same file with the same size and times
// holds the same bytes.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
    int64_t changed = 0;
    auto operator<=>(const FileStamp&) const = default;
};

// The stamp of an open file; false when its metadata cannot be had.
bool FileStampOf(int descriptor, FileStamp* stamp);

// Files whose bytes made nothing under a name (a picture that does not decode): the loader hands
// out no bytes for them while they stay as they were, so that they are not read again. Only files
// that had not changed for a few seconds when read are remembered: a second change within a time
// stamp's granularity would not show in their times.
class FilesThatMadeNothing {
public:
    static constexpr int64_t kSettledNanoseconds = korvelin::kFileSettledNanoseconds;

    // How long a file must have stood unchanged to be remembered; tests shorten it.
    void SetSettleTime(int64_t nanoseconds);
    // The loader read the file under the (upper-cased) name, stamped when the read began at
    // `readAt`; `steady`: the file stood so until the read had ended.
    void NoteRead(const std::string& name, const FileStamp& stamp, int64_t readAt, bool steady);
    // The bytes last read under the name made nothing.
    void Remember(const std::string& name);
    bool Holds(const std::string& name, const FileStamp& stamp) const;
    // The stamp of the file last read under the name, where it had stood unchanged for the settle
    // time when the read began and until it ended: the bytes read are those its stamp stands for.
    bool LastRead(const std::string& name, FileStamp* stamp) const;
    // Whether a file stamped so when a read of it began at `readAt` had stood unchanged for the
    // settle time then.
    bool Settled(const FileStamp& stamp, int64_t readAt) const;

private:
    mutable std::mutex m_lock;
    int64_t m_settled = kSettledNanoseconds;
    std::map<std::string, FileStamp> m_lastRead;
    std::set<std::pair<std::string, FileStamp>> m_madeNothing;
};

// How many of a file's first bytes a FileCheck is shown.
constexpr size_t kFileCheckHeadSize = 16;

// Asked before a file's bytes are read, with the path it was opened by, its first bytes (fewer
// when the file is shorter) and its size: 0 lets the loader read it; any other answer (never -1 or
// LOADER_NOT_MINE) refuses the file unread, and the loader gives that answer.
using FileCheck = int (*)(const char* path, const uint8_t* head, size_t headSize, uint64_t size);

// The context of the built-in loader of one resource type: its two path fields, the flags word
// (low byte non-zero: search subdirectories too) and the check of a file before it is read.
struct BuiltinLoaderPaths {
    char* searchPath = nullptr;
    char* modelDir = nullptr;
    uint32_t flags = 0;
    FilesThatMadeNothing madeNothing;
    FileCheck checkBeforeRead = nullptr;
};

// The model-file entry's check of a model file before the model loader reads it
// (engine/import): a VRML file larger than its parser reads is refused at once, and the load
// failure names the file and its size.
int CheckModelFileBeforeRead(const char* path, const uint8_t* head, size_t headSize, uint64_t size);

int BuiltinFileLoad(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word);
void BuiltinFileFree(void* context, void* data, char* location, void* word, LoadedPart_* part);

// The bytes of the record, read by a built-in loader, made nothing: its file is not read again
// under the record's name while it stays as it is. Records of other loaders are left alone.
void BuiltinFileMadeNothing(const LoadRecord* record);

// Whether the record's bytes are those another read of a file took (stamped so, steady, when it
// began at `readAt`) without comparing them: a built-in loader read them from the same file with
// the same size and times, and the file had settled before both reads (see FilesThatMadeNothing).
// False for records of other loaders.
bool BuiltinFileReadAsStamped(const LoadRecord* record, const FileStamp& stamp, int64_t readAt);

// Reads directory + prefix + name (or the name alone when it already starts with the directory
// and no prefix is given). 0 with the bytes and a new location in which the directory's closing
// backslash reads '>'; -1 when the file does not open; -2 when it cannot be read completely;
// E_OUTOFMEMORY when memory for its bytes cannot be had.
int ReadFileToBlob(const char* directory, const char* prefix, const char* name, void** data,
                   uint32_t* size, char** location);
// Tries directory + prefix + name, then every subdirectory below directory + prefix in turn.
int SearchSubdirectories(const char* directory, const char* prefix, const char* name, void** data,
                         uint32_t* size, char** location);

extern "C" HRESULT UnregisterBuiltinLoader(Loader_** handle, BuiltinLoaderPaths* paths);
