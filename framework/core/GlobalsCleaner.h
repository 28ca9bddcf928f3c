// Releases the process-wide arrays of engine objects that framework users keep, once, before the
// application exits (or at static destruction when nobody ran it).
#pragma once

#include "framework/core/CAFWinApp.h"

class Object_;

class GlobalsCleaner : public IPreAppExitCleaner {
public:
    GlobalsCleaner() = default;
    // Unregisters itself from the application when it is registered and has not run, then runs.
    ~GlobalsCleaner();

    // Releases every object of both arrays and frees the arrays and the buffer.
    void Cleanup() override;
    // Registers with the current framework application.
    void Register();

    // Both arrays and the buffer are malloc'ed; the cleaner owns them and the objects' references.
    Object_** m_objects1 = nullptr;
    UINT m_count1 = 0;
    Object_** m_objects2 = nullptr;
    UINT m_count2 = 0;
    void* m_buffer = nullptr;
    bool m_flag = false;
    bool m_registered = false;
    bool m_done = false;
};

// The cleaner of the process.
GlobalsCleaner& GetGlobalsCleaner();
