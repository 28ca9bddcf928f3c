// The resource compiler on arbitrary scripts: it either compiles them or reports a CompileError.
// Files live in memory only, so a script can name nothing outside the fuzzer.
#include "tools/rc/compiler/CppEmitter.h"
#include "tools/rc/compiler/ScriptCompiler.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rc::MemoryFileSystem files;
    files.add("/fuzz/main.rc", std::string(reinterpret_cast<const char*>(data), size));
    files.add("/fuzz/ids.h", "#pragma once\n#define IDD_X 100\n#define IDS_Y (IDD_X + 1)\n#ifdef RC_INVOKED\n#endif\n");
    files.add("/fuzz/a.ico", std::string("\0\0\1\0\1\0\1\1\0\0\1\0\x20\0\x30\0\0\0\x16\0\0\0", 22) +
                                 std::string("\x28\0\0\0\1\0\0\0\2\0\0\0\1\0\x20\0", 16) + std::string(32, '\0'));
    files.add("/fuzz/data.bin", std::string("\x89PNG\r\n\x1a\n\0\xFF", 10));
    rc::CompileOptions options;
    options.includeDirs.push_back("/fuzz");
    try {
        rc::CompiledScript script = rc::CompileScript(files, "/fuzz/main.rc", options);
        rc::EmitResourceSource(script, "main.rc");
    } catch (const rc::CompileError&) {
    }
    return 0;
}
