// How the player control opens a file: as a single model through the engine's model-file entry,
// otherwise as a project through the project codec; the scene is replaced only when reading
// succeeded.
#include "player/app/CInternetControl3D.h"

#include "engine/core/MemoryHandBack.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "libs/scenegraph/ParseReason.h"
#include "mfc/WaitCursor.h"
#include "player/app/CMainWnd.h"
#include "player/app/CtolmP3DDLL.h"
#include "player/app/FileMessages.h"
#include "mfc/MessageBoxes.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "projectfile/ReadR3E.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"

#include <cstring>
#include <string>

namespace {

// A load let go of, failed or replaced by the next, leaves what it held free in the allocator's
// heaps (hundreds of megabytes for a large file): where the files let go of were large, it goes
// back to the system rather than staying the process's until it ends, off this thread
// (MemoryHandBack.h). A small load's is not worth walking every heap for.
void GiveLoadMemoryBack(uint64_t letGoBytes)
{
    if (letGoBytes >= kLoadWorthHandingBack)
        HandFreedMemoryBack();
}

// The size of the file at the path; 0 where it cannot be opened.
uint64_t FileBytes(const char* path)
{
    HANDLE file =
        ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file, &high);
    const bool known = low != INVALID_FILE_SIZE || ::GetLastError() == NO_ERROR;
    ::CloseHandle(file);
    return known ? uint64_t(high) << 32 | low : 0;
}

// The reader's outputs, freed on every way out.
struct ProjectOutputs {
    tolmVector<Object_*> objects;
    tolmVector<Light_*> lights;
    R3EStartView startView = {};
    tolmVector<R3EViewpoint> viewpoints;
    R3ELightSettings lightSettings = {};
    R3EEnvironment environment = {};
    R3EFloorTables floorTables;

    ~ProjectOutputs() { ReleaseR3EOutputs(&objects, &lights, &viewpoints, &environment); }
};

}  // namespace

void CInternetControl3D::LoadProject(const char* path)
{
    if (!path || !*path)
        return;
    Model_* model = nullptr;
    bool partly = false;
    if (LoadModel(path, &model) >= 0 && model) {
        Object_* object = nullptr;
        const HRESULT created = ::CreateObject(model, &object, nullptr);
        ReleaseModel(&model);
        if (created < 0 || !object) {
            // The model was read: where memory ran short for its object, the user learns that.
            ModelLoadFailure shortOfMemory;
            shortOfMemory.reason = static_cast<int>(CyberX3D::ParseReason::OutOfMemory);
            ReportUnreadableFile(path, created == E_OUTOFMEMORY ? &shortOfMemory : nullptr, E_FAIL);
            return;
        }
        ResetScene();
        AddObjects(&object, 1, nullptr);
        ReleaseObject(&object);
    } else {
        // What the model-file entry said goes before the project reader's turn on this thread.
        const ModelLoadFailure modelFailure = LastModelLoadFailure();
        CtolmP3DDLL codec;
        if (!HasAcceptedIds() || !codec.IsLoaded()) {
            ReportUnreadableFile(path, &modelFailure, E_FAIL);
            return;
        }
        CWaitCursor wait;
        ProjectOutputs out;
        std::vector<const GUID*> accepted;
        for (const GUID& id : m_acceptedIds)
            accepted.push_back(&id);
        accepted.push_back(nullptr);
        const HRESULT read = codec.ReadR3EFile(path, &out.objects, &out.lights, &out.startView, &out.viewpoints,
                                               &out.lightSettings, &out.environment, &out.floorTables, nullptr,
                                               nullptr, accepted.data());
        if (read < 0) {
            wait.Restore();
            ReportUnreadableFile(path, &modelFailure, read);
            return;
        }
        partly = codec.LastReadWasPartial();
        std::vector<Object_*> objects;
        for (size_t i = 0; i < out.objects.Size(); ++i)
            objects.push_back(out.objects.At(i));
        std::vector<Light_*> lights;
        for (size_t i = 0; i < out.lights.Size(); ++i)
            lights.push_back(out.lights.At(i));
        std::vector<R3EViewpoint> viewpoints;
        for (size_t i = 0; i < out.viewpoints.Size(); ++i)
            viewpoints.push_back(out.viewpoints.At(i));
        ResetScene();
        ApplyProjectData(objects, lights, out.startView, viewpoints, out.lightSettings, out.environment,
                         out.floorTables);
        // The scene holds its own references; the reader's go with the outputs.
    }
    // The scene before is gone. Its parts may wait in the engine's cache of released parts until
    // the next part is released: the scene the load before replaced goes now at the latest.
    GiveLoadMemoryBack(m_sceneFileBytes + m_replacedFileBytes);
    m_replacedFileBytes = m_sceneFileBytes;
    m_sceneFileBytes = FileBytes(path);
    RestartAnimationClock();
    if (m_owner)
        m_owner->RefreshAfterLoad();
    if (m_hWnd)
        SetFocus();
    // Said once the scene shows what could be read.
    if (partly)
        AfxMessageBox(PartlyReadProjectMessage(path), MB_ICONWARNING | MB_OK);
}

void CInternetControl3D::ReportUnreadableFile(const char* path, const ModelLoadFailure* modelFailure,
                                              HRESULT projectResult)
{
    // The old scene stays; what the failed load took is let go by now. The user learns which file
    // could not be opened and why.
    GiveLoadMemoryBack(FileBytes(path));
    AfxMessageBox(UnreadableFileMessage(path, modelFailure, projectResult), MB_ICONERROR | MB_OK);
}

void CInternetControl3D::ResetScene()
{
    if (m_owner)
        m_owner->ClearFloorBox();
    m_floorFilter.Invalidate(false);
    RemoveAllObjects();
    if (ViewerScene* scene = m_currentScene) {
        for (Light_*& light : scene->lights)
            if (light)
                ReleaseLight(&light);
        scene->lights.clear();
        m_currentScene = nullptr;
        UnregisterScene(scene);
    }
    ViewerScene* fresh = nullptr;
    CreateScene(&fresh, 0);
    RegisterScene(fresh);
    SetCurrentScene(fresh, false);
    SetMouseEventSink(this);
}

void CInternetControl3D::ApplyProjectData(std::vector<Object_*>& objects, std::vector<Light_*>& lights,
                                          const R3EStartView& startView, const std::vector<R3EViewpoint>& viewpoints,
                                          const R3ELightSettings& lightSettings, R3EEnvironment& environment,
                                          const R3EFloorTables& floorTables)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    for (Object_* object : objects)
        if (object)
            AddObjectToScene(object);

    if (environment.present) {
        if (!floorTables.objectFloors.empty())
            scene->floorTables = std::make_unique<R3EFloorTables>(floorTables);
        scene->FreeEnvironment();
        // The scene takes the record's handles and wing list over; the caller's record is left
        // empty so that freeing it gives nothing back twice.
        scene->environment = std::make_unique<R3EEnvironment>(environment);
        std::memset(&environment, 0, sizeof environment);
        R3EEnvironment& kept = *scene->environment;
        if (kept.background && !scene->backgroundFromParent) {
            // The scene's background field holds a reference of its own.
            BackgroundAddRef(kept.background);
            scene->useDescription = 0;
            scene->backgroundBuilt = 1;
            if (scene->background)
                ReleaseBackground(&scene->background);
            scene->background = kept.background;
        }
        if (kept.fog) {
            FogAddRef(kept.fog);
            if (scene->fog)
                ReleaseFog(&scene->fog);
            scene->fog = kept.fog;
            uint8_t enabled = 0;
            FogGetValues(kept.fog, &scene->fogStart, &scene->fogEnd, nullptr, nullptr, &enabled);
            scene->fogEnabled = enabled;
        }
    }

    if (startView.present)
        scene->startView = std::make_unique<R3EStartView>(startView);
    else
        scene->startView.reset();
    if (viewpoints.empty())
        scene->viewpoints.reset();
    else
        scene->viewpoints = std::make_unique<std::vector<R3EViewpoint>>(viewpoints);
    if (!lights.empty()) {
        AddLights(lights.data(), static_cast<uint32_t>(lights.size()));
        scene->standardLight = 0;
    }
    if (lightSettings.categoryLevel != 0)
        scene->lightSettings = std::make_unique<R3ELightSettings>(lightSettings);
    else
        scene->lightSettings.reset();

    scene->viewUpdateNeeded = 1;
    scene->shadows = 0;
    const R3EEnvironment* kept = scene->environment.get();
    scene->backdropsShown = kept && kept->stageWings && kept->stageWings->Size() > 0 ? 1 : 0;
    GetShadowJob().Reset();
    GoToStartPosition();
}
