// What the file list shows of a folder.
#pragma once

#include <string>
#include <vector>

namespace korvelin::comdlg {

struct FolderEntry {
    std::string name;  // cp1252
    bool folder = false;
    bool readOnly = false;
};

// The subfolders, then the files matching one of the patterns, each group in name order without
// regard to case. Hidden entries (names starting with '.') are left out unless asked for.
// False when the folder cannot be read.
bool ListFolder(const std::string& folder, const std::vector<std::string>& patterns, bool showHidden,
                std::vector<FolderEntry>& out);

}  // namespace korvelin::comdlg
