/*
 * Edits and compares Windows paths as plain text, without asking the file system. The work rests
 * on rootLength, which separates the root from the components after it. PathAppendA folds the
 * joined components through canonicalise, PathRemoveFileSpecA cuts back no further than the root,
 * and PathIsSameRootA compares the roots alone. An append is built in a separate string and copied
 * into the caller's buffer only if it fits.
 */
#include "win32/kernel/ShellPath.h"

#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/CodePage.h"

#include <string>
#include <vector>

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

bool hasDrive(const char* p)
{
    return ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':';
}

bool isUnc(const char* p) { return isSep(p[0]) && isSep(p[1]); }

// Length of the root: "C:\" 3, "C:" 2, "\\server\share" up to the share's end, "\" 1, none 0.
size_t rootLength(const char* p)
{
    if (hasDrive(p))
        return isSep(p[2]) ? 3 : 2;
    if (isUnc(p)) {
        // For "\\srv\share\x" i stops at 5, steps to 6 and ends at 11, so the separator after the
        // share is not part of the root.
        size_t i = 2;
        while (p[i] && !isSep(p[i]))
            ++i;
        if (p[i])
            ++i;
        while (p[i] && !isSep(p[i]))
            ++i;
        return i;
    }
    return isSep(p[0]) ? 1 : 0;
}

// Folds "." and ".." in the part after the root.
std::string canonicalise(const std::string& path)
{
    const size_t root = rootLength(path.c_str());
    std::vector<std::string> parts;
    size_t i = root;
    // The loop also runs with i at the very end, which gives a last empty part when the path ends
    // in a separator. That part is kept, so "C:\a\" keeps its final backslash; empty parts in the
    // middle are skipped, so "a\\b" becomes "a\b".
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && !isSep(path[j]))
            ++j;
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (part != "." && !(part.empty() && j < path.size())) {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = path.substr(0, root);
    if (isUnc(path.c_str()) && !parts.empty())
        out += '\\';
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0)
            out += '\\';
        out += parts[k];
    }
    return out;
}

// PathAppendA's work; std::bad_alloc where memory runs short, with the path as it was.
BOOL appendPath(LPSTR path, LPCSTR more)
{
    std::string joined = path;
    const char* tail = more;
    while (isSep(*tail))
        ++tail;
    if (!joined.empty() && !isSep(joined.back()) && *tail)
        joined += '\\';
    joined += tail;
    std::string out = canonicalise(joined);
    // Appending ".." to "a" folds everything away, and the result is then "\" instead of an empty
    // path.
    if (out.empty())
        out.assign(1, '\\');
    // The terminator needs a place too, so at most MAX_PATH - 1 characters fit. The caller's
    // buffer must have room for MAX_PATH.
    if (out.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(path, out.c_str(), out.size() + 1);
    return TRUE;
}

}  // namespace

BOOL PathAppendA(LPSTR path, LPCSTR more)
{
    if (!path || !more)
        return FALSE;
    return korvelin::AnswerNotEnoughMemory(FALSE, [&]() -> BOOL { return appendPath(path, more); });
}

void PathRemoveExtensionA(LPSTR path)
{
    if (!path)
        return;
    // In "v1.2\readme" the dot is forgotten again at the backslash, so the path stays as it is.
    char* dot = nullptr;
    for (char* p = path; *p; ++p) {
        if (*p == '.')
            dot = p;
        else if (isSep(*p) || *p == ' ')
            dot = nullptr;  // an extension holds no separator or blank
    }
    if (dot)
        *dot = 0;
}

BOOL PathRemoveFileSpecA(LPSTR path)
{
    if (!path || !*path)
        return FALSE;
    const size_t root = rootLength(path);
    const size_t len = std::strlen(path);
    size_t cut = len;
    while (cut > root && !isSep(path[cut - 1]))
        --cut;
    // cut is now just after the last separator (or at the root)
    size_t end = cut;
    // "C:\a\b" has root 3 and cut 5, so end becomes 4 and "C:\a" remains. In "C:\a" cut is 3, the
    // root itself, whose backslash must stay.
    if (end > root)
        --end;  // drop the separator too
    if (end == len)
        return FALSE;  // nothing but a root
    path[end] = 0;
    return TRUE;
}

BOOL PathIsNetworkPathA(LPCSTR path)
{
    return path && isSep(path[0]) && isSep(path[1]) ? TRUE : FALSE;
}

BOOL PathIsSameRootA(LPCSTR path1, LPCSTR path2)
{
    if (!path1 || !path2)
        return FALSE;
    const size_t r1 = rootLength(path1);
    const size_t r2 = rootLength(path2);
    if (r1 == 0 || r2 == 0)
        return FALSE;
    return korvelin::AnswerNotEnoughMemory(FALSE, [&]() -> BOOL {
        std::string a(path1, r1), b(path2, r2);
        // Trailing separators do not count: "C:\x" and "c:y" are compared as "C:" and "c:" and
        // have the same root.
        while (!a.empty() && isSep(a.back()))
            a.pop_back();
        while (!b.empty() && isSep(b.back()))
            b.pop_back();
        for (char& c : a)
            if (c == '/')
                c = '\\';
        for (char& c : b)
            if (c == '/')
                c = '\\';
        return _stricmp(a.c_str(), b.c_str()) == 0 ? TRUE : FALSE;
    });
}
