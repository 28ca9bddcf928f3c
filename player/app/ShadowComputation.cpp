// The player control's side of the shadow computation: what the job asks of the scene, the
// progress dialog with its cancel button, and when the job runs.
#include "player/app/CInternetControl3D.h"

#include "engine/core/View_.h"
#include "framework/dialogs/CAFProgressDialog.h"
#include "player/app/CMainWnd.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"

#include <cstring>

namespace {

// The main window repaints at most this often while shadows are computed.
constexpr DWORD kProgressRepaintInterval = 2000;

}  // namespace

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
        std::memcpy(&block.unusedValue, &entry.value2, sizeof block.unusedValue);
        block.unusedByte = entry.byte3;
    }
    settings->queryMode = project.trailingWords[0];
    settings->queryFrustum = project.trailingWords[1];
}

bool CInternetControl3D::AddObjects(Object_** objects, uint32_t count, const float* matrix)
{
    const bool result = tolm3DViewerImpl::AddObjects(objects, count, matrix);
    if (m_currentScene && m_currentScene->shadows) {
        m_shadowJob.Reset();
        m_shadowJob.Run(this);
    }
    return result;
}

void CInternetControl3D::SetShadows(BYTE shadows)
{
    tolm3DViewerImpl::SetShadows(shadows);
    m_shadowJob.Reset();
    if (shadows)
        m_shadowJob.Run(this);
}

void CInternetControl3D::Draw(CDC* dc)
{
    if (m_currentScene && m_currentScene->shadows && m_shadowJob.IsOutdated(this))
        m_shadowJob.Run(this);
    tolm3DViewerImpl::Draw(dc);
}

bool CInternetControl3D::WantsLightBuffers()
{
    return m_currentScene && m_currentScene->shadows;
}

void CInternetControl3D::GetObjects(std::vector<tolmvis::tvhObjectWrapper>& objects)
{
    for (Object_* object : GetVisibleObjects())
        if (object)
            objects.emplace_back(object, true);
}

void CInternetControl3D::GetLights(const RenderParamsStruct_TYP&, std::vector<tolmvis::tvhLightWrapper>& lights)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    PrepareFrame(&m_renderParams);
    const bool standard = !m_standardLights.empty() && (scene->standardLight || scene->lights.empty());
    for (Light_* light : standard ? m_standardLights : scene->lights)
        if (light)
            lights.emplace_back(light, true);
    EndFrame(false);
}

void CInternetControl3D::GetRenderParams(RenderParamsStruct_TYP* params)
{
    PrepareFrame(&m_renderParams);
    RenderParamsStruct_TYP::Copy(params, &m_renderParams);
    EndFrame(false);
}

void CInternetControl3D::GetLightSettings(LightSettingsStruct_TYP* settings)
{
    ViewerScene* scene = m_currentScene;
    if (scene && scene->lightSettings) {
        LightSettingsFromProject(*scene->lightSettings, settings);
    } else {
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
    settings->queryMode = 0;
    if (scene) {
        settings->eye[0] = scene->camera.eye.x;
        settings->eye[1] = scene->camera.eye.y;
        settings->eye[2] = scene->camera.eye.z;
    }
    settings->queryView = nullptr;
}

void CInternetControl3D::ReleaseLightSettings(LightSettingsStruct_TYP* settings)
{
    if (settings && settings->queryView)
        ReleaseView(&settings->queryView);
}

void CInternetControl3D::OnComputeFailed()
{
    if (m_currentScene)
        m_currentScene->shadows = 0;
}

CWnd* CInternetControl3D::MainWindow()
{
    if (m_owner)
        return m_owner;
    return m_hWnd ? GetParent() : nullptr;
}

bool CInternetControl3D::OnProgress(float fraction)
{
    const DWORD now = ViewerClock().GetTickCount();
    if (now - m_lastProgressRepaint >= kProgressRepaintInterval) {
        if (CWnd* main = MainWindow(); main && main->m_hWnd)
            main->InvalidateRect(nullptr, FALSE);
        m_lastProgressRepaint = now;
    }
    return m_progressDialog ? m_progressDialog->SetProgress(fraction) : true;
}

void CInternetControl3D::OnBegin()
{
    CWnd* main = MainWindow();
    if (main && main->m_hWnd)
        main->EnableWindow(FALSE);
    delete m_progressDialog;
    m_progressDialog = new CAFProgressDialog(IDD_SHADOWPROGRESS, IDC_SHADOWPROGRESS, 0);
    m_progressDialog->Open(main, 0, 0);
    m_lastProgressRepaint = ViewerClock().GetTickCount();
}

void CInternetControl3D::OnEnd()
{
    CWnd* main = MainWindow();
    if (main && main->m_hWnd)
        main->EnableWindow(TRUE);
    if (m_progressDialog) {
        m_progressDialog->Close();
        delete m_progressDialog;
        m_progressDialog = nullptr;
    }
}

IVisibilityFilter* CInternetControl3D::GetComputeContext()
{
    return nullptr;
}
