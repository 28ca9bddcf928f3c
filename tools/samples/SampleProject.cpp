/*
 * Collects the engine handles and plain settings of one scene in a SampleProject and turns them
 * into a project file. The building methods append to the project's vectors, and the destructor
 * gives back the one reference held on every handle. WriteSampleProject copies little: it fills
 * parameter structs with pointers into the project, lets WriteR3E build the file in memory and
 * then saves that block. Failures to create a handle, to build the block or to save it are thrown
 * as std::runtime_error.
 */
#include "tools/samples/SampleProject.h"

#include "engine/core/Light_.h"
#include "engine/core/client/StageWing.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/Model_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace samples {

SampleProject::~SampleProject()
{
    // The loops take the handles by reference because the release functions want the address of
    // the handle.
    for (Object_*& object : objects)
        ReleaseObject(&object);
    for (Light_*& light : lights)
        ReleaseLight(&light);
    if (background)
        ReleaseBackground(&background);
    if (fog)
        ReleaseFog(&fog);
    for (tolmVisEx::ItvxStageWing* wing : stageWings.GetArray())
        wing->Release();
}

Object_* SampleProject::Add(Model_* model, uint32_t floor, uint32_t kind, const D3DXMATRIX* placement)
{
    Object_* object = nullptr;
    const HRESULT status = CreateObject(model, &object, placement);
    // Released before the check, so the reference taken over from the caller is dropped on failure
    // too.
    ReleaseModel(&model);
    if (status != S_OK || !object)
        throw std::runtime_error("cannot make a scene object");
    objects.push_back(object);
    // Pushed together with the object, so objectFloors[i] belongs to objects[i]. Floor 2 with kind
    // 1 gives {1, 0, 2, 0}.
    floorTables.objectFloors.push_back({kind, 0, floor, 0});
    return object;
}

void SampleProject::AddSun(const D3DXVECTOR3& direction, float brightness, float ambient)
{
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    desc.light.Type = D3DLIGHT_DIRECTIONAL;
    desc.light.Diffuse = {brightness, brightness, brightness * 0.96f, 1};
    desc.light.Specular = {0, 0, 0, 1};
    desc.light.Ambient = {ambient, ambient, ambient * 1.05f, 1};
    desc.diffuseOn = 1;
    desc.specularOn = 0;
    desc.ambientOn = 1;
    desc.intensity = 1;
    desc.castsShadows = 1;
    desc.shadowSharpness = 1;
    Light_* light = nullptr;
    if (CreateLight(&desc, &light) != S_OK || !light)
        throw std::runtime_error("cannot make a light");
    // Stored before the transform is set, so the destructor already owns the light.
    lights.push_back(light);

    // A light shines along minus its local z axis; the sun stands far out against its direction.
    D3DXVECTOR3 d, r, u;
    // Builds a right-angled frame whose z axis is back. The direction needs a horizontal part, or
    // z x back is zero and yields no side axis. Direction (0, 1, -1) gives back (0, -0.71, 0.71),
    // r (1, 0, 0), u (0, 0.71, 0.71) and position (0, -71, 71).
    D3DXVec3Normalize(&d, &direction);
    const D3DXVECTOR3 z(0, 0, 1), back = -d;
    D3DXVec3Cross(&r, &z, &back);
    D3DXVec3Normalize(&r, &r);
    D3DXVec3Cross(&u, &back, &r);
    D3DXVec3Normalize(&u, &u);
    const D3DXVECTOR3 position = back * 100.0f;
    const float rows[16] = {r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, back.x, back.y, back.z, 0, position.x, position.y,
                            position.z, 1};
    const D3DXMATRIX transform(rows);
    LightSetTransform(light, &transform);
}

R3EViewpoint& SampleProject::AddViewpoint(const char* name, const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                                          float width)
{
    R3EViewpoint viewpoint;
    viewpoint.name = name;
    ViewParamsStruct_TYP& camera = viewpoint.camera;
    camera.eye = {eye.x, eye.y, eye.z};
    camera.lookAt = {target.x, target.y, target.z};
    camera.up = {0, 0, 1};
    // The window is a square centred on the line of sight: width 8 gives -4 to 4 both ways.
    camera.windowLeft = camera.secondLeft = -width / 2;
    camera.windowRight = camera.secondRight = width / 2;
    camera.windowTop = camera.secondTop = width / 2;
    camera.windowBottom = camera.secondBottom = -width / 2;
    camera.nearPlane = 0.1f;
    camera.farPlane = 1000.0f;
    viewpoints.push_back(std::move(viewpoint));
    // The reference holds only until the next viewpoint is added, as the vector may then move its
    // elements.
    return viewpoints.back();
}

void SampleProject::SetStartView(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, float angle)
{
    startView = {{eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, {0, 0, 1}, angle, 1, {}};
}

void WriteSampleProject(const SampleProject& project, const std::string& path, const GUID& producer)
{
    RenderParamsStruct_TYP scene;
    RenderParamsStruct_TYP::Init(&scene);
    scene.background = project.background;
    scene.fog = project.fog;
    // A factor of 0 means none and is passed as a null pointer.
    scene.lightFactor = project.lightFactor != 0.0f ? &project.lightFactor : nullptr;
    scene.mode = project.modeWord;
    scene.categoryLevel = project.reflectionMode;
    scene.categoryThreshold = project.mirrorThreshold;
    // The hook receives the address of the tolmVector itself, not of its elements.
    scene.stageWingHook = project.stageWings.Size() ? const_cast<void*>(static_cast<const void*>(&project.stageWings))
                                                    : nullptr;

    t3dR3EParams params = {};
    params.startView = project.startView;
    params.viewpoints = project.viewpoints.empty() ? nullptr : project.viewpoints.data();
    params.viewpointCount = uint32_t(project.viewpoints.size());
    params.lightSettings = project.lightSettings ? &*project.lightSettings : nullptr;
    // The struct is filled in any case, but reaches the writer only when the environment is
    // switched on.
    params.scene = project.environment ? &scene : nullptr;
    // Add records an entry for every object, yet without floors the tables are left out
    // altogether.
    const bool floors = !project.floorTables.floors.empty();
    params.floorTables = floors ? &project.floorTables : nullptr;
    params.positionBits = project.positionBits;
    // Each flag follows the same condition as its field above; change both together.
    params.flags = (project.positionBits ? R3E_PARAMS_POSITION_BITS : 0) |
                   (project.startView.present ? R3E_PARAMS_START_VIEW : 0) |
                   (params.viewpoints ? R3E_PARAMS_VIEWPOINTS : 0) |
                   (params.lightSettings ? R3E_PARAMS_LIGHT_SETTINGS : 0) | (params.scene ? R3E_PARAMS_SCENE : 0) |
                   (floors ? R3E_PARAMS_FLOOR_TABLES : 0);

    uint8_t* block = nullptr;
    uint32_t size = 0;
    const HRESULT status = WriteR3E(project.objects.data(), uint32_t(project.objects.size()), project.lights.data(),
                                    uint32_t(project.lights.size()), &params, &block, &size, nullptr, producer, nullptr);
    // Thrown before the path is opened, so an existing file stays as it was.
    if (status != S_OK || !block)
        throw std::runtime_error("the project writer failed for " + path);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(block), size);
    // Freed before the check, so the throw below cannot leak the block. A failed open or write
    // leaves the stream in a failed state, which the one test after flush catches.
    FreeR3EBuffer(&block);
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

}  // namespace samples
