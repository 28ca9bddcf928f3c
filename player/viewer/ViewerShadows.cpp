// The viewer's side of its shadow job: when the job runs (a frame with shadows wanted, the switch,
// objects added while shadows are on), and what the computation asks of the scene.
#include "player/viewer/tolm3DViewerImpl.h"

#include "engine/core/View_.h"
#include "player/viewer/ViewerScene.h"

#include <cstring>

void tolm3DViewerImpl::SetShadows(BYTE shadows)
{
    if (m_currentScene)
        m_currentScene->shadows = shadows;
    // Results of an earlier run are dropped in both cases; a new run starts only when shadows are
    // switched on.
    m_shadowJob->Reset();
    if (shadows)
        m_shadowJob->Run(this);
}

// Copies the project's values field by field and leaves the eye and the query view unset.
// GetLightSettings fills those in afterwards.
void LightSettingsFromProject(const R3ELightSettings& project, LightSettingsStruct_TYP* settings)
{
    settings->level = static_cast<int32_t>(project.categoryLevel);
    settings->defaultSizeCode = static_cast<int32_t>(project.setting2);
    settings->factor = project.setting3;
    settings->ambientOcclusion = project.switch1;
    settings->occlusionShare = project.setting4;
    settings->bleedShare = project.setting5;
    settings->occlusionClip = project.switch2;
    settings->occlusionClipDistance = project.setting6;
    settings->categoryBlocksOn = project.entriesPresent;
    for (int i = 0; i < 6; ++i) {
        const LightSettingsEntry& entry = project.entries[i];
        LightCategoryBlock& block = settings->blocks[i];
        block.enabled = entry.on;
        block.sizeCode = static_cast<int32_t>(entry.value1);
        block.noBleed = entry.byte1;
        block.tryAxes = entry.byte2;
        // Copies the raw bits without converting the number, so both fields must have the same
        // size.
        std::memcpy(&block.unusedValue, &entry.value2, sizeof block.unusedValue);
        block.unusedByte = entry.byte3;
    }
    settings->queryMode = project.trailingWords[0];
    settings->queryFrustum = project.trailingWords[1];
}

bool tolm3DViewerImpl::WantsLightBuffers()
{
    return m_currentScene && m_currentScene->shadows;
}

// Takes the visible objects instead of the scene's whole list, so hidden ones have no part in the
// computation.
void tolm3DViewerImpl::GetObjects(std::vector<tolmvis::tvhObjectWrapper>& objects)
{
    for (Object_* object : GetVisibleObjects())
        if (object)
            objects.emplace_back(object, true);
}

void tolm3DViewerImpl::GetLights(const RenderParamsStruct_TYP&, std::vector<tolmvis::tvhLightWrapper>& lights)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    // The lights are collected while the frame is prepared, and EndFrame must follow on the same
    // path.
    PrepareFrame(&m_renderParams);
    // The standard lights stand in when the scene asks for them or has none of its own. A scene
    // with two lights and standardLight off uses its two; if no standard lights exist, the scene's
    // list is used even when empty.
    const bool standard = !m_standardLights.empty() && (scene->standardLight || scene->lights.empty());
    for (Light_* light : standard ? m_standardLights : scene->lights)
        if (light)
            lights.emplace_back(light, true);
    EndFrame(false);
}

void tolm3DViewerImpl::GetRenderParams(RenderParamsStruct_TYP* params)
{
    PrepareFrame(&m_renderParams);
    // Copied before EndFrame, while the parameters still describe the prepared frame.
    RenderParamsStruct_TYP::Copy(params, &m_renderParams);
    EndFrame(false);
}

void tolm3DViewerImpl::GetLightSettings(LightSettingsStruct_TYP* settings)
{
    ViewerScene* scene = m_currentScene;
    if (scene && scene->lightSettings) {
        LightSettingsFromProject(*scene->lightSettings, settings);
    } else {
        // Clears the category blocks, the eye and all else that the defaults below don't name.
        std::memset(settings, 0, sizeof *settings);
        settings->level = 3;
        settings->defaultSizeCode = 2;
        settings->factor = 1.0f;
        settings->ambientOcclusion = 0;
        settings->occlusionShare = 0.2f;
        settings->bleedShare = 0.2f;
        settings->occlusionClip = 0;
        settings->occlusionClipDistance = 1.0f;
    }
    // Replaces the mode a project may have brought, so both branches end with 0.
    settings->queryMode = 0;
    // The computation works from the scene's present camera position. Without a scene the eye
    // stays at the zeros set above.
    if (scene) {
        settings->eye[0] = scene->camera.eye.x;
        settings->eye[1] = scene->camera.eye.y;
        settings->eye[2] = scene->camera.eye.z;
    }
    // No view is handed out here, so ReleaseLightSettings has nothing to release for these
    // settings unless one is put in later.
    settings->queryView = nullptr;
}

void tolm3DViewerImpl::ReleaseLightSettings(LightSettingsStruct_TYP* settings)
{
    if (settings && settings->queryView)
        ReleaseView(&settings->queryView);
}

// Switches shadows off, so WantsLightBuffers answers false from then on and adding objects no
// longer starts the job.
void tolm3DViewerImpl::OnComputeFailed()
{
    if (m_currentScene)
        m_currentScene->shadows = 0;
}

bool tolm3DViewerImpl::OnProgress(float)
{
    return true;
}

void tolm3DViewerImpl::OnBegin() {}

void tolm3DViewerImpl::OnEnd() {}

IVisibilityFilter* tolm3DViewerImpl::GetComputeContext()
{
    // No filter is needed for hidden objects, since GetObjects already leaves them out.
    return nullptr;
}
