// The viewer in a window of the headless window system on the real device, for the tests that look at
// its pictures: a fixture that makes the viewer as a child of a parent that paints its background,
// reads back what the window shows and what a snapshot saved, and tells where points of the world
// appear in the window.
#pragma once

#include "engine/core/AllGlobals_.h"
#include "engine/core/View_.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/WinApp.h"
#include "player/app/ProducerIds.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace viewertest {

constexpr int kWidth = 240;
constexpr int kHeight = 180;

inline void Pump()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

// A parent that paints its background (plain red) for a child as framework containers do.
class PaintingParent : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        static const UINT isContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);
        static const UINT drawBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
        if (message == isContainer)
            return 42;
        if (message == drawBackground) {
            if (wParam)
                reinterpret_cast<Gdiplus::Graphics*>(wParam)->Clear(Gdiplus::Color(255, 255, 0, 0));
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The viewer as the player hosts it: the scene's objects less those the host leaves out (as its floor
// and roof switches do), and the clip plane of the host's render parameters.
class SampleHost : public tolm3DViewerImpl {
public:
    const std::vector<Object_*>& GetVisibleObjects() override
    {
        m_shown = tolm3DViewerImpl::GetVisibleObjects();
        m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(),
                                     [this](Object_* object) {
                                         return std::find(left.begin(), left.end(), object) != left.end();
                                     }),
                      m_shown.end());
        return m_shown;
    }
    void CustomizeFrame(RenderParamsStruct_TYP* params) override
    {
        if (clipped)
            params->clipPlane0 = clipPlane;
    }
    void Draw(CDC* dc) override
    {
        ++draws;
        tolm3DViewerImpl::Draw(dc);
    }

    std::vector<Object_*> left;
    int draws = 0;  // frames tried
    bool clipped = false;
    float clipPlane[4] = {};

private:
    std::vector<Object_*> m_shown;
};


class ViewerWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = korvelin::headless::Install(1600, 1000);
        korvelin::backend::InstallD3DWindowSystem();
        ASSERT_TRUE(parent.CreateEx(0, AfxWndClassName(), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                    nullptr));
        viewer = new SampleHost();
        ASSERT_TRUE(viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 10, 20 + kWidth, 10 + kHeight),
                                   &parent, 1));
        ASSERT_NE(nullptr, g_pAllGlobals) << "no engine";
        Pump();
    }

    void TearDown() override
    {
        viewer->DestroyWindow();
        delete viewer;
        parent.DestroyWindow();
        Pump();
        while (g_pAllGlobals)
            TVStop();
        std::remove(snapshotFile.c_str());
    }

    // The viewer's pixels as 0x00RRGGBB, row by row, after a whole frame.
    std::vector<uint32_t> Picture()
    {
        viewer->Invalidate(FALSE);
        viewer->UpdateWindow();
        return Shown();
    }

    // What the window shows now.
    std::vector<uint32_t> Shown()
    {
        HBITMAP shot = korvelin::headless::Screenshot(viewer->GetSafeHwnd());
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(korvelin::gdi::ReadBitmapPixels(shot, width, height, pixels));
        ::DeleteObject(shot);
        EXPECT_EQ(this->width, width);
        EXPECT_EQ(this->height, height);
        for (uint32_t& pixel : pixels)
            pixel &= 0xFFFFFF;
        return pixels;
    }

    // A picture the viewer saved: its size and pixels as 0xAARRGGBB, row by row.
    struct SavedPicture {
        UINT width = 0;
        UINT height = 0;
        std::vector<uint32_t> argb;
        uint32_t At(UINT x, UINT y) const { return argb.at(size_t(y) * width + x); }
    };

    // Reads the picture a snapshot wrote to `snapshotFile` and removes the file (nothing where
    // none was written or it cannot be read).
    SavedPicture ReadSnapshot()
    {
        SavedPicture picture;
        {
            const std::wstring wide(snapshotFile.begin(), snapshotFile.end());
            Gdiplus::Bitmap image(wide.c_str());
            EXPECT_EQ(Gdiplus::Ok, image.GetLastStatus()) << "no picture in " << snapshotFile;
            if (image.GetLastStatus() == Gdiplus::Ok) {
                picture.width = image.GetWidth();
                picture.height = image.GetHeight();
                for (UINT y = 0; y < picture.height; ++y)
                    for (UINT x = 0; x < picture.width; ++x) {
                        Gdiplus::Color colour;
                        image.GetPixel(INT(x), INT(y), &colour);
                        picture.argb.push_back(colour.GetValue());
                    }
            }
        }
        std::remove(snapshotFile.c_str());
        return picture;
    }

    // Loads the main sample, whose producer the player accepts.
    bool LoadSample()
    {
        const GUID* const producers[] = {&kDesignProducer, nullptr};
        viewer->AddAcceptedIds(producers);
        return viewer->LoadFile(KORVELIN_SAMPLES_DIR "/Musterhaus.qrb", nullptr);
    }

    uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const { return pixels[size_t(y) * width + x]; }

    // Gives the viewer another size (its parent grows along).
    void Resize(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        parent.SetWindowPos(nullptr, 0, 0, width + 40, height + 20, SWP_NOZORDER | SWP_NOMOVE);
        viewer->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
        Pump();
    }

    // The view's matrix from the world to its clip space, as the last frame drew.
    D3DXMATRIX ViewProjection()
    {
        View_* view = nullptr;
        EXPECT_TRUE(viewer->GetView(&view));
        D3DXMATRIX viewProjection;
        ViewGetViewProjection(view, &viewProjection);
        ReleaseView(&view);
        return viewProjection;
    }

    // Where a world point appears in the viewer's window, in pixels (pixel (x, y) covers x to x + 1).
    D3DXVECTOR2 Projected(const D3DXVECTOR3& world, const D3DXMATRIX& viewProjection)
    {
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &world, &viewProjection);
        return {(ndc.x + 1) / 2 * float(width), (ndc.y + 1) / 2 * float(height)};
    }
    D3DXVECTOR2 Projected(const D3DXVECTOR3& world) { return Projected(world, ViewProjection()); }

    // Marks with `mark` the pixels not yet marked whose centres lie a pixel or more within the outline
    // of a convex body of the world (the convex hull of its corners as the view shows them); a body
    // that reaches behind the eye's near plane is left out.
    void MarkWithin(const D3DXMATRIX& viewProjection, const std::vector<D3DXVECTOR3>& corners, uint16_t mark,
                    std::vector<uint16_t>& marks)
    {
        std::vector<D3DXVECTOR2> points;
        for (const D3DXVECTOR3& corner : corners) {
            D3DXVECTOR4 clip;
            D3DXVec3Transform(&clip, &corner, &viewProjection);
            if (!(clip.w > 0.0f && clip.z >= 0.0f))
                return;
            points.push_back(Projected(corner, viewProjection));
        }
        std::sort(points.begin(), points.end(),
                  [](const D3DXVECTOR2& a, const D3DXVECTOR2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        // Twice the area of the triangle o, a, b: positive where b lies left of the line from o to a.
        auto cross = [](const D3DXVECTOR2& o, const D3DXVECTOR2& a, const D3DXVECTOR2& b) {
            return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
        };
        std::vector<D3DXVECTOR2> hull;  // counter-clockwise, lower chain then upper
        for (int chain = 0; chain < 2; ++chain) {
            const size_t start = hull.size();
            for (const D3DXVECTOR2& p : points) {
                while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
                    hull.pop_back();
                hull.push_back(p);
            }
            hull.pop_back();
            std::reverse(points.begin(), points.end());
        }
        if (hull.size() < 3)
            return;
        float left = float(width), right = 0, top = float(height), bottom = 0;
        for (const D3DXVECTOR2& p : hull) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        const int x0 = std::max(0, int(std::floor(left))), x1 = std::min(width, int(std::ceil(right)));
        const int y0 = std::max(0, int(std::floor(top))), y1 = std::min(height, int(std::ceil(bottom)));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                uint16_t& marked = marks[size_t(y) * size_t(width) + size_t(x)];
                if (marked)
                    continue;
                const D3DXVECTOR2 centre(float(x) + 0.5f, float(y) + 0.5f);
                bool inside = true;
                for (size_t i = 0; i < hull.size() && inside; ++i) {
                    const D3DXVECTOR2 edge = hull[(i + 1) % hull.size()] - hull[i];
                    inside = cross(hull[i], hull[(i + 1) % hull.size()], centre) >= D3DXVec2Length(&edge);
                }
                if (inside)
                    marked = mark;
            }
        }
    }
    POINT Project(const D3DXVECTOR3& world)
    {
        const D3DXVECTOR2 p = Projected(world);
        return {LONG(std::lround(p.x)), LONG(std::lround(p.y))};
    }

    // The indices of the window's pixels inside a convex quadrilateral of the world, as the present
    // view shows it.
    std::vector<size_t> RegionOf(const D3DXVECTOR3 (&corners)[4])
    {
        POINT p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = Project(corners[i]);
        std::vector<size_t> region;
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) {
                int positive = 0, negative = 0;
                for (int i = 0; i < 4; ++i) {
                    const POINT& a = p[i];
                    const POINT& b = p[(i + 1) % 4];
                    const LONG cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                    positive += cross > 0;
                    negative += cross < 0;
                }
                if (positive == 0 || negative == 0)
                    region.push_back(size_t(y) * width + size_t(x));
            }
        }
        return region;
    }

    // How many pixels of the region two pictures show clearly differently.
    static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                            const std::vector<size_t>& region)
    {
        size_t differing = 0;
        for (size_t i : region) {
            int difference = 0;
            for (int shift : {0, 8, 16})
                difference += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
            differing += difference > 30;
        }
        return differing;
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
    // Where the tests' snapshots are written (none is left behind).
    const std::string snapshotFile =
        (std::filesystem::temp_directory_path() / ("viewer_snapshot_" + std::to_string(::getpid()) + ".png")).string();
    PaintingParent parent;
    SampleHost* viewer = nullptr;
    int width = kWidth, height = kHeight;  // of the viewer's window
};

}  // namespace viewertest
