/*
 * Decides what a typed name means by testing it in a fixed order: pattern, existing folder, then
 * file name. A file name is made absolute and given its extension before the existence checks, so
 * that they and the messages refer to the final path. The disk is only queried for attributes;
 * asking the user and acting on the result are left to the caller.
 */
#include "comdlg/FileNameResolver.h"

#include "comdlg/CommDlg.h"
#include "comdlg/FilePath.h"
#include "win32/kernel/Files.h"

namespace korvelin::comdlg {

namespace {

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

DWORD attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }
bool isFolder(const std::string& path)
{
    DWORD a = attributes(path);
    // The invalid value has all bits set, so without the first test a missing path would pass for
    // a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool isFile(const std::string& path)
{
    DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

NameResult reject(std::string message)
{
    NameResult r;
    r.action = NameAction::Reject;
    r.message = std::move(message);
    return r;
}

std::string pathMissing(const std::string& path)
{
    // The literals are split after each hex escape because a following letter such as 'b' or 'f'
    // would be read as another hex digit.
    return path + "\nDer Pfad ist nicht vorhanden.\n\xDC" "berpr\xFC" "fen Sie den Pfad und versuchen Sie es erneut.";
}

}  // namespace

NameResult ResolveName(const NameRequest& request)
{
    std::string typed = trim(request.typed);
    if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') typed = trim(typed.substr(1, typed.size() - 2));
    NameResult result;
    if (typed.empty()) return result;

    if (HasWildcards(typed)) {
        // "C:\Bilder\*.png" splits at 10 into the folder and "*.png"; a bare "*.png" has an empty
        // folder part and stays in the current folder.
        size_t name = NameOffset(typed);
        std::string folder = CombinePath(request.folder, typed.substr(0, name));
        if (!isFolder(folder)) return reject(pathMissing(folder));
        result.action = NameAction::Filter;
        result.path = folder;
        result.pattern = typed.substr(name);
        return result;
    }

    std::string full = CombinePath(request.folder, typed);
    // Must come before the name check, which would reject "..", or "C:\" with its empty name,
    // instead of navigating there.
    if (isFolder(full)) {
        result.action = NameAction::Navigate;
        result.path = full;
        return result;
    }
    std::string name = typed.substr(NameOffset(typed));
    if (name.empty() || name == "." || name == ".." || name.find_first_of("<>|\":") != std::string::npos)
        return reject(typed + "\nDer Dateiname ist ung\xFC" "ltig.");

    // A name ending with a dot asks for no extension; otherwise the default one is added.
    if (full.back() == '.') {
        full.pop_back();
    } else if (request.hasDefaultExtension && !HasExtension(full)) {
        std::string ext = request.defaultExtension.empty() ? request.filterExtension : request.defaultExtension;
        if (!ext.empty()) {
            // Opening "brief" with the extension "txt" takes "brief.txt" if that file exists, even
            // beside a plain "brief". If neither exists, the extended name is used as well. Saving
            // adds the extension regardless.
            std::string withExt = full + "." + ext;
            // Opening a file that exists without the extension takes it as it is.
            if (request.save || isFile(withExt) || !isFile(full)) full = withExt;
        }
    }

    std::string parent = ParentFolder(full);
    bool mustExist = !request.save && (request.flags & OFN_FILEMUSTEXIST);
    // The folder is checked before the file so that a wrong path gets its own message.
    if ((request.flags & OFN_PATHMUSTEXIST || mustExist) && !isFolder(parent)) return reject(pathMissing(parent));
    if (mustExist && !isFile(full))
        return reject(full.substr(NameOffset(full)) +
                      "\nDie Datei wurde nicht gefunden.\n\xDC" "berpr\xFC" "fen Sie den Dateinamen und versuchen Sie es erneut.");
    // Set before the overwrite question, so the caller has the path to accept on yes.
    result.path = full;
    if (request.save && (request.flags & OFN_OVERWRITEPROMPT) && isFile(full)) {
        result.action = NameAction::AskOverwrite;
        result.message = full.substr(NameOffset(full)) + " ist bereits vorhanden.\nM\xF6" "chten Sie die Datei ersetzen?";
        return result;
    }
    // The path may have changed since the first folder test: "brief" can have become "brief.txt",
    // and that may be a folder.
    if (isFolder(full)) return reject(pathMissing(full));
    result.action = NameAction::Accept;
    return result;
}

}  // namespace korvelin::comdlg
