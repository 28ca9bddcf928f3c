/*
 * Holds an INI text as a list of lines, each with its original text and, for sections and keys,
 * the name and value read from it. Parse builds the list through classify, lookups and edits work
 * on the lines, and Serialize joins the texts again, so lines that no edit touched come out byte
 * for byte as they went in. Names are compared without regard to case. The IsStorable functions
 * tell which names and values survive being written and parsed again; Set does not call them, so
 * callers check first.
 */
#include "win32/kernel/IniFile.h"

#include "win32/kernel/CodePage.h"

namespace korvelin {

namespace {

constexpr size_t npos = std::string::npos;

// '\r' counts as blank because Parse splits at '\n' and leaves the '\r' of a Windows line end in
// the text.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Cp1252Lower(static_cast<unsigned char>(a[i])) != Cp1252Lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != npos; }

}  // namespace

// Reads the meaning of a line and keeps its text unchanged beside it. `Name = "a b"` gives the
// name Name and the value a b, without the quotes.
IniDocument::Line IniDocument::classify(std::string text, bool newline)
{
    Line line;
    line.newline = newline;
    std::string_view t = trim(text);
    if (!t.empty() && t.front() == '[') {
        t.remove_prefix(1);
        const size_t close = t.find(']');
        line.kind = Kind::Section;
        // Without a ']' the rest of the line is the name; with one, anything behind it is ignored.
        line.name = std::string(trim(close == npos ? t : t.substr(0, close)));
    } else if (!t.empty() && t.front() != ';' && t.find('=') != npos) {
        // The first '=' separates, so "a=b=c" has the key "a" and the value "b=c".
        const size_t eq = t.find('=');
        line.kind = Kind::Key;
        line.name = std::string(trim(t.substr(0, eq)));
        std::string_view v = trim(t.substr(eq + 1));
        // One matching pair of quotes is removed. The length test keeps a value of one single
        // quote character from being treated as a pair.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        line.value = std::string(v);
    }
    // Moved last, because the views used above point into this string.
    line.text = std::move(text);
    return line;
}

// Just the last line can lack a line end: "a\nb" gives two lines, the second with newline false,
// while "a\n" gives one.
IniDocument IniDocument::Parse(std::string_view bytes)
{
    IniDocument doc;
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t nl = bytes.find('\n', i);
        const bool newline = nl != npos;
        const size_t end = newline ? nl : bytes.size();
        std::string text(bytes.substr(i, end - i));
        if (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            // A byte-order mark written by an editor: kept, but not part of the first line's meaning.
            Line line = classify(text.substr(3), newline);
            line.text = std::move(text);
            doc.lines_.push_back(std::move(line));
        } else {
            doc.lines_.push_back(classify(std::move(text), newline));
        }
        i = newline ? nl + 1 : bytes.size();
    }
    return doc;
}

std::string IniDocument::Serialize() const
{
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        if (line.newline)
            out += '\n';
    }
    return out;
}

// Answers the first section of that name; reading and editing therefore ignore the keys of later
// duplicates.
size_t IniDocument::findSection(std::string_view name) const
{
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, name))
            return i;
    return npos;
}

// One past the section's last line. Comments and blank lines before the next header belong to the
// section above them.
size_t IniDocument::sectionEnd(size_t start) const
{
    size_t i = start + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section)
        ++i;
    return i;
}

// Answers just the part before '\n', which Serialize adds. The first ended line decides for the
// whole document.
std::string IniDocument::lineEnd() const
{
    for (const Line& line : lines_)
        if (line.newline)
            return !line.text.empty() && line.text.back() == '\r' ? "\r" : "";
    return "\r";  // new files get Windows line ends, as other INI readers expect
}

// The pointer leads into the stored lines and must not be used after an edit. Null means the key
// is absent; an empty value gives an empty string. The first of several equal keys wins.
const std::string* IniDocument::Find(std::string_view section, std::string_view key) const
{
    const size_t s = findSection(section);
    if (s == npos)
        return nullptr;
    const size_t end = sectionEnd(s);
    for (size_t i = s + 1; i < end; ++i)
        if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, key))
            return &lines_[i].value;
    return nullptr;
}

std::vector<std::string> IniDocument::SectionNames() const
{
    std::vector<std::string> names;
    // A section is listed at its first occurrence, with the spelling used there.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && findSection(lines_[i].name) == i)
            names.push_back(lines_[i].name);
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    const size_t s = findSection(section);
    if (s == npos)
        return names;
    const size_t end = sectionEnd(s);
    for (size_t i = s + 1; i < end; ++i) {
        if (lines_[i].kind != Kind::Key)
            continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || sameName(n, lines_[i].name);
        if (!seen)
            names.push_back(lines_[i].name);
    }
    return names;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    // Read before anything changes, because giving the last line a line end below could alter the
    // answer.
    const std::string cr = lineEnd();
    size_t s = findSection(section);
    if (s == npos) {
        if (!lines_.empty() && !lines_.back().newline)
            lines_.back().newline = true;
        if (!lines_.empty() && !trim(lines_.back().text).empty())
            lines_.push_back(classify(cr, true));  // a blank line between sections
        std::string header(1, '[');
        header.append(section);
        header += ']';
        header += cr;
        lines_.push_back(classify(header, true));
        s = lines_.size() - 1;
    }
    const size_t end = sectionEnd(s);
    // Starting at the header puts the first key of an empty section directly below it. Otherwise a
    // new key follows the last one, ahead of trailing comments and blank lines.
    size_t lastKey = s;
    for (size_t i = s + 1; i < end; ++i) {
        if (lines_[i].kind != Kind::Key)
            continue;
        if (sameName(lines_[i].name, key)) {
            // Rewrite the line keeping the key as it is spelt in the file.
            const bool hadCr = !lines_[i].text.empty() && lines_[i].text.back() == '\r';
            // Blanks around '=' and old quotes are lost here, and classify trims the new value:
            // setting " x " reads back as "x". Of several equal keys the first is rewritten, the
            // one Find reads.
            lines_[i] = classify(lines_[i].name + "=" + std::string(value) + (hadCr ? "\r" : ""), lines_[i].newline);
            return;
        }
        lastKey = i;
    }
    Line added = classify(std::string(key) + "=" + std::string(value) + cr, true);
    // Without this the new key would join the last line. Adding y=2 to "[a]\r\nx=1" gives
    // "[a]\r\nx=1\r\ny=2\r\n".
    if (lastKey + 1 == lines_.size() && !lines_[lastKey].newline) {
        lines_[lastKey].newline = true;  // the file ended without a line end
        if (!lines_[lastKey].text.empty() && lines_[lastKey].text.back() != '\r' && !cr.empty())
            lines_[lastKey].text += cr;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), std::move(added));
}

// Removes every equal key in the section; otherwise a later duplicate would become the one Find
// answers.
bool IniDocument::DeleteKey(std::string_view section, std::string_view key)
{
    const size_t s = findSection(section);
    if (s == npos)
        return false;
    size_t end = sectionEnd(s);
    bool removed = false;
    for (size_t i = s + 1; i < end;) {
        if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            // The following line has moved to position i, so the end shrinks and i stays.
            --end;
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// Takes the header and all lines up to the next one, comments included.
bool IniDocument::DeleteSection(std::string_view section)
{
    const size_t s = findSection(section);
    if (s == npos)
        return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s), lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(s)));
    return true;
}

// A ']' would end the name early when the header is parsed again.
bool IniDocument::IsStorableSection(std::string_view name)
{
    return !hasLineBreak(name) && name.find(']') == npos && !trim(name).empty();
}

// After trimming, a leading '[' would be read as a section and ';' as a comment, and an '=' would
// cut the name short.
bool IniDocument::IsStorableKey(std::string_view name)
{
    std::string_view t = trim(name);
    return !hasLineBreak(name) && name.find('=') == npos && !t.empty() && t.front() != '[' && t.front() != ';';
}

bool IniDocument::IsStorableValue(std::string_view value) { return !hasLineBreak(value); }

}  // namespace korvelin
