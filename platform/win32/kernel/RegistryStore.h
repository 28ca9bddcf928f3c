// The registry's store: a tree of keys and values per root, kept as a UTF-8 text file.
//
//     [HKEY_CLASSES_ROOT\qrb_file]
//     @="QRB Internet Objekt"
//     "BrowserFlags"=dword:00000008
//     "Data"=hex:01,02,ff
//     "Other"=hex(2):25,00
//
// One header per key (empty keys too); "@" is the default value. Strings are REG_SZ values whose
// data is text with one terminator; '\' and '"' are escaped with '\', control characters as \xHH.
// Every other value is written as hex(type) bytes. In memory, names and data are code page 1252.
// Lines that cannot be read are kept under the key where they stood and written back unchanged,
// so that a damaged store loses nothing by being rewritten; so are the lines after a key line that
// cannot be read (an unknown root, an empty name, no closing bracket) up to the next key.
//
// A key finds its children and values by name in constant time once it holds more than a few:
// reading a store takes time in proportion to its size, however many keys share a parent.
#pragma once

#include "win32/kernel/Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvelin {

struct RegistryValue {
    std::string name;  // empty: the default value
    DWORD type = 0;
    std::string data;
};

class RegistryKey {
public:
    explicit RegistryKey(std::string name = {});
    ~RegistryKey();

    const std::string& name() const { return name_; }
    RegistryKey* Find(std::string_view name) const;  // without regard to case
    RegistryKey& Child(std::string_view name);       // found or added
    const std::vector<std::unique_ptr<RegistryKey>>& Children() const { return children_; }

    const RegistryValue* FindValue(std::string_view name) const;
    void SetValue(std::string_view name, DWORD type, std::string data);
    const std::vector<RegistryValue>& Values() const { return values_; }

    std::vector<std::string>& Unparsed() { return unparsed_; }
    const std::vector<std::string>& Unparsed() const { return unparsed_; }

private:
    // The places of names in a list, by a hash of the name without regard to case.
    using NameIndex = std::unordered_multimap<size_t, size_t>;

    std::string name_;
    std::vector<std::unique_ptr<RegistryKey>> children_;
    std::vector<RegistryValue> values_;
    std::vector<std::string> unparsed_;  // lines of the file, UTF-8, as they were
    std::unique_ptr<NameIndex> childIndex_, valueIndex_;  // made once the list grows past a few
};

class RegistryStore {
public:
    // The roots that hold keys; the others (performance data, dynamic data) are always empty.
    static constexpr int kRootCount = 5;
    static const char* RootName(int root);  // "HKEY_CLASSES_ROOT", ...

    RegistryStore();
    static RegistryStore Parse(std::string_view text);
    std::string Serialize() const;

    RegistryKey& Root(int root) { return *roots_[root]; }
    const RegistryKey& Root(int root) const { return *roots_[root]; }
    // The key at a path below a root (names in cp1252), or null.
    RegistryKey* Find(int root, const std::vector<std::string>& path) const;

private:
    std::vector<std::string> preamble_;  // unreadable lines before the first key
    std::unique_ptr<RegistryKey> roots_[kRootCount];
};

}  // namespace korvelin
