/*
 * Finds a resource name as a file and hands out its bytes. BuiltinFileLoad tries one directory
 * after another through ReadFor and goes on only while the answer is kNotFound, so another failure
 * ends the search. ReadFor also notes the stamp of what it read in the memo of the loader's
 * context; BuiltinFileMadeNothing turns that note into an entry, and a later ReadFor that meets
 * the same name and stamp gives no bytes. Both steps need the same upper-cased name.
 */
#include "engine/core/BuiltinFileLoader.h"

#include "engine/core/AllLoaders_.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/FindFile.h"
#include "win32/kernel/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "win32/kernel/CRuntimeFiles.h"

namespace {

constexpr int kNotFound = -1;
constexpr int kUnreadable = -2;
// Deeper folder trees than this are not searched (it also ends symbolic-link cycles).
constexpr int kMaxSubdirectoryDepth = 32;

std::string WithBackslash(std::string dir)
{
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir;
}

std::string UpperCase(const char* text)
{
    std::string s = text ? text : "";
    _mbsupr(s.data());
    return s;
}

// Released with delete[] in BuiltinFileFree; the extra byte holds the closing zero.
char* NewCopy(const std::string& s)
{
    char* copy = new char[s.size() + 1];
    std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// True when P is one whole entry of the ';'-separated list S (at any of its occurrences).
bool IsSearchPathEntry(const std::string& S, const std::string& P)
{
    if (P.empty())
        return false;
    // A hit inside a longer entry does not count, so the search goes on behind it: for "B" in
    // "AB;B" the hit at 1 follows an 'A' and fails, the one at 3 follows a ';' and ends the list.
    for (size_t b = S.find(P); b != std::string::npos; b = S.find(P, b + 1)) {
        const size_t end = b + P.size();
        if ((b == 0 || S[b - 1] == ';') && (end == S.size() || S[end] == ';'))
            return true;
    }
    return false;
}

// Empty entries are dropped and the others closed with a backslash: "C:\A;;D:\B\" gives "C:\A\"
// and "D:\B\".
std::vector<std::string> SplitSearchPath(const std::string& S)
{
    std::vector<std::string> entries;
    size_t start = 0;
    for (;;) {
        const size_t semi = S.find(';', start);
        const std::string entry = S.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!entry.empty())
            entries.push_back(WithBackslash(entry));
        if (semi == std::string::npos)
            return entries;
        start = semi + 1;
    }
}

// The file's bytes, unless the loader's memo says that they made nothing under the requested name
// (then none, and no location); see ReadFileToBlob.
int ReadFor(BuiltinLoaderPaths* paths, const std::string& requested, const char* directory,
            const char* prefix, const char* name, void** data, uint32_t* size, char** location)
{
    const std::string dir = directory ? directory : "";
    const std::string pre = prefix ? prefix : "";
    const std::string file = name ? name : "";
    // A name that already starts with the directory is not joined to it again: "C:\T\" with
    // "C:\T\A.BMP" opens "C:\T\A.BMP". The comparison is case-sensitive.
    const std::string path =
        (pre.empty() && file.compare(0, dir.size(), dir) == 0) ? file : dir + pre + file;

    std::unique_ptr<std::FILE, FileCloser> f(fopen(path.c_str(), "rb"));
    // A file the system had no memory to open is not a file that is missing.
    if (!f)
        return errno == ENOMEM ? E_OUTOFMEMORY : kNotFound;
    // The directory's last character is replaced whatever it is, so callers must pass one that
    // ends in a backslash: "C:\T\" and "A.BMP" give "C:\T>A.BMP". BuiltinFileLoad splits such
    // names at the '>' again.
    std::string where = path;
    if (!dir.empty())
        where[dir.size() - 1] = '>';
    FileStamp stamp;
    // Taken before the stamp and the bytes, so that the time since the last change is measured at
    // the start of the read and not overstated.
    const int64_t readAt = korvelin::FileClockNow();
    const bool stamped = paths && FileStampOf(fileno(f.get()), &stamp);
    if (stamped) {
        if (paths->madeNothing.Holds(requested, stamp)) {
            // Found, without bytes: the registry gives back nothing of a record without data.
            *location = nullptr;
            *data = nullptr;
            *size = 0;
            return 0;
        }
    }
    if (std::fseek(f.get(), 0, SEEK_END) != 0)
        return kUnreadable;
    const long length = std::ftell(f.get());
    // An empty file (0) is treated like a failed ftell (-1): the search stops here, and a file of
    // the same name in a later directory is not tried.
    if (length <= 0 || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return kUnreadable;
    if (paths && paths->checkBeforeRead) {
        uint8_t head[kFileCheckHeadSize];
        const size_t got = std::fread(head, 1, sizeof head, f.get());
        // A file shorter than the head ends early without a stream error, so the count is no
        // failure. The position must return to 0 for the full read below.
        if (std::ferror(f.get()) || std::fseek(f.get(), 0, SEEK_SET) != 0)
            return kUnreadable;
        const int answer = paths->checkBeforeRead(path.c_str(), head, got, static_cast<uint64_t>(length));
        if (answer != 0)
            return answer;
    }
    if (static_cast<unsigned long>(length) > UINT32_MAX)
        return kUnreadable;
    // The pointer owns the bytes until the location has been copied, so they are freed if that
    // copy throws.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[length]);
    if (!bytes)
        return E_OUTOFMEMORY;
    // Read as one item of the full length, so the count is 1 only if every byte arrived; a file
    // that has shrunk since ftell fails here.
    if (std::fread(bytes.get(), static_cast<size_t>(length), 1, f.get()) != 1)
        return kUnreadable;
    if (stamped) {
        // Stamped again after the read: a file that changed meanwhile, or whose second stamp
        // fails, is passed on as not steady and loses its note.
        FileStamp after;
        paths->madeNothing.NoteRead(requested, stamp, readAt, FileStampOf(fileno(f.get()), &after) && after == stamp);
    }
    *location = NewCopy(where);
    *data = bytes.release();
    *size = static_cast<uint32_t>(length);
    return 0;
}

// Depth first: the directory stays the same and only the prefix grows, so the '>' in the location
// still marks the search path entry: "C:\T\", "SUB\" and "A.BMP" give "C:\T>SUB\A.BMP".
int SearchBelow(BuiltinLoaderPaths* paths, const std::string& requested, const std::string& directory,
                const std::string& prefix, const std::string& name, void** data, uint32_t* size, char** location,
                int depth)
{
    const int answer =
        ReadFor(paths, requested, directory.c_str(), prefix.c_str(), name.c_str(), data, size, location);
    if (answer != kNotFound || depth >= kMaxSubdirectoryDepth)
        return answer;

    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((directory + prefix + "*.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return kNotFound;
    int result = kNotFound;
    do {
        // The dot test leaves out "." and "..", which would lead back into this folder or its
        // parent; other folders whose names begin with a dot are passed over too.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.') {
            result = SearchBelow(paths, requested, directory, prefix + found.cFileName + "\\", name, data,
                                 size, location, depth + 1);
            // Leaves the loop instead of returning, so that the find handle is closed.
            if (result != kNotFound)
                break;
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return result;
}

}  // namespace

void FilesThatMadeNothing::SetSettleTime(int64_t nanoseconds)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_settled = nanoseconds;
}

bool FileStampOf(int descriptor, FileStamp* stamp)
{
    struct stat st;
    // Asks the open descriptor, not the path, so the stamp belongs to the file being read even if
    // another one takes its path.
    if (fstat(descriptor, &st) != 0)
        return false;
    *stamp = {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), korvelin::FileTimeNanoseconds(st.st_mtim),
              korvelin::FileTimeNanoseconds(st.st_ctim)};
    return true;
}

void FilesThatMadeNothing::NoteRead(const std::string& name, const FileStamp& stamp, int64_t readAt, bool steady)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The later of the two times counts: setting a modification time back moves the change time
    // forward.
    if (steady && korvelin::StoodUnchanged(std::max(stamp.modified, stamp.changed), readAt, m_settled)) {
        // A bound on what is kept: past it everything is forgotten at once, which costs only reads.
        if (m_lastRead.size() >= 1024)
            m_lastRead.clear();
        m_lastRead[name] = stamp;
    } else {
        // An older note must go, or Remember would tie these bytes to the stamp of an earlier
        // read.
        m_lastRead.erase(name);
    }
}

void FilesThatMadeNothing::Remember(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto read = m_lastRead.find(name);
    if (read == m_lastRead.end())
        return;
    if (m_madeNothing.size() >= 1024)
        m_madeNothing.clear();
    // The stamp is part of the key, so a file that has changed no longer matches and is read
    // again. Without a note from NoteRead nothing is remembered.
    m_madeNothing.insert({name, read->second});
}

bool FilesThatMadeNothing::Holds(const std::string& name, const FileStamp& stamp) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_madeNothing.count({name, stamp}) != 0;
}

bool FilesThatMadeNothing::LastRead(const std::string& name, FileStamp* stamp) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto read = m_lastRead.find(name);
    if (read == m_lastRead.end())
        return false;
    *stamp = read->second;
    return true;
}

bool FilesThatMadeNothing::Settled(const FileStamp& stamp, int64_t readAt) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return korvelin::StoodUnchanged(std::max(stamp.modified, stamp.changed), readAt, m_settled);
}

void BuiltinFileMadeNothing(const LoadRecord* record)
{
    // The load callback shows whose record this is; only then may the context be cast to
    // BuiltinLoaderPaths.
    if (!record || !record->name || !record->loader || record->loader->m_callbacks.load != BuiltinFileLoad)
        return;
    if (auto* paths = static_cast<BuiltinLoaderPaths*>(record->loader->m_callbacks.context))
        paths->madeNothing.Remember(record->name);
}

bool BuiltinFileReadAsStamped(const LoadRecord* record, const FileStamp& stamp, int64_t readAt)
{
    if (!record || !record->name || !record->loader || record->loader->m_callbacks.load != BuiltinFileLoad)
        return false;
    const auto* paths = static_cast<const BuiltinLoaderPaths*>(record->loader->m_callbacks.context);
    FileStamp read;
    // LastRead answers only for a steady, settled first read, so what remains to test is the age
    // at the second one.
    return paths && paths->madeNothing.LastRead(record->name, &read) && read == stamp &&
           paths->madeNothing.Settled(stamp, readAt);
}

int ReadFileToBlob(const char* directory, const char* prefix, const char* name, void** data,
                   uint32_t* size, char** location)
{
    // Without a context neither the memo nor the check before reading takes part, and the
    // requested name goes unused.
    return ReadFor(nullptr, {}, directory, prefix, name, data, size, location);
}

int SearchSubdirectories(const char* directory, const char* prefix, const char* name, void** data,
                         uint32_t* size, char** location)
{
    return SearchBelow(nullptr, {}, directory ? directory : "", prefix ? prefix : "", name ? name : "", data,
                       size, location, 0);
}

// The order is: the directory named before a '>', the search path entries, the model's directory,
// the subdirectories if the flags ask for them, and last the name as a path of its own.
int BuiltinFileLoad(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    const char* name = request ? request->name : nullptr;
    if (!name || name[0] == '*' || std::strcmp(name, " ") == 0)
        return kNotFound;
    *location = nullptr;
    *word = nullptr;
    BuiltinLoaderPaths* paths = static_cast<BuiltinLoaderPaths*>(request->context);

    const std::string N = UpperCase(name);
    // R is cut down step by step for the directory searches, while N stays whole as the memo's
    // key.
    std::string R = N;
    const std::string S = UpperCase(paths ? paths->searchPath : nullptr);

    const size_t k = N.find('>');
    if (k != std::string::npos) {
        const std::string P = N.substr(0, k);
        R = N.substr(k + 1);
        // Leading backslashes go, since the directory brings its own: "C:\T>\A.BMP" leaves
        // "A.BMP".
        const size_t first = R.find_first_not_of('\\');
        R.erase(0, first == std::string::npos ? R.size() : first);
        // A stored location thus finds its own directory again before an earlier entry that holds
        // a file of the same name. A directory outside the search path gets no such preference.
        if (IsSearchPathEntry(S, P)) {
            const int answer = ReadFor(paths, N, WithBackslash(P).c_str(), "", R.c_str(), data, size, location);
            if (answer != kNotFound)
                return answer;
        }
    }

    const std::vector<std::string> entries = SplitSearchPath(S);
    for (const std::string& D : entries) {
        const int answer = ReadFor(paths, N, D.c_str(), "", R.c_str(), data, size, location);
        if (answer != kNotFound)
            return answer;
    }

    if (R.empty())
        return kNotFound;
    // From here on only the bare file name is sought: "SUB\A.BMP" becomes "A.BMP".
    const size_t lastSlash = R.rfind('\\');
    if (lastSlash != std::string::npos)
        R.erase(0, lastSlash + 1);
    if (paths && paths->modelDir) {
        const std::string M = WithBackslash(paths->modelDir);
        const int answer = ReadFor(paths, N, M.c_str(), "", R.c_str(), data, size, location);
        if (answer != kNotFound)
            return answer;
    }

    // Only the low byte counts, so 0x100 does not switch this on. The entries themselves are tried
    // again first, now with the bare name.
    if (paths && (paths->flags & 0xFF) != 0) {
        for (const std::string& D : entries) {
            const int answer = SearchBelow(paths, N, D, "", R, data, size, location, 0);
            if (answer != kNotFound)
                return answer;
        }
    }

    std::string direct = N;
    if (k != std::string::npos)
        direct[k] = '\\';
    return ReadFor(paths, N, "", "", direct.c_str(), data, size, location);
}

void BuiltinFileFree(void*, void* data, char* location, void*, LoadedPart_*)
{
    // Both may be null, as for a file the memo holds; delete[] accepts that.
    delete[] location;
    delete[] static_cast<unsigned char*>(data);
}

HRESULT UnregisterBuiltinLoader(Loader_** handle, BuiltinLoaderPaths* paths)
{
    if (paths) {
        delete[] paths->searchPath;
        delete[] paths->modelDir;
        paths->searchPath = nullptr;
        paths->modelDir = nullptr;
    }
    return UnregisterLoader(handle);
}

HRESULT RegisterBlobLoader(Loader_** handle, void* context, int32_t type)
{
    // BuiltinFileLoad here is also the mark by which BuiltinFileMadeNothing and
    // BuiltinFileReadAsStamped know the context's type, so it must point to a BuiltinLoaderPaths
    // or be null.
    const LoaderCallbacks callbacks = {BuiltinFileLoad, BuiltinFileFree, nullptr, context, nullptr, nullptr};
    return RegisterLoader(type, &callbacks, FALSE, handle);
}
