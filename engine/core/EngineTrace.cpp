/*
 * Passes each message to the system's debug output and then, on the caller's thread, to the
 * installed watcher if there is one.
 */
#include "engine/core/EngineTrace.h"

#include "win32/kernel/DebugOutput.h"

namespace {

EngineTraceWatcher g_watcher = nullptr;

}  // namespace

void EngineTrace(const char* message)
{
    OutputDebugStringA(message);
    if (g_watcher)
        g_watcher(message);
}

EngineTraceWatcher SetEngineTraceWatcher(EngineTraceWatcher watcher)
{
    EngineTraceWatcher previous = g_watcher;
    g_watcher = watcher;
    return previous;
}
