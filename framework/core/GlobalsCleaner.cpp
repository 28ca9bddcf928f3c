/*
 * Frees two arrays of engine objects and a buffer held by one static cleaner, in a Cleanup that
 * the application can run at exit and that the destructor runs again.
 */
#include "framework/core/GlobalsCleaner.h"

#include "engine/render/ObjectInterface.h"

#include <cstdlib>

namespace {

void releaseAll(Object_**& objects, UINT& count)
{
    for (UINT i = 0; i < count; ++i)
        if (objects[i]) ReleaseObject(&objects[i]);
    std::free(objects);
    objects = nullptr;
    count = 0;
}

GlobalsCleaner globalsCleaner;

}  // namespace

GlobalsCleaner::~GlobalsCleaner()
{
    // Once Cleanup has run, m_done is set and the application is not asked to unregister.
    if (m_registered && !m_done) {
        if (CAFWinApp* app = AFGetApp()) app->UnregisterExitCleaner(this);
        m_registered = false;
    }
    Cleanup();
}

void GlobalsCleaner::Cleanup()
{
    m_done = true;
    // The nulled pointers and zeroed counts let a second run find nothing to release.
    releaseAll(m_objects1, m_count1);
    releaseAll(m_objects2, m_count2);
    std::free(m_buffer);
    m_buffer = nullptr;
    m_flag = false;
}

void GlobalsCleaner::Register()
{
    if (m_registered) return;
    if (CAFWinApp* app = AFGetApp()) {
        app->RegisterExitCleaner(this);
        m_registered = true;
    }
}

GlobalsCleaner& GetGlobalsCleaner() { return globalsCleaner; }
