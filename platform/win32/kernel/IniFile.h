// An INI file as the profile functions see it.
//
// The text is kept line by line exactly as read; changes touch only the lines they concern, so
// comments, blank lines, unknown lines and the file's line ends survive every write, and a
// document that is not changed serialises to the very bytes it was parsed from.
//
// Reading: a line whose first non-blank character is '[' starts a section (its name runs to the
// next ']', or to the end of a damaged line); a line with '=' is a key (name and value trimmed of
// blanks; a value in matching single or double quotes loses them); a line starting with ';' is a
// comment; everything else is kept and ignored. Names compare without regard to case (code page
// 1252); the first section and the first key of a name count. Text is bytes in code page 1252.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvelin {

class IniDocument {
public:
    static IniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    // The value of a key, or null when the section or the key is missing.
    const std::string* Find(std::string_view section, std::string_view key) const;
    // Section names in file order (each name once, as first spelt).
    std::vector<std::string> SectionNames() const;
    // Key names of a section in file order; empty when the section is missing.
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Sets a key, adding the section or the key when missing. Names and the value must not hold
    // line breaks (the caller checks; see IsStorable).
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key in its section; false when there was none.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section with all its lines; false when there was none.
    bool DeleteSection(std::string_view section);

    // Whether a section name, key name or value can be written without breaking the file.
    static bool IsStorableSection(std::string_view name);
    static bool IsStorableKey(std::string_view name);
    static bool IsStorableValue(std::string_view value);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text;    // without the line end; may end in '\r'
        bool newline = true; // followed by '\n'
        Kind kind = Kind::Other;
        std::string name;    // section or key name
        std::string value;   // key value
    };

    static Line classify(std::string text, bool newline);
    // Index of the first section line with that name, or npos.
    size_t findSection(std::string_view name) const;
    // One past the last line of the section starting at `start`.
    size_t sectionEnd(size_t start) const;
    std::string lineEnd() const;

    std::vector<Line> lines_;
};

}  // namespace korvelin
