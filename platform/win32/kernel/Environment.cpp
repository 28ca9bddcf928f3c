/*
 * Expands %NAME% references in a string by scanning for pairs of percent signs and asking lookup
 * for the text between them. lookup tries the process environment in the exact spelling, then
 * without regard to case, and last answers a few Windows folder variables from the user's folders.
 * Because the environment comes first, a variable that is really set overrides those built-in
 * answers.
 */
#include "win32/kernel/Environment.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/UserFolders.h"

#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace {

std::optional<std::string> lookup(const std::string& name)
{
    if (const char* v = std::getenv(korvelin::AnsiToUtf8(name).c_str()))
        return korvelin::Utf8ToAnsi(v);
    // Reached only when no variable has exactly this spelling. With both PATH and Path set, %Path%
    // gets its own value, while %PaTh% gets whichever stands first in environ.
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq)
            continue;
        const std::string key = korvelin::Utf8ToAnsi(std::string(*e, static_cast<size_t>(eq - *e)));
        if (key.size() == name.size() && _stricmp(key.c_str(), name.c_str()) == 0)
            return korvelin::Utf8ToAnsi(eq + 1);
    }
    auto is = [&](const char* n) { return _stricmp(name.c_str(), n) == 0; };
    if (is("USERPROFILE"))
        return korvelin::WindowsPathOf(korvelin::HomeFolder());
    if (is("APPDATA"))
        return korvelin::WindowsPathOf(korvelin::ConfigFolder());
    if (is("LOCALAPPDATA"))
        return korvelin::WindowsPathOf(korvelin::DataFolder());
    if (is("TEMP") || is("TMP")) {
        char buf[MAX_PATH];
        const DWORD n = GetTempPathA(MAX_PATH, buf);
        // "C:\Temp\" has n = 8 and loses its last character; a root such as "C:\" has n = 3 and
        // keeps its backslash, without which it would no longer name the root.
        if (n > 0 && n < MAX_PATH)
            return std::string(buf, n > 3 ? n - 1 : n);  // without the trailing backslash
    }
    return std::nullopt;
}

}  // namespace

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string in = source;
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        const size_t open = in.find('%', i);
        if (open == std::string::npos) {
            out += in.substr(i);
            break;
        }
        out += in.substr(i, open - i);
        const size_t close = in.find('%', open + 1);
        if (close == std::string::npos) {
            out += in.substr(open);
            break;
        }
        const std::string name = in.substr(open + 1, close - open - 1);
        std::optional<std::string> value = name.empty() ? std::nullopt : lookup(name);
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            // For "%a%TEMP%" with a unknown, this writes "%a" and resumes at the second '%', so
            // %TEMP% is still expanded.
            out += '%' + name;  // the closing '%' may open the next reference
            i = close;
        }
    }
    const DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (destination && size >= needed)
        std::memcpy(destination, out.c_str(), needed);
    return needed;
}
