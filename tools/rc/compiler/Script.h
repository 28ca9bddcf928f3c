// A compiled script: every resource as its type, name, language and bytes.
#pragma once

#include "tools/rc/compiler/CompileError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

// An integer id or an upper-case cp1252 name.
struct ResourceId {
    bool isName = false;
    uint16_t id = 0;
    std::string name;

    static ResourceId number(uint16_t n) { return {false, n, {}}; }
    static ResourceId named(std::string s) { return {true, 0, std::move(s)}; }
    bool operator==(const ResourceId& o) const { return isName == o.isName && id == o.id && name == o.name; }
    std::string describe() const { return isName ? "\"" + name + "\"" : std::to_string(id); }
};

// The predefined types (RT_*).
namespace types {
constexpr uint16_t kCursor = 1;
constexpr uint16_t kBitmap = 2;
constexpr uint16_t kIcon = 3;
constexpr uint16_t kMenu = 4;
constexpr uint16_t kDialog = 5;
constexpr uint16_t kString = 6;
constexpr uint16_t kAccelerator = 9;
constexpr uint16_t kRcData = 10;
constexpr uint16_t kGroupCursor = 12;
constexpr uint16_t kGroupIcon = 14;
constexpr uint16_t kHtml = 23;
}  // namespace types

struct CompiledResource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    SourceLocation where;
};

struct CompiledScript {
    std::vector<CompiledResource> resources;
    // Every file the script read (the script, its headers, the data files), for build tools.
    std::vector<std::string> dependencies;
};

}  // namespace rc
