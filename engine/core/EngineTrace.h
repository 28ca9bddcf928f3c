// The engine's debug trace. Messages go to the system's debug output; a watcher (tests) may see
// them too.
#pragma once

typedef void (*EngineTraceWatcher)(const char* message);

void EngineTrace(const char* message);
// Installs a watcher (null removes it); answers the previous one.
EngineTraceWatcher SetEngineTraceWatcher(EngineTraceWatcher watcher);
