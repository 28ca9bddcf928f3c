// The project codec as a module object: reading and writing project files and freeing what the
// codec hands out.
#pragma once

#include "framework/core/CDllHandleOrLib.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"

class CtolmP3DDLL : public CDllHandleOrLib {
public:
    CtolmP3DDLL();

    HRESULT ReadR3EFile(const char* path, ItolmVector<Object_*>* objects, ItolmVector<Light_*>* lights,
                        R3EStartView* startView, ItolmVector<R3EViewpoint>* viewpoints,
                        R3ELightSettings* lightSettings, R3EEnvironment* environment, R3EFloorTables* floorTables,
                        uint32_t* timeLow, uint32_t* timeHigh, const GUID* const* acceptedIds);
    // Whether the last successful read left part of its file out (damaged or cut-off chunks).
    bool LastReadWasPartial();
    HRESULT WriteR3E(Object_* const* objects, uint32_t objectCount, Light_* const* lights, uint32_t lightCount,
                     const t3dR3EParams* params, uint8_t** block, uint32_t* size,
                     ItolmVector<std::string>* networkNames, const GUID& producerId, R3EProgressCallback progress);
    HRESULT FreeR3EBuffer(uint8_t** block);
    HRESULT FreeR3EEnvironment(R3EEnvironment* environment);
};
