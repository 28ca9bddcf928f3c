/*
 * Lists a folder by reading it once and then handing the result out entry by entry. FindFirstFileA
 * splits the pattern at its last separator, resolves the folder part, collects the entries whose
 * names match, sorts them and stores them in a FindSearch behind a handle. FindNextFileA walks
 * that stored list, so files created or deleted afterwards do not change a running search.
 * FindClose removes the handle.
 */
#include "win32/kernel/FindFile.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Time.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class FindSearch final : public korvelin::KernelObject {
public:
    std::vector<WIN32_FIND_DATAA> entries;
    // Index of the entry FindNextFileA gives out next. FindFirstFileA has already returned entry 0
    // and sets this to 1.
    size_t next = 0;
};

// Matches the pattern against the whole rest of the name, recursing at '*'. For "a*c" and "abcbc"
// the 'a' matches, then "c" is tried at "bcbc", "cbc", "bc" and "c"; only the last one ends
// together with the name.
bool matchHere(const char* p, const char* n)
{
    for (; *p; ++p) {
        if (*p == '*') {
            // A run of stars means the same as one; skipping the extras keeps them from
            // multiplying the recursion.
            while (p[1] == '*')
                ++p;
            if (!p[1])
                return true;
            for (const char* s = n; *s; ++s)
                if (matchHere(p + 1, s))
                    return true;
            return matchHere(p + 1, n + std::strlen(n));
        }
        // '?' needs a character as well: "a?" does not match "a".
        if (!*n)
            return false;
        if (*p != '?' && korvelin::Cp1252Lower(static_cast<unsigned char>(*p)) !=
                             korvelin::Cp1252Lower(static_cast<unsigned char>(*n)))
            return false;
        ++n;
    }
    return *n == 0;
}

// The name must be shorter than MAX_PATH, since it is copied with its terminator and without a
// check here; FindFirstFileA filters longer names out.
WIN32_FIND_DATAA entryFor(const std::string& ansiName, const struct stat& st)
{
    WIN32_FIND_DATAA d{};
    d.dwFileAttributes = korvelin::AttributesOf(st, ansiName.c_str());
    d.ftCreationTime = korvelin::FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    d.ftLastAccessTime = korvelin::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    d.ftLastWriteTime = korvelin::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (!S_ISDIR(st.st_mode)) {
        // A 5 GiB file (0x140000000 bytes) gives high 1 and low 0x40000000. Folders keep the zeros
        // of the initialisation.
        const auto size = static_cast<uint64_t>(st.st_size);
        d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        d.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::memcpy(d.cFileName, ansiName.c_str(), ansiName.size() + 1);
    return d;
}

}  // namespace

namespace korvelin {

bool MatchesWildcard(const char* pattern, const char* name)
{
    // matchHere would demand a dot in the name, so this pattern needs its own answer.
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    if (matchHere(pattern, name))
        return true;
    // "name.*" also matches a name without extension.
    const size_t n = std::strlen(pattern);
    if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && !std::strchr(name, '.')) {
        std::string shorter(pattern, n - 2);
        return matchHere(shorter.c_str(), name);
    }
    return false;
}

}  // namespace korvelin

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData)
{
    if (!fileName || !findData || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string pattern = fileName;
    const size_t sep = pattern.find_last_of("\\/");
    // The separator stays with the folder, so "C:\*.txt" looks in "C:\" and not in "C:".
    std::string folder = sep == std::string::npos ? std::string(".") : pattern.substr(0, sep + 1);
    const std::string namePattern = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    korvelin::ResolvedPath dir = korvelin::ResolvePath(folder);
    struct stat st;
    if (!dir.exists || stat(dir.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = korvelin::Ref<FindSearch>::Adopt(new FindSearch);
    // A folder that cannot be opened leaves the list empty and ends in ERROR_FILE_NOT_FOUND below.
    if (DIR* d = opendir(dir.host.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string utf8 = e->d_name;
            const std::string ansi = korvelin::Utf8ToAnsi(utf8);
            if (korvelin::AnsiToUtf8(ansi) != utf8 || ansi.size() >= MAX_PATH)
                continue;
            if (!korvelin::MatchesWildcard(namePattern.c_str(), ansi.c_str()))
                continue;
            struct stat est;
            // stat follows links, so a link to a folder is listed as a folder. A dangling link
            // falls back to lstat and is still listed; an entry that has vanished fails both and
            // is skipped.
            if (stat((dir.host + "/" + utf8).c_str(), &est) != 0 && lstat((dir.host + "/" + utf8).c_str(), &est) != 0)
                continue;
            search->entries.push_back(entryFor(ansi, est));
        }
        closedir(d);
    }
    if (search->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A case-sensitive host folder can hold both "A.txt" and "a.txt"; the second comparison gives
    // such pairs a fixed order.
    std::sort(search->entries.begin(), search->entries.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
        const int c = _stricmp(a.cFileName, b.cFileName);
        return c != 0 ? c < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
    });
    *findData = search->entries[0];
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return korvelin::InsertHandle(search.get());
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData)
{
    auto search = korvelin::LookupHandleAs<FindSearch>(find);
    if (!search || !findData) {
        // When the lookup itself fails, no error is set here and whatever it left stands.
        if (search)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = search->entries[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find) { return korvelin::RemoveHandleOf<FindSearch>(find) ? TRUE : FALSE; }
