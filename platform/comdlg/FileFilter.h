// The filters of the file dialogs as callers pass them: pairs of NUL-terminated strings, a
// display name and its patterns separated by ';' ("Bilder\0*.png;*.jpg\0Alle\0*.*\0\0").
#pragma once

#include <string>
#include <vector>

namespace korvelin::comdlg {

struct FilterEntry {
    std::string name;
    std::vector<std::string> patterns;
};

// Reads pairs up to the empty name that ends the list; a name without its patterns ends it
// too. Null gives no entries.
std::vector<FilterEntry> ParseFilter(const char* filter);
// "*.png; *.jpg" -> {"*.png", "*.jpg"}; blanks around patterns are dropped.
std::vector<std::string> SplitPatterns(const std::string& patterns);
// Whether a file name matches one of the patterns (Windows wildcards, without regard to case).
bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name);
// The extension (without its dot) that a filter names for new files: that of its first pattern
// when it is a plain "*.ext"; empty otherwise.
std::string FilterExtension(const FilterEntry& entry);

}  // namespace korvelin::comdlg
