/*
 * Turns a caller's filter string into entries of a name and its patterns, and answers questions
 * about those patterns. Parsing copies everything into strings, so the entries do not depend on
 * the caller's buffer afterwards.
 */
#include "comdlg/FileFilter.h"

#include "win32/kernel/FindFile.h"

#include <cstring>

namespace korvelin::comdlg {

namespace {

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::vector<std::string> SplitPatterns(const std::string& patterns)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The <= lets an empty text or one ending in ';' make a last pass with an empty piece, which
    // is dropped; end + 1 then passes the size and ends the loop.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string p = trim(patterns.substr(start, end - start));
        if (!p.empty()) out.push_back(p);
        start = end + 1;
    }
    return out;
}

std::vector<FilterEntry> ParseFilter(const char* filter)
{
    std::vector<FilterEntry> out;
    if (!filter) return out;
    const char* p = filter;
    while (*p) {
        const char* name = p;
        p += std::strlen(p) + 1;
        // Stepping over an empty pattern string would move p past the NUL that ends the list.
        if (!*p) break;  // a name without patterns
        FilterEntry e;
        e.name = name;
        e.patterns = SplitPatterns(p);
        p += std::strlen(p) + 1;
        out.push_back(std::move(e));
    }
    return out;
}

// An entry without patterns, such as one parsed from ";", matches nothing.
bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& p : patterns)
        if (MatchesWildcard(p.c_str(), name.c_str())) return true;
    return false;
}

std::string FilterExtension(const FilterEntry& entry)
{
    if (entry.patterns.empty()) return {};
    const std::string& p = entry.patterns.front();
    if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return {};
    std::string ext = p.substr(2);
    // "*.*" leaves "*" and "*.tar.gz" leaves "tar.gz"; both give no extension.
    if (ext.find_first_of("*?.") != std::string::npos) return {};
    return ext;
}

}  // namespace korvelin::comdlg
