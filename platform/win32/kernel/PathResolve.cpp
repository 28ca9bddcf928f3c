#include "win32/kernel/PathResolve.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/LastError.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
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

bool isDirectory(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The name in `folder` equal to `wanted` without regard to case, or empty.
std::string findCaseless(const std::string& folder, const std::string& wanted)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    const std::string wantedAnsi = Utf8ToAnsi(wanted);
    if (AnsiToUtf8(wantedAnsi) != wanted) {
        closedir(dir);
        return {};
    }
    // Case folding in code page 1252 keeps ASCII and the upper half apart, so an ASCII name can
    // only equal an ASCII name of its length; those are compared as they are, without the
    // conversions a folder of thousands of files would otherwise cost on every new file.
    const bool wantedAscii = isAscii(wanted);
    std::string best;
    while (const dirent* e = readdir(dir)) {
        const std::string_view entry = e->d_name;
        // A name's 1252 form is never longer than its UTF-8 bytes.
        if (entry.size() < wantedAnsi.size() || entry == "." || entry == "..")
            continue;
        const bool ascii = isAscii(entry);
        if (ascii != wantedAscii || (ascii && entry.size() != wanted.size()))
            continue;
        const std::string name(entry);
        const std::string ansi = ascii ? name : Utf8ToAnsi(name);
        if (!ascii && AnsiToUtf8(ansi) != name)
            continue;  // no cp1252 form: only an exact match would do, and that was tried
        if (_stricmp(ansi.c_str(), wantedAnsi.c_str()) == 0 && ansi.size() == wantedAnsi.size() &&
            (best.empty() || name < best))
            best = name;
    }
    closedir(dir);
    return best;
}

}  // namespace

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
    if (exists(r.host)) {
        r.exists = r.parentExists = true;
        return r;
    }
    // Walk from the root; keep the on-disk spelling of every component found.
    std::string folder = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string candidate = (folder == "/" ? "" : folder) + "/" + parts[i];
        if (!exists(candidate)) {
            std::string found = findCaseless(folder, parts[i]);
            if (!found.empty())
                candidate = (folder == "/" ? "" : folder) + "/" + found;
        }
        if (!exists(candidate)) {
            // Not found: the rest stays as written.
            std::string rest = candidate;
            for (size_t k = i + 1; k < parts.size(); ++k)
                rest += "/" + parts[k];
            r.host = rest;
            r.parentExists = last && isDirectory(folder);
            r.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
            return r;
        }
        if (!last && !isDirectory(candidate)) {
            std::string rest = candidate;
            for (size_t k = i + 1; k < parts.size(); ++k)
                rest += "/" + parts[k];
            r.host = rest;
            r.error = ERROR_PATH_NOT_FOUND;
            return r;
        }
        folder = candidate;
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
