// Compiling scripts held in memory, for the compiler's tests.
#pragma once

#include "tools/rc/compiler/ScriptCompiler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace rctest {

constexpr const char* kScript = "/src/main.rc";

struct Compiled {
    rc::CompiledScript script;

    // The bytes of a resource; fails the test when it is absent.
    std::string bytes(const rc::ResourceId& type, const rc::ResourceId& name) const
    {
        for (const rc::CompiledResource& r : script.resources)
            if (r.type == type && r.name == name)
                return std::string(r.data.begin(), r.data.end());
        ADD_FAILURE() << "no resource " << name.describe() << " of type " << type.describe();
        return {};
    }
    bool has(const rc::ResourceId& type, const rc::ResourceId& name) const
    {
        for (const rc::CompiledResource& r : script.resources)
            if (r.type == type && r.name == name)
                return true;
        return false;
    }
};

inline rc::ResourceId id(uint16_t n) { return rc::ResourceId::number(n); }
inline rc::ResourceId named(const char* s) { return rc::ResourceId::named(s); }

// Compiles `script` as /src/main.rc beside `files` (path -> content); include folder /inc.
inline Compiled compile(const std::string& script, const std::map<std::string, std::string>& files = {})
{
    rc::MemoryFileSystem fs;
    fs.add(kScript, script);
    for (const auto& [path, content] : files)
        fs.add(path, content);
    rc::CompileOptions options;
    options.includeDirs.push_back("/inc");
    return Compiled{rc::CompileScript(fs, kScript, options)};
}

// The message of the error the script raises ("file:line: message"), or "" when it compiles.
inline std::string errorOf(const std::string& script, const std::map<std::string, std::string>& files = {})
{
    try {
        compile(script, files);
    } catch (const rc::CompileError& e) {
        return e.what();
    }
    return {};
}

}  // namespace rctest
