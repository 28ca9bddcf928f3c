// One sample project as the writer takes it: the scene objects with their floors, the lights, the
// views, the light settings and the environment. It holds one reference to every handle.
#pragma once

#include "engine/core/tolmVector.h"
#include "projectfile/PlayerRecords.h"
#include "win32/kernel/Types.h"

#include "d3dx8/D3DX8Math.h"

#include <optional>
#include <string>
#include <vector>

class BackG_;
class Fog_;
class Light_;
class Model_;
class Object_;
namespace tolmVisEx {
class ItvxStageWing;
}

namespace samples {

struct SampleProject {
    SampleProject() = default;
    SampleProject(const SampleProject&) = delete;
    SampleProject& operator=(const SampleProject&) = delete;
    ~SampleProject();

    // Adds an object of the model (the model's reference is taken over) with its floor entry.
    Object_* Add(Model_* model, uint32_t floor = 0, uint32_t kind = 0, const D3DXMATRIX* placement = nullptr);
    // A directional sun shining along the direction, which also casts the baked shadows.
    void AddSun(const D3DXVECTOR3& direction, float brightness, float ambient);
    // A named viewpoint from the eye towards the target, with a view of `width` metres there.
    R3EViewpoint& AddViewpoint(const char* name, const D3DXVECTOR3& eye, const D3DXVECTOR3& target, float width);
    void SetStartView(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, float angle);

    std::vector<Object_*> objects;
    uint32_t positionBits = 0;  // of the models' positions in the file; 0: the writer's default
    std::vector<Light_*> lights;
    R3EStartView startView = {};
    std::vector<R3EViewpoint> viewpoints;
    std::optional<R3ELightSettings> lightSettings;
    R3EFloorTables floorTables;

    // The environment; written when `environment` is set.
    bool environment = false;
    BackG_* background = nullptr;
    Fog_* fog = nullptr;
    float lightFactor = 0.0f;
    uint32_t modeWord = 0;
    int32_t reflectionMode = 0;
    float mirrorThreshold = 0.0f;
    tolmVector<tolmVisEx::ItvxStageWing*> stageWings;  // one reference each
};

// Writes the project for the producer to the path; throws with the reason when it cannot.
void WriteSampleProject(const SampleProject& project, const std::string& path, const GUID& producer);

}  // namespace samples
