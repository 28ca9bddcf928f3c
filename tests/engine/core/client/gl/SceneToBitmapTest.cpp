// Scenes rendered into bitmaps on the real device: in one piece, in tiles when the primary back
// buffer is smaller than the picture, and supersampled; the pictures agree.
#include "engine/core/AllGlobals_.h"
#include "engine/core/View_.h"
#include "engine/core/client/CTVSceneToBitmap.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "gdiplus/Gdiplus.h"
#include "gdiplus/GdiplusStartup.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "support/FailingNew.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tolmvis;

namespace {

constexpr int kWidth = 160, kHeight = 120;  // 4 x 3 units: 40 pixels a unit
constexpr uint32_t kBackground = 0x3A6EA5;  // the render pass's default background

bool Near(uint32_t a, uint32_t b, int tolerance = 12)
{
    return testsupport::ColoursNear(a, b, tolerance);
}

uint32_t Pixel(Gdiplus::Bitmap& bitmap, int x, int y)
{
    Gdiplus::Color colour;
    bitmap.GetPixel(x, y, &colour);
    return colour.GetValue() & 0xFFFFFF;
}

class SceneToBitmapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = korvelin::headless::Install(1600, 1000);
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr));
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        // A red square of 1 x 1 facing the eye in the middle, a second one to the upper left.
        const float vertices[] = {-0.5f, 0, -0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0, -0.5f, 0, 0.5f, 0, 0,
                                  -1.9f, 0, 1.0f,  0, 0, -1.4f, 0, 1.0f, 0, 0, -1.4f, 0, 1.4f, 0, 0, -1.9f, 0, 1.4f, 0, 0};
        const uint32_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        Material_* red = new Material_(1, 0, 0, 1, false);
        ModelPart part;
        std::memset(&part, 0, sizeof part);
        part.faceCount = 4;
        part.material = red;
        HRESULT status = E_FAIL;
        Model_* model = new Model_(false, vertices, nullptr, 8, indices, 4, &part, 1, nullptr, nullptr, &status, false,
                                   0, 0, nullptr, true);
        red->Release();
        ASSERT_EQ(S_OK, status);
        ASSERT_EQ(S_OK, CreateObject(model, &m_object, nullptr));
        model->Release();
        const D3DVECTOR eye = {0, -10, 0}, at = {0, 0, 0}, up = {0, 0, 1};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 3.0f, 1.0f, 100.0f, &m_view));
        RenderParamsStruct_TYP::Init(&m_params);
        m_params.view = m_view;
        m_params.headlightWhenNoLights = 1;
    }

    void TearDown() override
    {
        if (m_object)
            ReleaseObject(&m_object);
        if (m_view)
            ReleaseView(&m_view);
        while (g_pAllGlobals)
            TVStop();
        Gdiplus::GdiplusShutdown(m_gdiplus);
    }

    std::unique_ptr<Gdiplus::Bitmap> Render(int supersampling = 0)
    {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(kWidth, kHeight, PixelFormat32bppARGB);
        CTVSceneDrawerUser user(1, &m_object, 0, nullptr);
        CTVSceneToBitmap drawer(&user, m_params, bitmap.get(), nullptr);
        if (supersampling) {
            EXPECT_TRUE(drawer.BeginSupersampling(supersampling));
        }
        EXPECT_TRUE(drawer.RenderToBitmap(nullptr, nullptr, nullptr));
        return bitmap;
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> m_backend;
    ULONG_PTR m_gdiplus = 0;
    Object_* m_object = nullptr;
    View_* m_view = nullptr;
    RenderParamsStruct_TYP m_params;
};

TEST_F(SceneToBitmapTest, OnePieceTilesAndSupersamplingShowTheSameScene)
{
    std::unique_ptr<Gdiplus::Bitmap> single = Render();
    // The square from 60 to 100 across and 40 to 80 down; the small one near the top left.
    EXPECT_TRUE(Near(0xFF0000, Pixel(*single, 80, 60), 40)) << std::hex << Pixel(*single, 80, 60);
    EXPECT_TRUE(Near(0xFF0000, Pixel(*single, 15, 12), 40)) << std::hex << Pixel(*single, 15, 12);
    for (auto [x, y] : {std::pair{2, 2}, {157, 117}, {55, 60}, {105, 60}, {80, 35}, {80, 85}})
        EXPECT_TRUE(Near(kBackground, Pixel(*single, x, y))) << x << "," << y << " " << std::hex << Pixel(*single, x, y);

    // A primary back buffer of 64 x 48: the picture comes in 3 x 3 tiles and looks the same.
    AllDevices_& devices = g_pAllGlobals->m_devices;
    devices.m_primaryWidth = 64;
    devices.m_primaryHeight = 48;
    std::unique_ptr<Gdiplus::Bitmap> tiled = Render();
    int different = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            different += Near(Pixel(*single, x, y), Pixel(*tiled, x, y)) ? 0 : 1;
    }
    EXPECT_LT(different, kWidth * kHeight / 100) << different;  // edge pixels at most

    devices.m_primaryWidth = 1600;
    devices.m_primaryHeight = 1000;
    std::unique_ptr<Gdiplus::Bitmap> fine = Render(2);
    EXPECT_TRUE(Near(0xFF0000, Pixel(*fine, 80, 60), 40)) << std::hex << Pixel(*fine, 80, 60);
    EXPECT_TRUE(Near(0xFF0000, Pixel(*fine, 15, 12), 40)) << std::hex << Pixel(*fine, 15, 12);
    for (auto [x, y] : {std::pair{2, 2}, {157, 117}, {55, 60}, {105, 60}})
        EXPECT_TRUE(Near(kBackground, Pixel(*fine, x, y))) << x << "," << y << " " << std::hex << Pixel(*fine, x, y);
}

// A picture whose frame or read-back memory ran short for is not handed out: the rendering fails,
// says so, and leaves the bitmap as it was (transparent); the next rendering draws the scene. Refused
// are the first program's making of the frame, the wrap of the picture read back (its bitmap, then
// its pixel store's record), the drawer's own view and its window's back buffer, in one piece and
// for a tile (made again at the tile's size: not drawn into the tile before's).
TEST_F(SceneToBitmapTest, APictureMemoryRanShortForFailsAndTheNextIsWhole)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const struct {
        const char* where;
        uint64_t n;
        bool tiled;
    } refusals[] = {{"korvelin::d3d::ProgramCache::Find", 1, false},
                    {"tolmvis::CTVSceneToBitmap::DrawReadBack", 1, false},
                    {"tolmvis::CTVSceneToBitmap::DrawReadBack", 2, false},
                    {"CreateViewFromParams", 1, false},
                    {"CreateBackBuffer", 1, false},
                    {"tolmvis::CBackBWnd::CBackBWnd", 1, false},
                    {"CreateViewFromParams", 1, true},
                    // The third tile's, the first narrower than the one before (three a tile).
                    {"tolmvis::CBackBWnd::Resize", 7, true}};
    AllDevices_& devices = g_pAllGlobals->m_devices;
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(testing::Message() << refusal.where << " " << refusal.n << (refusal.tiled ? " tiled" : ""));
        // A primary back buffer of 64 x 48 makes the picture come in tiles.
        devices.m_primaryWidth = refusal.tiled ? 64 : 1600;
        devices.m_primaryHeight = refusal.tiled ? 48 : 1000;
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(kWidth, kHeight, PixelFormat32bppARGB);
        CTVSceneDrawerUser user(1, &m_object, 0, nullptr);
        CTVSceneToBitmap drawer(&user, m_params, bitmap.get(), nullptr);
        {
            const testsupport::FailNthAllocation fail(refusal.n, false, testsupport::CountedThreads::All,
                                                      {refusal.where});
            EXPECT_FALSE(drawer.RenderToBitmap(nullptr, nullptr, nullptr));
            EXPECT_EQ(1u, fail.Refused());
        }
        EXPECT_TRUE(drawer.RanShortOfMemory());
        Gdiplus::Color untouched;
        bitmap->GetPixel(80, 60, &untouched);
        EXPECT_EQ(0u, untouched.GetValue());

        CTVSceneToBitmap again(&user, m_params, bitmap.get(), nullptr);
        EXPECT_TRUE(again.RenderToBitmap(nullptr, nullptr, nullptr));
        EXPECT_FALSE(again.RanShortOfMemory());
        EXPECT_TRUE(Near(0xFF0000, Pixel(*bitmap, 80, 60), 40)) << std::hex << Pixel(*bitmap, 80, 60);
        EXPECT_TRUE(Near(kBackground, Pixel(*bitmap, 2, 2))) << std::hex << Pixel(*bitmap, 2, 2);
    }
}

}  // namespace
