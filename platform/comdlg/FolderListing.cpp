/*
 * Reads a folder once through the Win32 find calls, filters each entry as it arrives and sorts
 * what remains at the end.
 */
#include "comdlg/FolderListing.h"

#include "comdlg/FileFilter.h"
#include "comdlg/FilePath.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/FindFile.h"
#include "win32/kernel/Files.h"

#include <algorithm>

namespace korvelin::comdlg {

bool ListFolder(const std::string& folder, const std::vector<std::string>& patterns, bool showHidden,
                std::vector<FolderEntry>& out)
{
    // Cleared before the search starts, so a folder that cannot be read leaves the list empty.
    out.clear();
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(CombinePath(folder, "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        if (!showHidden && (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Patterns apply to files alone; with "*.bmp" a subfolder named "old" still gets through.
        if (!isFolder && !MatchesAny(patterns, name)) continue;
        out.push_back(FolderEntry{name, isFolder, (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // Names that differ only in case compare equal and keep the order the search gave.
    std::stable_sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.folder != b.folder) return a.folder;
        return _stricmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return true;
}

}  // namespace korvelin::comdlg
