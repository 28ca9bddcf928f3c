#include "player/viewer/LightBufsJob.h"

#include "engine/render/ComputeLightBuffers.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "player/viewer/CtolmFrmDLL.h"

#include <new>

namespace {

// The job whose computation runs (for the progress callback).
LightBufsJob* g_runningJob = nullptr;

// The application's progress interface, asked for once per process.
IAFProgressUi* progressUi()
{
    static bool fetched = false;
    static IAFProgressUi* ui = nullptr;
    if (!fetched) {
        CtolmFrmDLL framework;
        if (framework.IsLoaded())
            ui = framework.GetProgressUi();
        fetched = true;
    }
    return ui;
}

std::vector<Object_*> handlesOf(std::vector<tolmvis::tvhObjectWrapper>& wrappers)
{
    std::vector<Object_*> handles;
    handles.reserve(wrappers.size());
    for (auto& wrapper : wrappers)
        handles.push_back(wrapper.Get());
    return handles;
}

}  // namespace

LightBufsJob::~LightBufsJob()
{
    if (g_runningJob == this)
        g_runningJob = nullptr;
}

bool LightBufsJob::IsOutdated(tolmvis::ITVLightBufsUser* user) const
{
    return user && !m_busy && !m_done && user->WantsLightBuffers();
}

void LightBufsJob::Run(tolmvis::ITVLightBufsUser* user)
{
    if (!user)
        return;
    IAFProgressUi* ui = progressUi();
    if ((ui && ui->IsBusy()) || m_busy)
        return;
    const bool wanted = user->WantsLightBuffers();
    if (m_done == static_cast<uint8_t>(wanted))
        return;
    if (m_done && !wanted) {
        Reset();
        return;
    }

    RenderParamsStruct_TYP params;
    RenderParamsStruct_TYP::Init(&params);
    user->GetRenderParams(&params);
    user->GetObjects(m_objects);
    std::vector<tolmvis::tvhLightWrapper> lightWrappers;
    user->GetLights(params, lightWrappers);
    std::vector<Object_*> objects = handlesOf(m_objects);
    std::vector<Light_*> lights;
    for (auto& wrapper : lightWrappers)
        lights.push_back(wrapper.Get());
    m_busy = 1;

    if (ui)
        ui->Start(2, "Schattenberechnung");
    g_runningJob = this;
    m_user = user;
    m_stopped = false;
    m_shortOfMemory = false;
    user->OnBegin();

    LightSettingsStruct_TYP settings = {};
    user->GetLightSettings(&settings);
    try {
        LightBufferParamsStruct_TYP compute = {};
        compute.objectCount = static_cast<uint32_t>(objects.size());
        compute.objects = objects.data();
        compute.lightCount = static_cast<uint32_t>(lights.size());
        compute.lights = lights.data();
        compute.lightFactor = params.lightFactor;
        compute.brightness = params.brightness;
        compute.settings = &settings;
        compute.shadowLightOrigin = params.shadowLightOrigin;
        compute.filter = user->GetComputeContext();
        compute.progress = &LightBufsJob::ProgressCallback;
        compute.progressUser = nullptr;
        const HRESULT result = ComputeLightBuffers(compute);
        // The engine answers success also when the user stopped it; a stopped computation leaves
        // only some objects with buffers, which is not a done state.
        m_done = result >= 0 && !m_stopped ? 1 : 0;
        m_shortOfMemory = result == E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        // The engine's own memory that ran short on the way (what the user's calls throw does not
        // come through it: see ProgressCallback).
        m_done = 0;
    }

    user->ReleaseLightSettings(&settings);
    g_runningJob = nullptr;
    objects.clear();
    lights.clear();
    lightWrappers.clear();
    user->OnEnd();
    m_user = nullptr;
    if (ui)
        ui->End();
    m_busy = 0;
    if (!m_done) {
        Reset();
        user->OnComputeFailed();
    }
}

void LightBufsJob::Reset()
{
    if (!m_objects.empty()) {
        std::vector<Object_*> objects = handlesOf(m_objects);
        ResetLightBuffers(static_cast<uint32_t>(objects.size()), objects.data());
        m_objects.clear();
    }
    m_done = 0;
}

bool LightBufsJob::ProgressCallback(int32_t, float fraction, void*) noexcept
{
    // Called from inside the engine, which cannot be left half-way: what the user's answer throws
    // ends the process here, named, rather than being taken for a failed computation.
    LightBufsJob* job = g_runningJob;
    if (!job || !job->m_user)
        return false;
    if (job->m_user->OnProgress(fraction))
        return true;
    job->m_stopped = true;
    return false;
}
