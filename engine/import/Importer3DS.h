// 3D Studio files: the chunk tree is read into a parsed scene, and the scene is built into one
// engine model with its materials, spotlights and keyframe animation. Units are inches; the model
// is in metres.
#pragma once

#include "engine/import/ModelFileReason.h"
#include "engine/import/Scene3DS.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Model_;
struct LoadRecord;

// Inches to metres.
constexpr float kInchesToMetres = 0.0254f;

// Reads the chunk tree. True when at least one mesh was read; false for a file without meshes or
// a damaged one (contents that overrun their chunk, faces naming vertices the mesh lacks), with
// the scene emptied and the reason in *failure (may be null). A chunk that reaches past the one
// holding it ends the walk at its level: what was read before it stands, and only a file that
// gives no mesh for it is refused for it.
bool Import3DS(const void* data, uint32_t size, Scene3DS* scene, ModelFileFailure* failure = nullptr);
// Whether data that is not recognised as a 3D Studio file is one cut off: the main chunk and its
// first chunk as a 3D Studio file begins, the main chunk's length beyond the data. The reason goes
// to *failure (may be null).
bool Is3DSFileCutOff(const void* data, uint32_t size, ModelFileFailure* failure);
// Builds the model: one instance of vertices per mesh placed by a keyframer node (or per mesh in
// mesh-only mode or without nodes), one part per material group. Returns the model
// construction's status, or E_FAIL (with a null model) when no instance, vertex, face or part
// results. Like the other model constructions, *model receives the model whatever its status; a
// caller that sees a failure releases it (or the load record that holds it). The scene's meshes
// and nodes are adjusted on the way (mirrored meshes turned, node matrices set).
HRESULT Build3DSModel(Scene3DS* scene, bool meshOnly, LoadRecord* record, Model_** model);
// Empties every list of the scene.
void Free3DSScene(Scene3DS* scene);
