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

FILE* openResolved(const korvelin::ResolvedPath& path, const std::string& mode)
{
    const std::string host = hostMode(mode);
    if (host.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    if (!path.exists && (mode[0] == 'r' || !path.parentExists)) {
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
    try {
        return openResolved(ResolvePath(windowsPath), mode);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}

}  // namespace korvelin

FILE* _wfopen(const wchar_t* windowsPath, const wchar_t* mode)
{
    if (!windowsPath || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    try {
        return openResolved(korvelin::ResolveWidePath(windowsPath), korvelin::WideToUtf8(mode));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}
