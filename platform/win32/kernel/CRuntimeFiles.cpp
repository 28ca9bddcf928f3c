#include "win32/kernel/CRuntimeFiles.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/PathResolve.h"

#include <cerrno>
#include <new>
#include <string>

#undef fopen

namespace {

// The host mode for a Windows mode, or empty when it is not valid.
std::string hostMode(const std::string& mode)
{
    if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return {};
    bool plus = false;
    bool exclusive = false;
    for (size_t i = 1; i < mode.size(); ++i) {
        const char c = mode[i];
        if (c == ',')
            break;  // ",ccs=UTF-8" and the like
        if (c == '+')
            plus = true;
        else if (c == 'x' && mode[0] == 'w')
            exclusive = true;
        else if (!std::strchr("btcnNSRTD ", c))
            return {};
    }
    std::string out(1, mode[0]);
    if (plus)
        out += '+';
    if (exclusive)
        out += 'x';
    out += 'e';  // close on exec
    return out;
}

// Opens the resolved path with the host mode made of a mode of this kind ('r', 'w' or 'a'; an empty
// host mode: not a valid mode).
FILE* openResolved(const korvelin::ResolvedPath& path, char kind, const std::string& host)
{
    if (host.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    if (!path.exists && (kind == 'r' || !path.parentExists)) {
        errno = ENOENT;
        return nullptr;
    }
    return std::fopen(path.host.c_str(), host.c_str());
}

}  // namespace

namespace korvelin {

FILE* OpenFile(const char* windowsPath, const char* mode)
{
    if (!windowsPath || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    // What takes memory is made before the C library is called, and only that is caught.
    korvelin::ResolvedPath path;
    std::string hostModeOf;
    try {
        path = ResolvePath(windowsPath);
        hostModeOf = hostMode(mode);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
    return openResolved(path, mode[0], hostModeOf);
}

}  // namespace korvelin

FILE* _wfopen(const wchar_t* windowsPath, const wchar_t* mode)
{
    if (!windowsPath || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    korvelin::ResolvedPath path;
    std::string narrowMode;
    std::string hostModeOf;
    try {
        path = korvelin::ResolveWidePath(windowsPath);
        narrowMode = korvelin::WideToUtf8(mode);
        hostModeOf = hostMode(narrowMode);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
    return openResolved(path, narrowMode.empty() ? '\0' : narrowMode[0], hostModeOf);
}
