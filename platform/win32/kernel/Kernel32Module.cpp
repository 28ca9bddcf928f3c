#include "win32/kernel/Kernel32Module.h"

#include "win32/kernel/Locale.h"
#include "win32/kernel/Sync.h"

namespace korvelin {

namespace {

// Entries keep their own types; callers cast GetProcAddress's answer back to them.
template <typename F>
FARPROC entry(F* function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

const BuiltinModule& Kernel32Module()
{
    static const BuiltinProc procs[] = {
        {"InitializeCriticalSectionAndSpinCount", 0, entry(&InitializeCriticalSectionAndSpinCount)},
        {"GetUserDefaultUILanguage", 0, entry(&GetUserDefaultUILanguage)},
    };
    static const BuiltinModule module = {"kernel32.dll", procs, sizeof procs / sizeof procs[0], nullptr};
    return module;
}

}  // namespace korvelin
