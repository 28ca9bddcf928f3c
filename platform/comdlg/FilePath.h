// Windows paths as the file dialog handles them: code page 1252, '\' between components (a '/'
// typed by the user counts as one), a drive root such as "C:\".
#pragma once

#include <string>
#include <vector>

namespace korvelin::comdlg {

// "C:\x", "C:x", "\x" and "/x" are absolute; "x" and "..\x" are relative.
bool IsAbsolutePath(const std::string& path);
// `name` taken from `folder` (unless absolute), with "." and ".." folded; ".." stops at the root.
// The result has no trailing separator except for a root ("C:\").
std::string CombinePath(const std::string& folder, const std::string& name);
// The folder above, or empty for a root.
std::string ParentFolder(const std::string& folder);
// The folders from the root down to `folder`, `folder` last.
std::vector<std::string> FolderChain(const std::string& folder);
// The last component; a root shows as itself ("C:\").
std::string DisplayName(const std::string& folder);
// Where the last component starts.
size_t NameOffset(const std::string& path);
// Where the extension starts (after its dot); the end of the path when the name has none; 0 when
// the name ends with a dot.
size_t ExtensionOffset(const std::string& path);
bool HasExtension(const std::string& path);
bool HasWildcards(const std::string& text);

}  // namespace korvelin::comdlg
