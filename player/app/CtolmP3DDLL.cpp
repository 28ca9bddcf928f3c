/*
 * Offers the project-file functions as methods of a DLL wrapper object, though each method calls
 * the matching global function directly. Arguments and results pass through unchanged, and the
 * methods add no checks or state of their own.
 */
#include "player/app/CtolmP3DDLL.h"

CtolmP3DDLL::CtolmP3DDLL() : CDllHandleOrLib("tolmR3E.dll", false) {}

// The leading :: is essential: without it the name would find this method itself and recurse.
HRESULT CtolmP3DDLL::ReadR3EFile(const char* path, ItolmVector<Object_*>* objects, ItolmVector<Light_*>* lights,
                                 R3EStartView* startView, ItolmVector<R3EViewpoint>* viewpoints,
                                 R3ELightSettings* lightSettings, R3EEnvironment* environment,
                                 R3EFloorTables* floorTables, uint32_t* timeLow, uint32_t* timeHigh,
                                 const GUID* const* acceptedIds)
{
    return ::ReadR3EFile(path, objects, lights, startView, viewpoints, lightSettings, environment, floorTables,
                         timeLow, timeHigh, acceptedIds);
}

bool CtolmP3DDLL::LastReadWasPartial()
{
    return ::LastR3EReadWasPartial();
}

HRESULT CtolmP3DDLL::WriteR3E(Object_* const* objects, uint32_t objectCount, Light_* const* lights,
                              uint32_t lightCount, const t3dR3EParams* params, uint8_t** block, uint32_t* size,
                              ItolmVector<std::string>* networkNames, const GUID& producerId,
                              R3EProgressCallback progress)
{
    return ::WriteR3E(objects, objectCount, lights, lightCount, params, block, size, networkNames, producerId,
                      progress);
}

// Takes the address of a block pointer, the same form in which WriteR3E returns its output.
HRESULT CtolmP3DDLL::FreeR3EBuffer(uint8_t** block)
{
    return ::FreeR3EBuffer(block);
}

HRESULT CtolmP3DDLL::FreeR3EEnvironment(R3EEnvironment* environment)
{
    return ::FreeR3EEnvironment(environment);
}
