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
    // Picture files for ICON, CURSOR and BITMAP: whole ones and damaged ones.
    files.add("/fuzz/b.ico", std::string("\x00\x00\x01\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x36\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x14\x00\x00\x00\x46\x00\x00\x00\x10\x10\x10\x00\x01\x00\x20\x00\x30\x00\x00\x00\x5a\x00\x00\x00\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x0c\x00\x00\x00\x01\x00\x02\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                        138));  // a PNG image, a core-header bitmap and an info-header bitmap
    files.add("/fuzz/a.cur", std::string("\x00\x00\x02\x00\x02\x00\x00\x00\x00\x00\x03\x00\x04\x00\x10\x00\x00\x00\x26\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x30\x00\x00\x00\x36\x00\x00\x00\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                        102));  // a PNG cursor and a bitmap cursor
    files.add("/fuzz/short.ico", std::string("\x00\x00\x01\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                        16));  // a directory cut short
    files.add("/fuzz/outside.ico", std::string("\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x00\x00\x00\x00\x63\x00\x00\x00\x06\x00\x00\x00",
                                        22));  // an image past the end
    files.add("/fuzz/neither.ico", std::string("\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x16\x00\x00\x00\x61\x62\x63\x64",
                                        26));  // an image of neither kind
    files.add("/fuzz/none.ico", std::string("\x00\x00\x01\x00\x00\x00",
                                        6));  // no images
    files.add("/fuzz/a.bmp", std::string("\x42\x4d\x1e\x00\x00\x00\x00\x00\x00\x00\x1a\x00\x00\x00\x0c\x00\x00\x00\x01\x00\x01\x00\x01\x00\x18\x00\x00\x00\xff\x00",
                                        30));  // a 1x1 bitmap
    rc::CompileOptions options;
    options.includeDirs.push_back("/fuzz");
    try {
        rc::CompiledScript script = rc::CompileScript(files, "/fuzz/main.rc", options);
        rc::EmitResourceSource(script, "main.rc");
    } catch (const rc::CompileError&) {
    }
    return 0;
}
