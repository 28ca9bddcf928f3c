// The shadow job: when it computes, when it throws the buffers away, and what a stopped
// computation leaves.
#include "PlayerTestSupport.h"

#include "engine/core/AllGlobals_.h"
#include "engine/render/Object_.h"
#include "player/viewer/LightBufsJob.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace playertest;

namespace {

// A user over fixed lists that records the job's calls.
class TestUser final : public tolmvis::ITVLightBufsUser {
public:
    bool WantsLightBuffers() override { return wants; }
    void GetObjects(std::vector<tolmvis::tvhObjectWrapper>& out) override
    {
        for (Object_* object : objects)
            out.emplace_back(object, true);
    }
    void GetLights(const RenderParamsStruct_TYP&, std::vector<tolmvis::tvhLightWrapper>& out) override
    {
        for (Light_* light : lights)
            out.emplace_back(light, true);
    }
    void GetRenderParams(RenderParamsStruct_TYP*) override { calls += "P"; }
    void GetLightSettings(LightSettingsStruct_TYP* settings) override
    {
        LightSettingsSetDefaults(settings);
        calls += "S";
    }
    void ReleaseLightSettings(LightSettingsStruct_TYP*) override { calls += "R"; }
    void OnComputeFailed() override
    {
        calls += "F";
        wants = false;
    }
    bool OnProgress(float) override
    {
        ++progressCalls;
        if (throws)
            throw std::runtime_error("the user's own failure");
        return goOn;
    }
    void OnBegin() override { calls += "B"; }
    void OnEnd() override { calls += "E"; }
    IVisibilityFilter* GetComputeContext() override { return nullptr; }

    bool wants = true;
    bool goOn = true;
    bool throws = false;
    int progressCalls = 0;
    std::string calls;
    std::vector<Object_*> objects;
    std::vector<Light_*> lights;
};

class ShadowJob : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        TVStart(nullptr);
    }
};

}  // namespace

TEST_F(ShadowJob, ComputesWhenWantedAndResetsWhenNot)
{
    LightBufsJob job;
    TestUser user;
    EXPECT_FALSE(job.IsOutdated(nullptr));
    EXPECT_TRUE(job.IsOutdated(&user));
    // An empty scene: the engine is asked with no objects, which is done at once.
    job.Run(&user);
    EXPECT_TRUE(job.IsDone());
    EXPECT_FALSE(job.IsBusy());
    EXPECT_EQ("PBSRE", user.calls);
    EXPECT_FALSE(job.IsOutdated(&user));
    job.Run(&user);
    EXPECT_EQ("PBSRE", user.calls) << "done and wanted: nothing to do";

    user.wants = false;
    job.Run(&user);
    EXPECT_FALSE(job.IsDone());
    EXPECT_EQ("PBSRE", user.calls) << "no longer wanted: only the reset";
    job.Run(nullptr);
    EXPECT_FALSE(job.IsDone());
}

TEST_F(ShadowJob, StoppedComputationLeavesNoBuffers)
{
    LightBufsJob job;
    TestUser user;
    user.objects = {Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 3, 1, 1)};
    user.lights = {Light()};
    user.goOn = false;
    job.Run(&user);
    EXPECT_GT(user.progressCalls, 0);
    EXPECT_FALSE(job.IsDone());
    EXPECT_EQ(0u, job.GetObjectCount());
    EXPECT_EQ("PBSREF", user.calls) << "the user is told and switches its shadows off";
    // The boxes have one part each.
    for (Object_* object : user.objects)
        EXPECT_TRUE(!object->m_lightBuffers || !object->m_lightBuffers[0]);
}

// What the user's progress answer throws is not the job's to answer, and cannot go back through
// the engine that called for it: the process ends, naming it. Before, the job caught everything,
// took it for a failed computation and went on with the engine left half-way.
TEST_F(ShadowJob, WhatTheUserThrowsFromItsProgressEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LightBufsJob job;
    TestUser user;
    user.objects = {Box(0, 0, 0, 1, 1, 1)};
    user.lights = {Light()};
    user.throws = true;
    EXPECT_DEATH(
        {
            job.Run(&user);
            std::_Exit(0);  // went on
        },
        "the user's own failure");
}
