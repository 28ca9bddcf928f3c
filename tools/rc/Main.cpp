// korvelin-rc: compiles a resource script into a C++ source that links the resources into a
// program.
//
//   korvelin-rc [-I folder]... [--depfile file] -o output.cpp script.rc
//
// Errors go to standard error as "file:line: message"; the exit status is then 1 and the output
// is left as it was.
#include "tools/rc/compiler/CppEmitter.h"
#include "tools/rc/compiler/ScriptCompiler.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: korvelin-rc [-I folder]... [--depfile file] -o output.cpp script.rc\n";
    return 2;
}

// Writes through a temporary file and a rename, so a failed run never leaves half a file.
bool writeFile(const std::string& path, const std::string& content)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        out.flush();
        if (!out) {
            std::cerr << "korvelin-rc: cannot write '" << temp << "'\n";
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::cerr << "korvelin-rc: cannot write '" << path << "': " << ec.message() << "\n";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    rc::CompileOptions options;
    std::string output, depfile, script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (arg == "-I") {
            std::string dir;
            if (!value(dir))
                return usage();
            options.includeDirs.push_back(dir);
        } else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0) {
            options.includeDirs.push_back(arg.substr(2));
        } else if (arg == "-o") {
            if (!value(output))
                return usage();
        } else if (arg == "--depfile") {
            if (!value(depfile))
                return usage();
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (script.empty()) {
            script = arg;
        } else {
            return usage();
        }
    }
    if (script.empty() || output.empty())
        return usage();

    rc::DiskFileSystem files;
    rc::CompiledScript compiled;
    try {
        compiled = rc::CompileScript(files, script, options);
    } catch (const rc::CompileError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    if (!writeFile(output, rc::EmitResourceSource(compiled, std::filesystem::path(script).filename().string())))
        return 1;
    if (!depfile.empty() && !writeFile(depfile, rc::EmitDepfile(output, compiled.dependencies)))
        return 1;
    return 0;
}
