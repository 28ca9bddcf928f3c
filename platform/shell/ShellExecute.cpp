/*
 * Picks one of two routes for a target and hands both to start(), which launches a process and
 * drops its handles. The order of checks matters: verb, empty name, address, then the file lookup,
 * so an address is not looked up as a path. Success means only that a process was created; a later
 * failure inside the opener goes unseen.
 */
#include "shell/ShellExecute.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr INT_PTR kStarted = 42;

HINSTANCE result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

// "scheme:rest" with a scheme of two or more letters (one letter is a drive).
bool isAddress(const std::string& text)
{
    // The first colon decides: "C:\a.txt" has it at index 1 and is a path, while "mailto:x" has it
    // at 6 and passes if the characters before it fit a scheme.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

// A null `program` makes CreateProcessA take the program from the first word of the command line.
// That line is taken by value because the call wants a writable buffer.
bool start(const char* program, std::string commandLine, const char* directory)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int)
{
    if (verb && *verb && std::strcmp(verb, "open") != 0) return result(SE_ERR_NOASSOC);
    if (!file || !*file) return result(SE_ERR_FNF);
    const std::string target = file;
    const std::string arguments = parameters ? parameters : "";
    const char* folder = directory && *directory ? directory : nullptr;

    if (isAddress(target))
        return start(nullptr, "xdg-open \"" + target + "\"", folder) ? result(kStarted) : result(SE_ERR_NOASSOC);

    const korvelin::ResolvedPath resolved = korvelin::ResolvePath(target);
    struct stat info{};
    if (!resolved.exists || ::stat(resolved.host.c_str(), &info) != 0) return result(SE_ERR_FNF);
    // The regular-file test is needed because folders usually carry the execute bit too and would
    // otherwise be started as programs.
    if (S_ISREG(info.st_mode) && ::access(resolved.host.c_str(), X_OK) == 0) {
        // Quotes keep a path with spaces as one argument; the parameters follow unquoted, so they
        // can hold several.
        std::string commandLine = "\"" + target + "\"";
        if (!arguments.empty()) commandLine += " " + arguments;
        return start(target.c_str(), commandLine, folder) ? result(kStarted) : result(SE_ERR_ACCESSDENIED);
    }
    // A document or folder: the desktop's opener gets its host path (the command line is code
    // page 1252 and goes out in UTF-8).
    const std::string hostPath = korvelin::Utf8ToAnsi(resolved.host);
    return start(nullptr, "xdg-open \"" + hostPath + "\"", folder) ? result(kStarted) : result(SE_ERR_NOASSOC);
}
