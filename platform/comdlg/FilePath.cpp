/*
 * Works on Windows paths purely as text, without looking at the disk. CombinePath brings a folder
 * and a name into one normal form, an upper-case drive and single backslashes with no "." or ".."
 * left, and the folder functions pass their input through it first. The offset functions instead
 * search the text as given, so their results index the caller's own string.
 */
#include "comdlg/FilePath.h"

#include "win32/kernel/CodePage.h"

namespace korvelin::comdlg {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrive(const std::string& p)
{
    auto c = static_cast<unsigned char>(p.size() >= 2 ? p[0] : 0);
    return p.size() >= 2 && p[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

std::string driveOf(const std::string& p)
{
    // A path without a drive letter is taken to be on C:.
    if (!hasDrive(p)) return "C:";
    return std::string(1, static_cast<char>(Cp1252Upper(static_cast<unsigned char>(p[0])))) + ":";
}

void appendComponents(std::vector<std::string>& parts, const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        std::string c = text.substr(start, i - start);
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // ".." at the root is ignored, so "C:\..\a" becomes "C:\a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
}

std::string join(const std::string& drive, const std::vector<std::string>& parts)
{
    // Without parts this gives "C:\"; only a root ends in a backslash, which ParentFolder and
    // DisplayName rely on when they test for size 3.
    std::string out = drive + "\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

}  // namespace

bool IsAbsolutePath(const std::string& path)
{
    return hasDrive(path) || (!path.empty() && isSeparator(path[0]));
}

std::string CombinePath(const std::string& folder, const std::string& name)
{
    std::vector<std::string> parts;
    std::string drive = driveOf(folder);
    if (hasDrive(name)) {
        drive = driveOf(name);
        // A drive-relative name counts from the root: "D:x" gives "D:\x".
        appendComponents(parts, name.substr(2));
    } else if (!name.empty() && isSeparator(name[0])) {
        appendComponents(parts, name);
    } else {
        // Both go into the same list, so ".." in the name can climb out of the folder: "C:\a\b"
        // with "..\c" gives "C:\a\c".
        appendComponents(parts, hasDrive(folder) ? folder.substr(2) : folder);
        appendComponents(parts, name);
    }
    return join(drive, parts);
}

std::string ParentFolder(const std::string& folder)
{
    std::string normal = CombinePath(folder, "");
    size_t cut = normal.find_last_of('\\');
    if (cut == 2 && normal.size() == 3) return {};  // "C:\"
    // A cut at 2 is the root's own backslash and must be kept: "C:\a" gives "C:\", while "C:\a\b"
    // gives "C:\a".
    return cut == 2 ? normal.substr(0, 3) : normal.substr(0, cut);
}

std::vector<std::string> FolderChain(const std::string& folder)
{
    std::vector<std::string> chain;
    // Runs upwards until ParentFolder returns empty for the root; inserting at the front puts the
    // root first.
    for (std::string f = CombinePath(folder, ""); !f.empty(); f = ParentFolder(f)) chain.insert(chain.begin(), f);
    return chain;
}

std::string DisplayName(const std::string& folder)
{
    std::string normal = CombinePath(folder, "");
    if (normal.size() == 3) return normal;
    return normal.substr(normal.find_last_of('\\') + 1);
}

size_t NameOffset(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) return cut + 1;
    return hasDrive(path) ? 2 : 0;
}

// Returns the path's size when there is no extension and 0 when the name ends in a dot. A real
// extension starts at 1 or later, so 0 is unambiguous. In "C:\a.b\c" the dot lies before the name
// and does not count.
size_t ExtensionOffset(const std::string& path)
{
    size_t name = NameOffset(path);
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < name) return path.size();
    if (dot + 1 == path.size()) return 0;
    return dot + 1;
}

bool HasExtension(const std::string& path)
{
    size_t ext = ExtensionOffset(path);
    return ext != 0 && ext != path.size();
}

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

}  // namespace korvelin::comdlg
