/*
 * Reads and writes settings in INI files by parsing the whole file into an IniDocument on each
 * call and answering from that. A file name first becomes a host path through iniPath; reads then
 * go through load and one of the copy helpers, which cut the result to the caller's buffer. Writes
 * run in writeProfileString, which rebuilds the text in memory and replaces the file only if the
 * text differs. One process-wide mutex covers the file access of reads and writes, and writes also
 * take a lock on the file against other processes.
 */
#include "win32/kernel/Profile.h"

#include "win32/kernel/AtomicFile.h"
#include "win32/kernel/IniFile.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::mutex& profileLock()
{
    static std::mutex m;
    return m;
}

// The last two fields matter only to writes: a read uses `host` alone. `error` stays ERROR_SUCCESS
// for a bare name.
struct IniPath {
    std::string host;
    bool folderExists = false;
    DWORD error = ERROR_SUCCESS;
};

// Null counts as bare, and a colon alone makes a path, so "c:a.ini" is not looked up in the
// configuration folder.
bool isBareName(LPCSTR fileName) { return !fileName || !std::strpbrk(fileName, "\\/:"); }

IniPath iniPath(LPCSTR fileName)
{
    const std::string name = fileName ? fileName : "win.ini";
    IniPath p;
    if (isBareName(fileName)) {
        const std::string folder = korvelin::ProgramConfigFolder();
        p.host = folder + "/" + name;
        struct stat st;
        p.folderExists = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return p;
    }
    korvelin::ResolvedPath r = korvelin::ResolvePath(name);
    p.host = r.host;
    p.folderExists = r.parentExists;
    p.error = r.error;
    return p;
}

// The document of a file; a missing or unreadable file reads as empty.
korvelin::IniDocument load(LPCSTR fileName)
{
    std::string bytes;
    DWORD error = ERROR_SUCCESS;
    // A result other than Ok does not stop the call: its error becomes the last error and parsing
    // goes on, so the caller ends up with its default or an empty list.
    if (korvelin::ReadWholeFile(iniPath(fileName).host, bytes, &error) != korvelin::ReadResult::Ok)
        SetLastError(error);
    return korvelin::IniDocument::Parse(bytes);
}

// Strips spaces and tabs at both ends only: " a b " gives "a b", and a string of blanks gives an
// empty one. `s` must not be null.
std::string trimmed(const char* s)
{
    std::string t = s;
    const size_t b = t.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return t.substr(b, t.find_last_not_of(" \t") - b + 1);
}

DWORD copyList(const std::vector<std::string>& names, LPSTR out, DWORD size)
{
    if (size < 2) {
        if (size == 1)
            out[0] = 0;
        return 0;
    }
    DWORD used = 0;
    for (const std::string& n : names) {
        // The 2 stands for this name's terminator and the one that ends the list.
        if (used + n.size() + 2 > size) {
            // Cut the last name to fit and end with two terminators.
            const DWORD room = size - used - 2;
            std::memcpy(out + used, n.data(), room);
            out[size - 2] = 0;
            out[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(out + used, n.c_str(), n.size() + 1);
        used += static_cast<DWORD>(n.size() + 1);
    }
    // The count includes each name's terminator but not the last one: "ab" and "cd" in a buffer of
    // 7 fill it and return 6.
    out[used] = 0;
    return used;
}

// `size` must be at least 1, or size - 1 would wrap; the caller turns 0 away. "hello" with size 4
// gives "hel" and returns 3.
DWORD copyValue(const std::string& value, LPSTR out, DWORD size)
{
    const size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// The default value without its trailing blanks (nothing here allocates).
DWORD copyDefault(LPCSTR defaultValue, LPSTR out, DWORD size)
{
    const std::string_view fallback = defaultValue ? defaultValue : "";
    const size_t end = fallback.find_last_not_of(' ');
    // No match means an empty or all-blank default, which both give length 0. Tabs are kept,
    // unlike in trimmed.
    const size_t length = end == std::string_view::npos ? 0 : end + 1;
    const size_t n = std::min<size_t>(length, size - 1);
    std::memcpy(out, fallback.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned, DWORD size,
                               LPCSTR fileName)
{
    if (!returned || size == 0)
        return 0;
    std::lock_guard<std::mutex> guard(profileLock());
    // Cleared before the load, so that an error set while reading the file is still there for the
    // caller.
    SetLastError(ERROR_SUCCESS);
    try {
        const korvelin::IniDocument doc = load(fileName);
        if (!section)
            return copyList(doc.SectionNames(), returned, size);
        if (!key)
            return copyList(doc.KeyNames(section), returned, size);
        if (const std::string* value = doc.Find(trimmed(section), trimmed(key)))
            return copyValue(*value, returned, size);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        if (!section || !key)
            return copyList({}, returned, size);
    }
    // Reached both when the key is missing and when memory ran short after a section and key were
    // given.
    return copyDefault(defaultValue, returned, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName)
{
    if (!section || !key)
        return static_cast<UINT>(defaultValue);
    std::string value;
    try {
        std::lock_guard<std::mutex> guard(profileLock());
        const korvelin::IniDocument doc = load(fileName);
        const std::string* v = doc.Find(trimmed(section), trimmed(key));
        if (!v || v->empty())
            return static_cast<UINT>(defaultValue);
        // Copied out because `v` points into `doc`, which ends with this block.
        value = *v;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return static_cast<UINT>(defaultValue);
    }
    const char* p = value.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    // Unsigned, so a number too large wraps round: 4294967297 gives 1. "12abc" gives 12, "abc"
    // gives 0 and not the default, and "-5" gives 4294967291, which is -5 again as an INT.
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10 + static_cast<uint32_t>(*p++ - '0');
    return negative ? static_cast<UINT>(0u - n) : n;
}

namespace {

BOOL writeProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    const std::string sec = trimmed(section);
    const std::string k = key ? trimmed(key) : std::string();
    if (!korvelin::IniDocument::IsStorableSection(sec) || (key && !korvelin::IniDocument::IsStorableKey(k)) ||
        (value && !korvelin::IniDocument::IsStorableValue(value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(profileLock());
    IniPath path = iniPath(fileName);
    // The file's contents with the change made, or false where it could not be read (what cannot
    // be read is never replaced).
    std::string before, after;
    bool missing = false;
    // Fills `before` and `after` afresh on each run. It runs once without the file lock, to find
    // out whether there is anything to write, and again under it.
    const auto changed = [&] {
        DWORD error = ERROR_SUCCESS;
        const korvelin::ReadResult read = korvelin::ReadWholeFile(path.host, before, &error);
        if (read == korvelin::ReadResult::Failed) {
            SetLastError(error);
            return false;
        }
        missing = read == korvelin::ReadResult::Missing;
        korvelin::IniDocument doc = korvelin::IniDocument::Parse(before);
        if (!key)
            doc.DeleteSection(sec);
        else if (!value)
            doc.DeleteKey(sec, k);
        else
            doc.Set(sec, k, value);
        after = doc.Serialize();
        return true;
    };
    if (!changed())
        return FALSE;
    // Leaves before any folder is made or file lock taken when the change makes no difference.
    if (after == before)
        return TRUE;
    if (missing && !path.folderExists) {
        // Only the program's own configuration folder is created on demand; a missing folder in a
        // path the caller gave is an error.
        if (!isBareName(fileName)) {
            SetLastError(path.error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : path.error);
            return FALSE;
        }
        std::error_code ec;
        std::filesystem::create_directories(korvelin::ProgramConfigFolder(), ec);
        if (ec) {
            korvelin::SetLastErrorFromErrno(ec.value());
            return FALSE;
        }
    }
    // Made again on the file as it is under the lock, so that what another process wrote since the
    // read stays.
    korvelin::FileChangeLock fileLock;
    if (const DWORD error = fileLock.Lock(path.host); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // The first run's text may be out of date by now, so what gets written must come from this
    // one.
    if (!changed())
        return FALSE;
    if (after == before)
        return TRUE;
    DWORD error = ERROR_SUCCESS;
    if (!korvelin::WriteFileAtomically(path.host, after, &error)) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    // Must come before writeProfileString, which trims the section without a null check.
    if (!section) {
        if (key || value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;  // flush: nothing is cached
    }
    try {
        return writeProfileString(section, key, value, fileName);
    } catch (const std::bad_alloc&) {
        // The file is replaced whole or not at all: it is as it was.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
