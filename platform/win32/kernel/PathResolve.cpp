#include "win32/kernel/PathResolve.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/FileClock.h"
#include "win32/kernel/LastError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvelin {

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

std::string currentDirectory()
{
    std::string buf(256, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return buf.c_str();
        if (errno != ERANGE)
            return "/";
        buf.resize(buf.size() * 2);
    }
}

bool isUnc(std::string_view p) { return p.size() >= 2 && isSep(p[0]) && isSep(p[1]); }

// The components of the absolute host path that a Windows path (in UTF-8) names, after folding "."
// and "..". False for a UNC path.
bool splitToHost(std::string_view path, std::vector<std::string>& out)
{
    if (path.size() >= 4 && path.substr(0, 4) == "\\\\?\\")
        path.remove_prefix(4);
    if (isUnc(path))
        return false;
    bool rooted = false;
    if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) {
        path.remove_prefix(2);
        rooted = !path.empty() && isSep(path[0]);
    } else {
        rooted = !path.empty() && isSep(path[0]);
    }
    out.clear();
    if (!rooted) {
        std::string cwd = currentDirectory();
        size_t i = 0;
        while (i < cwd.size()) {
            size_t j = cwd.find('/', i);
            if (j == std::string::npos)
                j = cwd.size();
            if (j > i)
                out.push_back(cwd.substr(i, j - i));
            i = j + 1;
        }
    }
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !isSep(path[j]))
            ++j;
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(std::string(part));
        }
        i = j + 1;
    }
    return true;
}

std::string join(const std::vector<std::string>& parts, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += "/" + parts[i];
    return s.empty() ? "/" : s;
}

bool exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// A name's cp1252 form folded to lower case: names equal without regard to case fold alike.
std::string foldedName(std::string ansi)
{
    for (char& c : ansi)
        c = static_cast<char>(Cp1252Lower(static_cast<unsigned char>(c)));
    return ansi;
}

// The names of a folder by their folded form. Names without a cp1252 form are left out: only an
// exact match would do for them, and that is tried first.
struct FolderListing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified = {};
    timespec changed = {};
    std::unordered_map<std::string, std::string> names;

    bool Describes(const struct stat& st) const
    {
        return device == st.st_dev && inode == st.st_ino && modified.tv_sec == st.st_mtim.tv_sec &&
               modified.tv_nsec == st.st_mtim.tv_nsec && changed.tv_sec == st.st_ctim.tv_sec &&
               changed.tv_nsec == st.st_ctim.tv_nsec;
    }
};

bool readListing(const std::string& folder, FolderListing& listing)
{
    // Closed also when memory for the names runs out on the way.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir)
        return false;
    while (const dirent* e = readdir(dir.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string ansi = Utf8ToAnsi(name);
        if (AnsiToUtf8(ansi) != name)
            continue;
        // Of several names equal without regard to case, the first in byte order wins.
        std::string& kept = listing.names[foldedName(ansi)];
        if (kept.empty() || name < kept)
            kept = std::move(name);
    }
    return true;
}

// Listings are kept while the folder's modification and change times stay as they were when it
// was read, so that files looked up again and again (every texture of a model in one folder) cost
// a stat instead of a read of the folder. A folder changed in the last few seconds is read but not
// kept: a second change within the file system's timestamp granularity would not show in its times.
std::atomic<int64_t> g_settledNanoseconds{kFileSettledNanoseconds};
constexpr size_t kMaxListings = 256;

// Whether a folder with these times has stood unchanged long enough for what was read of it to be kept.
bool settled(const struct stat& st) { return StoodUnchanged(st, g_settledNanoseconds.load(std::memory_order_relaxed)); }
std::mutex g_listingsLock;
std::unordered_map<std::string, FolderListing>& listings()
{
    static auto* kept = new std::unordered_map<std::string, FolderListing>();
    return *kept;
}

// The name in `folder` (whose stat is `st`) equal to `wanted` without regard to case, or empty.
std::string findCaseless(const std::string& folder, const struct stat& st, const std::string& wanted)
{
    const std::string wantedAnsi = Utf8ToAnsi(wanted);
    if (AnsiToUtf8(wantedAnsi) != wanted)
        return {};
    const std::string key = foldedName(wantedAnsi);
    if (!S_ISDIR(st.st_mode))
        return {};
    {
        std::lock_guard<std::mutex> lock(g_listingsLock);
        const auto it = listings().find(folder);
        if (it != listings().end() && it->second.Describes(st)) {
            const auto name = it->second.names.find(key);
            return name == it->second.names.end() ? std::string() : name->second;
        }
    }
    FolderListing listing;
    if (!readListing(folder, listing))
        return {};
    const auto name = listing.names.find(key);
    std::string found = name == listing.names.end() ? std::string() : name->second;
    if (settled(st)) {
        listing.device = st.st_dev;
        listing.inode = st.st_ino;
        listing.modified = st.st_mtim;
        listing.changed = st.st_ctim;
        std::lock_guard<std::mutex> lock(g_listingsLock);
        if (listings().size() >= kMaxListings)
            listings().clear();
        listings()[folder] = std::move(listing);
    }
    return found;
}

// Folders resolved before: the folder a path names as written (its components in any case), with
// every folder on the way from the root as found on disk. It is taken again while each of those
// folders is the same folder with the same times as then (one stat each instead of a walk with
// look-ups): their entries are then the same, so every step finds what it found before. Only
// walks through settled folders are kept, and only where a name not found as written had no entry
// of that spelling at all (a dangling link could come to life without changing its folder).
struct FolderStep {
    std::string host;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified = {};
    timespec changed = {};

    bool Describes(const struct stat& st) const
    {
        return S_ISDIR(st.st_mode) && device == st.st_dev && inode == st.st_ino &&
               modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec &&
               changed.tv_sec == st.st_ctim.tv_sec && changed.tv_nsec == st.st_ctim.tv_nsec;
    }
};
using FolderChain = std::vector<FolderStep>;  // the root first, the folder itself last

constexpr size_t kMaxChains = 256;
std::unordered_map<std::string, FolderChain>& chains()
{
    static auto* kept = new std::unordered_map<std::string, FolderChain>();
    return *kept;
}

FolderStep stepOf(const std::string& host, const struct stat& st)
{
    return {host, st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

// The on-disk folder and its stat for the first `count` components, when a kept walk still holds.
bool keptFolder(const std::vector<std::string>& parts, size_t count, std::string& folder, struct stat& last)
{
    FolderChain chain;
    {
        std::lock_guard<std::mutex> lock(g_listingsLock);
        const auto it = chains().find(join(parts, count));
        if (it == chains().end())
            return false;
        chain = it->second;
    }
    for (const FolderStep& step : chain) {
        if (stat(step.host.c_str(), &last) != 0 || !step.Describes(last))
            return false;
    }
    folder = chain.back().host;
    return true;
}

// The ways found under a PathLookupScope of this thread: the folder on disk and its stat.
struct ScopeWays {
    int depth = 0;
    std::unordered_map<std::string, std::pair<std::string, struct stat>> folders;
};
thread_local ScopeWays t_scope;

void keepFolder(const std::vector<std::string>& parts, size_t count, FolderChain chain)
{
    std::lock_guard<std::mutex> lock(g_listingsLock);
    if (chains().size() >= kMaxChains)
        chains().clear();
    chains()[join(parts, count)] = std::move(chain);
}

}  // namespace

PathLookupScope::PathLookupScope() { ++t_scope.depth; }

PathLookupScope::~PathLookupScope()
{
    if (--t_scope.depth == 0)
        t_scope.folders.clear();
}

void SetFolderSettleTime(int64_t nanoseconds)
{
    g_settledNanoseconds.store(nanoseconds, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(g_listingsLock);
    listings().clear();
    chains().clear();
}

std::string HostPathOf(std::string_view windowsPath)
{
    std::vector<std::string> parts;
    if (!splitToHost(AnsiToUtf8(std::string(windowsPath)), parts))
        return {};
    return join(parts, parts.size());
}

namespace {

ResolvedPath resolveUtf8(std::string_view windowsPath)
{
    ResolvedPath r;
    std::vector<std::string> parts;
    if (windowsPath.empty()) {
        r.error = ERROR_PATH_NOT_FOUND;
        return r;
    }
    if (!splitToHost(windowsPath, parts)) {
        r.error = ERROR_BAD_NETPATH;
        return r;
    }
    r.host = join(parts, parts.size());
    // Walk from the root; keep the on-disk spelling of every component found. The folders on the
    // way may have been walked before: under a PathLookupScope the way found stands, and the last
    // component's own look-up below tries it as written first.
    const size_t folders = parts.empty() ? 0 : parts.size() - 1;
    std::string kept;
    struct stat folderStat;
    bool walked = false;
    if (folders > 0 && t_scope.depth > 0) {
        const auto way = t_scope.folders.find(join(parts, folders));
        if (way != t_scope.folders.end()) {
            kept = way->second.first;
            folderStat = way->second.second;
            walked = true;
        }
    }
    if (!walked && exists(r.host)) {
        r.exists = r.parentExists = true;
        return r;
    }
    if (!walked && folders > 0 && keptFolder(parts, folders, kept, folderStat)) {
        walked = true;
        if (t_scope.depth > 0)
            t_scope.folders[join(parts, folders)] = {kept, folderStat};
    }
    if (!walked && stat("/", &folderStat) != 0) {
        r.error = ERROR_PATH_NOT_FOUND;
        return r;
    }
    std::string folder = walked ? std::move(kept) : std::string("/");
    size_t i = walked ? folders : 0;
    FolderChain chain;
    bool keepable = i == 0 && settled(folderStat);
    if (keepable)
        chain.push_back(stepOf(folder, folderStat));
    for (; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string candidate = (folder == "/" ? "" : folder) + "/" + parts[i];
        struct stat st;
        bool found = stat(candidate.c_str(), &st) == 0;
        if (!found) {
            const std::string name = findCaseless(folder, folderStat, parts[i]);
            if (!name.empty()) {
                struct stat entry;
                keepable = keepable && lstat(candidate.c_str(), &entry) != 0 && errno == ENOENT;
                candidate = (folder == "/" ? "" : folder) + "/" + name;
                found = stat(candidate.c_str(), &st) == 0;
            }
        }
        if (!found) {
            // Not found: the rest stays as written.
            std::string rest = candidate;
            for (size_t k = i + 1; k < parts.size(); ++k)
                rest += "/" + parts[k];
            r.host = rest;
            r.parentExists = last && S_ISDIR(folderStat.st_mode);
            r.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
            return r;
        }
        if (!last && !S_ISDIR(st.st_mode)) {
            std::string rest = candidate;
            for (size_t k = i + 1; k < parts.size(); ++k)
                rest += "/" + parts[k];
            r.host = rest;
            r.error = ERROR_PATH_NOT_FOUND;
            return r;
        }
        folder = candidate;
        folderStat = st;
        if (i + 1 == folders && t_scope.depth > 0)
            t_scope.folders[join(parts, folders)] = {folder, st};
        if (!last && keepable) {
            keepable = settled(st);
            if (keepable) {
                chain.push_back(stepOf(folder, st));
                if (i + 1 == folders)
                    keepFolder(parts, folders, chain);
            }
        }
    }
    r.host = folder;
    r.exists = r.parentExists = true;
    return r;
}

}  // namespace

ResolvedPath ResolvePath(std::string_view windowsPath) { return resolveUtf8(AnsiToUtf8(std::string(windowsPath))); }

ResolvedPath ResolveWidePath(std::wstring_view windowsPath) { return resolveUtf8(WideToUtf8(std::wstring(windowsPath))); }

std::string WindowsPathOf(const std::string& hostPath)
{
    std::string abs = hostPath;
    if (abs.empty() || abs[0] != '/')
        abs = currentDirectory() + "/" + abs;
    std::string out = "C:";
    const std::string ansi = Utf8ToAnsi(abs);
    bool lastSep = false;
    for (char c : ansi) {
        if (c == '/') {
            if (!lastSep)
                out += '\\';
            lastSep = true;
        } else {
            out += c;
            lastSep = false;
        }
    }
    if (out == "C:")
        out += '\\';
    return out;
}

}  // namespace korvelin
