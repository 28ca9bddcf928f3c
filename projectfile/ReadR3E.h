// Reading project files: the scene objects with their materials, lights and animations, the
// project's lights, and the player's records.
#pragma once

#include "engine/core/tolmVector.h"
#include "projectfile/PlayerRecords.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Light_;
class Object_;

// objects is required and receives the scene objects indexed by slot (null where a slot is
// empty), each with one reference for the caller; every other output is optional. acceptedIds is
// a list of producer identifiers ended by a null pointer. 0 when the header was accepted; E_FAIL,
// with no output touched, when it was not; E_OUTOFMEMORY, with no output touched, when a chunk
// decodes to more than the machine can hold. A read on several threads that memory runs short for
// is read once more on the calling thread alone, which needs less, before E_OUTOFMEMORY.
HRESULT ReadR3EFromMemory(const void* image, uint32_t size, ItolmVector<Object_*>* objects,
                          ItolmVector<Light_*>* lights, R3EStartView* startView,
                          ItolmVector<R3EViewpoint>* viewpoints, R3ELightSettings* lightSettings,
                          R3EEnvironment* environment, R3EFloorTables* floorTables, uint32_t* timeLow,
                          uint32_t* timeHigh, const GUID* const* acceptedIds);
// Empties objects first; E_FAIL for a missing path or a file that cannot be mapped.
HRESULT ReadR3EFile(const char* path, ItolmVector<Object_*>* objects, ItolmVector<Light_*>* lights,
                    R3EStartView* startView, ItolmVector<R3EViewpoint>* viewpoints, R3ELightSettings* lightSettings,
                    R3EEnvironment* environment, R3EFloorTables* floorTables, uint32_t* timeLow, uint32_t* timeHigh,
                    const GUID* const* acceptedIds);
// Whether the last read on this thread that succeeded left part of its file out (a damaged or
// cut-off chunk, a file that ends without its end chunk): what was read stands, but the project
// may lack objects or settings.
bool LastR3EReadWasPartial();
// Releases what a read handed out into these outputs (each may be null): the references of the
// objects and lights (the lists emptied, empty slots skipped), the viewpoints, and the
// environment's handles (zeroed).
void ReleaseR3EOutputs(ItolmVector<Object_*>* objects, ItolmVector<Light_*>* lights,
                       ItolmVector<R3EViewpoint>* viewpoints, R3EEnvironment* environment);
// Frees a file block that WriteR3E handed out and nulls the holder; E_POINTER for a null holder.
HRESULT FreeR3EBuffer(uint8_t** block);
// Releases the handles and the list an environment record holds and zeroes it; 0 also when the
// record is not present.
HRESULT FreeR3EEnvironment(R3EEnvironment* environment);
