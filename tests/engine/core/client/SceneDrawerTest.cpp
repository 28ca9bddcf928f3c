// The scene drawers on the memory device: the order of the user's calls, one picture or tiles by
// the primary back buffer's size, sub-rectangles, supersampling, progress and cancel. The render
// pass is replaced by one that hands every tile a picture of its own colour to the read-back hook,
// so the bitmap shows where each tile landed.
#include "engine/core/client/CTVSceneToBitmap.h"

#include "RenderFixture.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/View_.h"
#include "gdiplus/Gdiplus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tolmvis;

namespace {

// Logs one letter for each call, capitals for Begin and the Get calls and small letters for the
// releases, so that a test can compare the whole order as a string. It hands out empty lists,
// which leaves nothing to free.
class RecordingUser : public ITVSceneDrawerUser {
public:
    void Begin() override { calls += "B"; }
    void GetObjects(uint32_t* count, Object_*** objects) override
    {
        calls += "O";
        *count = 0;
        *objects = nullptr;
    }
    void ReleaseObjects(uint32_t*, Object_***) override { calls += "o"; }
    void GetLights(const RenderParamsStruct_TYP*, uint32_t* count, Light_*** lights) override
    {
        calls += "L";
        *count = 0;
        *lights = nullptr;
    }
    void ReleaseLights(uint32_t*, Light_***) override { calls += "l"; }
    std::string calls;
};

// What one render was asked for: the back buffer's size in pixels and the edges of the view window
// it should show.
struct Tile {
    UINT width, height;
    float left, right, top, bottom;
};

// Every render hands the read-back hook a picture in the tile's colour: red = tile number.
class TileRecorder : public CTVSceneToBitmap {
public:
    using CTVSceneToBitmap::CTVSceneToBitmap;

    // Stands in for the real render pass. It notes the tile's size and window, fills a picture of
    // that size with one colour and passes it to the read-back hook, as a finished render would.
    // Without a back buffer or hook it only calls Begin and reports success.
    bool Render(RenderParamsStruct_TYP* params, uint32_t, Object_**, uint32_t, Light_**) override
    {
        m_user->Begin();
        if (!params->backBuffer || !params->readBackHook)
            return true;
        Tile tile = {};
        BackBufferGetSize(params->backBuffer, &tile.width, &tile.height);
        const ViewParamsStruct_TYP& p = params->view->m_params;
        tile.left = p.windowLeft;
        tile.right = p.windowRight;
        tile.top = p.windowTop;
        tile.bottom = p.windowBottom;
        tiles.push_back(tile);
        // Tile 1 gives 0x00010040, which reads back as 0xFF010040 from the bitmap once the alpha
        // is opaque. The number has to fit in the red byte, so up to 255 tiles can be told apart.
        const uint32_t colour = alpha | uint32_t(tiles.size()) << 16 | 0x40;
        // Bytes per row. With padding, rows lie further apart than their pixels need, and the
        // extra bytes stay zero.
        const int pitch = int(tile.width) * 4 + padding;
        std::vector<uint8_t> pixels(size_t(pitch) * tile.height);
        for (UINT y = 0; y < tile.height; ++y) {
            for (UINT x = 0; x < tile.width; ++x)
                std::memcpy(&pixels[y * pitch + x * 4], &colour, 4);
        }
        ReadBackInfo info = {};
        info.partCount = 1;
        info.backBufferRect = {0, 0, LONG(tile.width), LONG(tile.height)};
        info.format = format;
        info.pitch = pitch;
        // Points into a local vector, so the hook has to take the pixels before it returns.
        info.bits = pixels.data();
        EXPECT_FALSE(params->readBackHook(params->readBackUser, &info));
        return true;
    }

    std::vector<Tile> tiles;
    // Set by a test before rendering, to vary what the hook receives: the pixel format, the value
    // of the top byte and the spare bytes per row.
    uint32_t format = D3DFMT_X8R8G8B8;
    uint32_t alpha = 0;
    int padding = 0;
};

// Globals, because the progress callback is a plain function without a user pointer. SetUp resets
// both, so no test sees another's values.
std::vector<float> g_progress;
bool g_answer = true;

// A false answer asks the drawer to cancel.
bool RecordProgress(float progress)
{
    g_progress.push_back(progress);
    return g_answer;
}

// Gives each test a started engine, a square 4 x 4 view window and render parameters that use that
// view.
class SceneDrawerTest : public rendertest::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        const D3DVECTOR eye = {0, -10, 0}, at = {0, 0, 0}, up = {0, 0, 1};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4, 4, 1, 100, &m_view));
        RenderParamsStruct_TYP::Init(&m_params);
        // The record borrows the view; the fixture's own reference is in m_view.
        m_params.view = m_view;
        g_progress.clear();
        g_answer = true;
    }
    void TearDown() override
    {
        // The view goes back before the base fixture shuts down what it was created on.
        ReleaseView(&m_view);
        RenderFixture::TearDown();
    }

    static uint32_t Pixel(Gdiplus::Bitmap& bitmap, int x, int y)
    {
        Gdiplus::Color colour;
        bitmap.GetPixel(x, y, &colour);
        return colour.GetValue();
    }

    View_* m_view = nullptr;
    RenderParamsStruct_TYP m_params;
    RecordingUser m_user;
};

TEST_F(SceneDrawerTest, DrawAsksTheUserInOrder)
{
    // The pointers are made-up values that are not followed here; only the count and the clearing
    // of the caller's variables matter.
    CTVSceneDrawerUser fixed(2, reinterpret_cast<Object_**>(8), 1, reinterpret_cast<Light_**>(16));
    uint32_t count = 0;
    Light_** lights = nullptr;
    fixed.GetLights(&m_params, &count, &lights);
    EXPECT_EQ(1u, count);
    fixed.ReleaseLights(&count, &lights);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, lights);

    const int32_t before = m_view->m_refCount;
    {
        Gdiplus::Bitmap bitmap(20, 10, PixelFormat32bppARGB);
        TileRecorder drawer(&m_user, m_params, &bitmap, nullptr);
        EXPECT_EQ(before + 1, m_view->m_refCount);  // the drawer holds the record's view
        EXPECT_TRUE(drawer.Draw());
        // Objects are fetched before lights and given back after them. The first B is from Draw,
        // the second from the recorder's Render.
        EXPECT_EQ("OLBBlo", m_user.calls);  // the recorder's render begins once more
    }
    EXPECT_EQ(before, m_view->m_refCount);
}

// 640 x 480 fits into the primary back buffer, so a single render covers the bitmap to its last
// pixel.
TEST_F(SceneDrawerTest, SmallPicturesRenderInOnePiece)
{
    Gdiplus::Bitmap bitmap(640, 480, PixelFormat32bppARGB);
    TileRecorder drawer(&m_user, m_params, &bitmap, RecordProgress);
    ASSERT_TRUE(drawer.RenderToBitmap(nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, drawer.tiles.size());
    EXPECT_EQ(640u, drawer.tiles[0].width);
    EXPECT_EQ(480u, drawer.tiles[0].height);
    // The window grew to the picture's aspect.
    EXPECT_FLOAT_EQ(4.0f / 3.0f, (drawer.tiles[0].right - drawer.tiles[0].left) / (drawer.tiles[0].top - drawer.tiles[0].bottom));
    EXPECT_EQ(0xFF010040u, Pixel(bitmap, 639, 479));
    // One call before the render with 0.05 and one at the end with 1.
    ASSERT_EQ(2u, g_progress.size());
    EXPECT_FLOAT_EQ(0.05f, g_progress[0]);
    EXPECT_FLOAT_EQ(1.0f, g_progress[1]);
    EXPECT_FALSE(drawer.IsCancelled());
}

TEST_F(SceneDrawerTest, LargePicturesRenderInTiles)
{
    // The memory device's primary back buffer is 1024 x 768.
    Gdiplus::Bitmap bitmap(3000, 2000, PixelFormat32bppRGB);
    // 3000 = 1024 + 1024 + 952 and 2000 = 768 + 768 + 464 give three columns and three rows. Tile
    // 2 is the end of the top row and tile 8 the bottom right corner.
    TileRecorder drawer(&m_user, m_params, &bitmap, RecordProgress);
    ASSERT_TRUE(drawer.RenderToBitmap(nullptr, nullptr, nullptr));
    ASSERT_EQ(9u, drawer.tiles.size());
    EXPECT_EQ(952u, drawer.tiles[2].width);
    EXPECT_EQ(768u, drawer.tiles[2].height);
    EXPECT_EQ(464u, drawer.tiles[8].height);
    // The tiles' windows share their edges and together make the whole window, top row first.
    EXPECT_FLOAT_EQ(drawer.tiles[0].right, drawer.tiles[1].left);
    EXPECT_FLOAT_EQ(drawer.tiles[0].bottom, drawer.tiles[3].top);
    // The joined window has the bitmap's aspect, 3000 / 2000 = 1.5.
    EXPECT_NEAR(1.5f, (drawer.tiles[2].right - drawer.tiles[0].left) / (drawer.tiles[0].top - drawer.tiles[8].bottom),
                1e-5f);
    // Each tile's picture at its place.
    EXPECT_EQ(0xFF010040u, Pixel(bitmap, 0, 0));
    // The red byte is the tile's index plus one: the top right corner comes from the third tile,
    // and (1024, 768) is the first pixel of the middle one, the fifth.
    EXPECT_EQ(0xFF030040u, Pixel(bitmap, 2999, 767));
    EXPECT_EQ(0xFF050040u, Pixel(bitmap, 1024, 768));
    EXPECT_EQ(0xFF090040u, Pixel(bitmap, 2999, 1999));
    // One call at the start, one for each of the nine tiles and one at the end. The tiles share
    // 0.9 of the range, so the ninth reports 0.95.
    ASSERT_EQ(11u, g_progress.size());
    EXPECT_NEAR(0.05f + 0.9f, g_progress[9], 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, g_progress[10]);
}

TEST_F(SceneDrawerTest, SubRectangleRestrictsTheTiles)
{
    Gdiplus::Bitmap bitmap(3000, 2000, PixelFormat32bppRGB);
    TileRecorder drawer(&m_user, m_params, &bitmap, nullptr);
    drawer.padding = 4096;  // a wide pitch is read in place
    // Cut to whole pixels this is 100 to 110 by 50 to 60. Four more pixels on each side make 96 to
    // 114 and 46 to 64.
    const Gdiplus::RectF sub(100.7f, 50.2f, 10, 10);
    ASSERT_TRUE(drawer.RenderToBitmap(nullptr, nullptr, &sub));
    ASSERT_EQ(1u, drawer.tiles.size());
    EXPECT_EQ(18u, drawer.tiles[0].width);  // 96 to 114
    EXPECT_EQ(18u, drawer.tiles[0].height);  // 46 to 64
    EXPECT_EQ(0xFF010040u, Pixel(bitmap, 96, 46));
    EXPECT_EQ(0xFF010040u, Pixel(bitmap, 113, 63));
    // The pixels just outside the rectangle keep the bitmap's black, so nothing is drawn beyond
    // the 18 x 18 area.
    EXPECT_EQ(0xFF000000u, Pixel(bitmap, 95, 46));
    EXPECT_EQ(0xFF000000u, Pixel(bitmap, 114, 63));
}

// The refusal is given at the first progress call, before the render. The picture is still
// rendered once, but the final progress call is left out and the result is false.
TEST_F(SceneDrawerTest, CancelStillRendersOnceAndFails)
{
    g_answer = false;
    {
        Gdiplus::Bitmap bitmap(64, 64, PixelFormat32bppARGB);
        TileRecorder drawer(&m_user, m_params, &bitmap, RecordProgress);
        EXPECT_FALSE(drawer.RenderToBitmap(nullptr, nullptr, nullptr));
        EXPECT_TRUE(drawer.IsCancelled());
        EXPECT_EQ(1u, drawer.tiles.size());
        EXPECT_EQ(1u, g_progress.size());
    }
    // Two tiles wide at 1024 pixels each, so a run that was not cancelled would record two.
    Gdiplus::Bitmap large(2048, 100, PixelFormat32bppARGB);
    TileRecorder tiled(&m_user, m_params, &large, RecordProgress);
    EXPECT_FALSE(tiled.RenderToBitmap(nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, tiled.tiles.size());  // one tile, then the loops end

    // Nothing to draw into: nothing is rendered.
    TileRecorder nowhere(&m_user, m_params, nullptr, nullptr);
    EXPECT_FALSE(nowhere.RenderToBitmap(nullptr, nullptr, nullptr));
    EXPECT_TRUE(nowhere.tiles.empty());
}

TEST_F(SceneDrawerTest, CallersGraphicsAndAlphaFreePictures)
{
    // No bitmap of the drawer's own: the caller's graphics over the rectangle's size (height
    // may be negative).
    Gdiplus::Bitmap bitmap(50, 40, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&bitmap);
    TileRecorder drawer(&m_user, m_params, nullptr, nullptr);
    // Blending with this zero alpha would leave the target empty; the pixel check below expects
    // the colour at full opacity.
    drawer.format = D3DFMT_A8R8G8B8;  // the alpha byte (0 here) is not the picture's
    // The size is cut to whole pixels and the sign of the height dropped: 30.9 x -20.5 renders as
    // 30 x 20.
    const Gdiplus::RectF rectangle(0, 0, 30.9f, -20.5f);
    ASSERT_TRUE(drawer.RenderToBitmap(&graphics, &rectangle, nullptr));
    ASSERT_EQ(1u, drawer.tiles.size());
    EXPECT_EQ(30u, drawer.tiles[0].width);
    EXPECT_EQ(20u, drawer.tiles[0].height);
    EXPECT_EQ(0xFF010040u, Pixel(bitmap, 29, 19));
    // The first pixel beyond the rectangle's corner is still transparent, as in a new bitmap.
    EXPECT_EQ(0u, Pixel(bitmap, 30, 20));
}

// A factor of 2 renders the 100 x 100 picture at 208 x 208, twice the size plus 8 pixels, still as
// one tile. After scaling down, the corner and the right edge show the pure tile colour, with no
// background mixed in.
TEST_F(SceneDrawerTest, SupersamplingRendersLargerAndScalesDown)
{
    Gdiplus::Bitmap bitmap(100, 100, PixelFormat32bppARGB);
    TileRecorder drawer(&m_user, m_params, &bitmap, nullptr);
    ASSERT_TRUE(drawer.BeginSupersampling(2));
    ASSERT_TRUE(drawer.RenderToBitmap(nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, drawer.tiles.size());
    EXPECT_EQ(208u, drawer.tiles[0].width);
    EXPECT_EQ(208u, drawer.tiles[0].height);
    EXPECT_EQ(0xFF010040u, Pixel(bitmap, 0, 0));
    EXPECT_EQ(0xFF010040u, Pixel(bitmap, 99, 50));

    TileRecorder bare(&m_user, m_params, nullptr, nullptr);
    // Supersampling needs a bitmap of the drawer's own, so without one it is refused.
    EXPECT_FALSE(bare.BeginSupersampling(2));
}

}  // namespace
