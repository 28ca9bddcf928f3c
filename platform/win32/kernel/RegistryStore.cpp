/*
 * Holds a tree of named keys and values per root and converts it to and from text. Parse turns
 * each header line into a walk through Child and each value line into parseValue and SetValue,
 * while Serialize goes back over the tree with writeKey and formatValue, so the reading and
 * writing halves have to change together. Lookup and insertion share placeOf and noteName, which
 * keep an optional hash index in step with the vectors that own the entries. Nothing here opens a
 * file or takes a lock; that is left to the caller.
 */
#include "win32/kernel/RegistryStore.h"

#include "win32/kernel/CodePage.h"

#include <cstdint>
#include <cstdio>

namespace korvelin {

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegBinary = 3;

// The position in this table is the root number used throughout, and the spelling is also what
// headers in the file carry. Reordering the table renumbers the roots; changing a name makes
// headers already written under the old one unreadable.
const char* const kRootNames[RegistryStore::kRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG",
};

// Code page 1252 has one byte per character, so names of different length can never match and a
// byte-by-byte comparison is enough.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Cp1252Lower(static_cast<unsigned char>(a[i])) != Cp1252Lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Lists of children or values get an index of their names from this length on.
constexpr size_t kIndexedFrom = 8;

// FNV-1a over the name's bytes in lower case, as sameName compares them.
size_t nameHash(std::string_view name)
{
    uint64_t h = 14695981039346656037ull;
    for (char c : name) {
        h ^= Cp1252Lower(static_cast<unsigned char>(c));
        h *= 1099511628211ull;
    }
    // Where size_t has 32 bits the upper half is lost. That only means more collisions, which
    // placeOf sorts out by comparing the names themselves.
    return static_cast<size_t>(h);
}

// The place of `name` among a list's `count` names (nameAt(i)), through its index where it has
// one; `count` where it is not there.
template <class Index, class NameAt>
size_t placeOf(const std::unique_ptr<Index>& index, size_t count, std::string_view name, NameAt nameAt)
{
    if (index) {
        // Different names may share a hash, so each candidate is compared in full before its place
        // is trusted.
        const auto [first, last] = index->equal_range(nameHash(name));
        for (auto it = first; it != last; ++it)
            if (sameName(nameAt(it->second), name))
                return it->second;
        return count;
    }
    for (size_t i = 0; i < count; ++i)
        if (sameName(nameAt(i), name))
            return i;
    return count;
}

// Notes a list's new last name (at `place`) in its index, which is made from all its names once
// the list is long enough.
template <class Index, class NameAt>
void noteName(std::unique_ptr<Index>& index, size_t place, NameAt nameAt)
{
    if (!index) {
        // `place + 1` is the length of the list: the seventh name (place 6) still leaves it
        // without an index, the eighth (place 7) has all eight entered at once.
        if (place + 1 < kIndexedFrom)
            return;
        // Built aside and moved in only when complete. If memory runs out halfway the list stays
        // without an index and is searched in order; a partial index would hide names from
        // placeOf.
        auto made = std::make_unique<Index>();
        for (size_t i = 0; i <= place; ++i)
            made->emplace(nameHash(nameAt(i)), i);
        index = std::move(made);
        return;
    }
    index->emplace(nameHash(nameAt(place)), place);
}

// "..." with escapes, from cp1252 to UTF-8.
std::string quote(std::string_view ansi)
{
    std::string out = "\"";
    for (char c : ansi) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            // Control characters must be escaped because Parse splits the text at line feeds
            // before it looks at quotes: a raw 0x0A in a name would break its line in two, so it
            // is written as \x0A.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            AppendUtf8(out, Cp1252ToUnicode(u));
        }
    }
    return out + "\"";
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted UTF-8 string at `pos` into cp1252; false when malformed.
bool unquote(std::string_view line, size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    std::string utf8;
    ++pos;
    // An escape takes its following character along inside the loop, so the quote that ends it is
    // an unescaped one. On success `pos` stands just past that quote; on failure `pos` may have
    // moved, but `out` is untouched.
    while (pos < line.size() && line[pos] != '"') {
        char c = line[pos++];
        if (c == '\\') {
            if (pos >= line.size())
                return false;
            c = line[pos++];
            if (c == 'x') {
                if (pos + 2 > line.size())
                    return false;
                const int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                // The byte joins the text before the conversion from UTF-8. This fits what quote
                // writes, which uses \x only for bytes below 0x80, and those are the same single
                // byte in UTF-8.
                utf8 += static_cast<char>(hi * 16 + lo);
                pos += 2;
                continue;
            }
            if (c != '\\' && c != '"')
                return false;
        }
        utf8 += c;
    }
    if (pos >= line.size())
        return false;
    ++pos;  // closing quote
    out = Utf8ToAnsi(utf8);
    return true;
}

std::string hexBytes(std::string_view data)
{
    std::string out;
    char hex[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(data[i]));
        if (i)
            out += ',';
        out += hex;
    }
    return out;
}

// Strict about form: "01,ff" gives two bytes, while "1", "01ff" and "01," are refused. An empty
// string is valid and means no data. After a refusal `out` may hold the bytes read so far.
bool parseHexBytes(std::string_view s, std::string& out)
{
    out.clear();
    if (s.empty())
        return true;
    size_t i = 0;
    for (;;) {
        if (i + 2 > s.size())
            return false;
        const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i == s.size())
            return true;
        if (s[i] != ',')
            return false;
        ++i;
    }
}

std::string formatValue(const RegistryValue& v)
{
    std::string line = v.name.empty() ? "@" : quote(v.name);
    line += '=';
    const std::string_view d = v.data;
    // The quoted form can only stand for text whose single null is its last byte, since parseValue
    // adds exactly one back. String data with no terminator, or with a null in the middle, goes
    // out as hex(1) instead and so returns byte for byte.
    if (v.type == kRegSz && !d.empty() && d.back() == '\0' && d.find('\0') == d.size() - 1) {
        line += quote(d.substr(0, d.size() - 1));
    } else if (v.type == kRegDword && d.size() == 4) {
        // Data is held low byte first whatever the host's order: 08 00 00 00 becomes
        // dword:00000008. A kRegDword value of any other size falls through to hex(4).
        const DWORD n = static_cast<DWORD>(static_cast<unsigned char>(d[0])) |
                        static_cast<DWORD>(static_cast<unsigned char>(d[1])) << 8 |
                        static_cast<DWORD>(static_cast<unsigned char>(d[2])) << 16 |
                        static_cast<DWORD>(static_cast<unsigned char>(d[3])) << 24;
        char buf[24];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        line += buf;
    } else if (v.type == kRegBinary) {
        line += "hex:" + hexBytes(d);
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        line += buf + hexBytes(d);
    }
    return line;
}

// Parses a value line; false when it is not one.
bool parseValue(std::string_view line, RegistryValue& v)
{
    size_t pos = 0;
    if (line.empty())
        return false;
    if (line[0] == '@') {
        v.name.clear();
        pos = 1;
    } else if (!unquote(line, pos, v.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    std::string_view data = line.substr(pos + 1);
    if (!data.empty() && data[0] == '"') {
        size_t p = 0;
        std::string text;
        // Text after the closing quote makes the whole line unreadable, so it is kept verbatim by
        // Parse rather than losing its tail.
        if (!unquote(data, p, text) || p != data.size())
            return false;
        v.type = kRegSz;
        v.data = text + '\0';
        return true;
    }
    if (data.rfind("dword:", 0) == 0) {
        std::string_view digits = data.substr(6);
        // Eight hex digits fill a DWORD exactly, so the sum below cannot overflow. Fewer are
        // accepted: "dword:8" reads as 8.
        if (digits.empty() || digits.size() > 8)
            return false;
        DWORD n = 0;
        for (char c : digits) {
            const int h = hexDigit(c);
            if (h < 0)
                return false;
            n = n * 16 + static_cast<DWORD>(h);
        }
        v.type = kRegDword;
        v.data = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
        return true;
    }
    if (data.rfind("hex:", 0) == 0) {
        v.type = kRegBinary;
        return parseHexBytes(data.substr(4), v.data);
    }
    if (data.rfind("hex(", 0) == 0) {
        const size_t close = data.find("):");
        // The digits start at offset 4, so a parenthesis at 4 means there are none, and one beyond
        // 12 means more than the eight a DWORD can hold.
        if (close == std::string_view::npos || close == 4 || close > 12)
            return false;
        DWORD type = 0;
        for (char c : data.substr(4, close - 4)) {
            const int h = hexDigit(c);
            if (h < 0)
                return false;
            type = type * 16 + static_cast<DWORD>(h);
        }
        v.type = type;
        return parseHexBytes(data.substr(close + 2), v.data);
    }
    return false;
}

void writeKey(const RegistryKey& key, const std::string& path, bool isRoot, std::string& out)
{
    // A root gets a header only when it holds something itself, but a key below it always does, or
    // an empty key would vanish at the next reading.
    if (!isRoot || !key.Values().empty() || !key.Unparsed().empty()) {
        out += "[" + path + "]\n";
        for (const RegistryValue& v : key.Values())
            out += formatValue(v) + "\n";
        // These lines must follow the values. One of them may be a header that could not be read,
        // and values written after it would be taken as part of that unreadable block next time.
        for (const std::string& line : key.Unparsed())
            out += line + "\n";
        out += "\n";
    }
    for (const auto& child : key.Children())
        writeKey(*child, path + "\\" + AnsiToUtf8(child->name()), false, out);
}

}  // namespace

RegistryKey::RegistryKey(std::string name) : name_(std::move(name)) {}

RegistryKey::~RegistryKey() = default;

// The key found stays at its address when siblings are added, because the list holds pointers to
// keys rather than the keys themselves.
RegistryKey* RegistryKey::Find(std::string_view name) const
{
    const size_t place = placeOf(childIndex_, children_.size(), name, [&](size_t i) -> const std::string& {
        return children_[i]->name_;
    });
    return place < children_.size() ? children_[place].get() : nullptr;
}

// A key that already exists keeps the spelling it was first given, even if `name` differs in case.
RegistryKey& RegistryKey::Child(std::string_view name)
{
    if (RegistryKey* k = Find(name))
        return *k;
    children_.push_back(std::make_unique<RegistryKey>(std::string(name)));
    try {
        // The key has to be in the list first, since noteName reads the new name from there.
        noteName(childIndex_, children_.size() - 1, [&](size_t i) -> const std::string& { return children_[i]->name_; });
    } catch (...) {
        children_.pop_back();  // a key whose place memory ran short for is not added
        throw;
    }
    return *children_.back();
}

// The result points into the vector itself, so it may dangle once SetValue adds another value to
// this key.
const RegistryValue* RegistryKey::FindValue(std::string_view name) const
{
    const size_t place = placeOf(valueIndex_, values_.size(), name, [&](size_t i) -> const std::string& {
        return values_[i].name;
    });
    return place < values_.size() ? &values_[place] : nullptr;
}

void RegistryKey::SetValue(std::string_view name, DWORD type, std::string data)
{
    const size_t place = placeOf(valueIndex_, values_.size(), name, [&](size_t i) -> const std::string& {
        return values_[i].name;
    });
    if (place < values_.size()) {
        values_[place].type = type;
        values_[place].data = std::move(data);
        return;
    }
    // New values go at the end, which leaves the places already in the index valid.
    values_.push_back(RegistryValue{std::string(name), type, std::move(data)});
    try {
        noteName(valueIndex_, values_.size() - 1, [&](size_t i) -> const std::string& { return values_[i].name; });
    } catch (...) {
        // Taking the value back out keeps list and index in agreement, so a failed addition leaves
        // the key as it was.
        values_.pop_back();
        throw;
    }
}

// There is no range check: `root` must be from 0 to kRootCount - 1.
const char* RegistryStore::RootName(int root) { return kRootNames[root]; }

RegistryStore::RegistryStore()
{
    for (int i = 0; i < kRootCount; ++i)
        roots_[i] = std::make_unique<RegistryKey>(kRootNames[i]);
}

// An empty path answers the root itself. Nothing is created on the way, unlike with Child.
RegistryKey* RegistryStore::Find(int root, const std::vector<std::string>& path) const
{
    RegistryKey* key = roots_[root].get();
    for (const std::string& name : path) {
        key = key->Find(name);
        if (!key)
            return nullptr;
    }
    return key;
}

RegistryStore RegistryStore::Parse(std::string_view text)
{
    RegistryStore store;
    // `current` takes values and `unparsed` takes lines that cannot be read. They part after an
    // unreadable header: `current` is null, so even well-formed value lines are kept as text,
    // while `unparsed` still belongs to the last good key, or to the preamble if there was none.
    std::vector<std::string>* unparsed = &store.preamble_;
    RegistryKey* current = nullptr;
    size_t i = 0;
    while (i < text.size()) {
        size_t nl = text.find('\n', i);
        if (nl == std::string_view::npos)
            nl = text.size();
        std::string_view raw = text.substr(i, nl - i);
        i = nl + 1;
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // A key: the root, then names separated by backslashes, in brackets (a line without
            // its closing bracket names no root).
            const bool closed = line.size() >= 2 && line.back() == ']';
            std::string_view path = closed ? line.substr(1, line.size() - 2) : std::string_view();
            const size_t sep = path.find('\\');
            const std::string_view rootName = path.substr(0, sep);
            int root = -1;
            for (int r = 0; r < kRootCount; ++r)
                if (sameName(rootName, kRootNames[r]))
                    root = r;
            bool ok = root >= 0;
            std::vector<std::string> names;
            if (ok && sep != std::string_view::npos) {
                std::string_view rest = path.substr(sep + 1);
                size_t p = 0;
                // The bound includes the end of the text so that a trailing backslash yields an
                // empty last name and is refused: for "a\" the second round starts at 2, finds
                // nothing and clears `ok`.
                while (ok && p <= rest.size()) {
                    size_t q = rest.find('\\', p);
                    if (q == std::string_view::npos)
                        q = rest.size();
                    ok = q > p;
                    names.push_back(Utf8ToAnsi(std::string(rest.substr(p, q - p))));
                    p = q + 1;
                }
            }
            if (ok) {
                // The tree is touched only once the whole path has proved readable, so a bad
                // header leaves no half-made keys. Missing parents are added on the way, and a
                // header that appears twice continues the same key.
                RegistryKey* key = store.roots_[root].get();
                for (const std::string& n : names)
                    key = &key->Child(n);
                current = key;
                unparsed = &key->Unparsed();
                continue;
            }
            // What follows belongs to a key that cannot be read: it is kept all as it stands,
            // never taken into the key before.
            current = nullptr;
        } else if (current) {
            RegistryValue v;
            if (parseValue(line, v)) {
                // When a name occurs twice under a key, the later line wins.
                current->SetValue(v.name, v.type, std::move(v.data));
                continue;
            }
        }
        unparsed->push_back(std::string(raw));  // verbatim, line end included
    }
    return store;
}

std::string RegistryStore::Serialize() const
{
    std::string out;
    for (const std::string& line : preamble_)
        out += line + "\n";
    // The blank line is only for the eye, as Parse skips empty lines.
    if (!preamble_.empty())
        out += "\n";
    for (int r = 0; r < kRootCount; ++r)
        writeKey(*roots_[r], kRootNames[r], true, out);
    return out;
}

}  // namespace korvelin
