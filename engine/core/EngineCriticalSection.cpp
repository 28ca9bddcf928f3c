/*
 * Initialises locks through Kernel32's spinning entry point, looked up on first use, or through
 * the plain one when the lookup fails.
 */
#include "engine/core/EngineCriticalSection.h"

#include "win32/kernel/Modules.h"

namespace {

typedef BOOL (*InitWithSpinCount)(CRITICAL_SECTION*, DWORD);

bool g_plainInitialisation = false;
InitWithSpinCount g_initWithSpinCount = nullptr;

}  // namespace

void InitEngineCriticalSection(CRITICAL_SECTION* section)
{
    // Either variable being set means the lookup is settled, so a failed search is not repeated
    // for later sections.
    if (!g_plainInitialisation && !g_initWithSpinCount) {
        HMODULE kernel = GetModuleHandleA("Kernel32.dll");
        if (!kernel)
            kernel = LoadLibraryA("Kernel32.dll");
        FARPROC proc = kernel ? GetProcAddress(kernel, "InitializeCriticalSectionAndSpinCount") : nullptr;
        if (proc)
            g_initWithSpinCount = reinterpret_cast<InitWithSpinCount>(reinterpret_cast<void*>(proc));
        else
            g_plainInitialisation = true;
    }
    if (g_plainInitialisation)
        InitializeCriticalSection(section);
    else
        g_initWithSpinCount(section, 0xFA0);
}
