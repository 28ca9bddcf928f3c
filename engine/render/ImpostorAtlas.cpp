/*
 * Pictures an object from 40 directions into the cells of one texture, and finds the cell for a
 * given direction. Object_::BuildImpostor turns the object before a fixed view, renders each
 * position into an off-screen shot and copies it into the rectangle that ImpostorCellRect gives.
 * ImpostorCell does the reverse lookup when the impostor is drawn. The build changes the object's
 * own world matrix, so each exit after that point has to restore it.
 */
#include "engine/render/ImpostorAtlas.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Texture_.h"
#include "win32/user/DefWindowProc.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"

#include "d3dx8/SurfaceLoader.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.1415927f;
// Passed to RenderObject and used as the colour key of the copy into the atlas. Both must be the
// same colour, or the shot's background would not become transparent.
constexpr D3DCOLOR kOpaqueBlack = 0xFF000000;
LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A borderless popup that is never shown, so that its client area is the size asked for: the
// destination the off-screen back buffer presents to.
class HiddenRenderWindow {
public:
    HiddenRenderWindow(int width, int height)
    {
        // The window class is registered once, on first use, and the result is kept. If that
        // fails, m_window stays null, which BuildImpostor checks.
        static const ATOM registered = [] {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = HiddenWindowProc;
            windowClass.lpszClassName = "TLImpostorTarget";
            return RegisterClassA(&windowClass);
        }();
        if (registered)
            m_window = CreateWindowExA(0, "TLImpostorTarget", "IMPOSTOR", WS_POPUP, 0, 0, width, height, nullptr,
                                       nullptr, nullptr, nullptr);
    }
    ~HiddenRenderWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    HiddenRenderWindow(const HiddenRenderWindow&) = delete;
    HiddenRenderWindow& operator=(const HiddenRenderWindow&) = delete;
    HWND Get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

UINT Rounded(float value)
{
    // Adding a half before truncating rounds to the nearest integer for values that are not
    // negative: 204.8 gives 205.
    return static_cast<UINT>(value + 0.5f);
}

template <class T>
void ReleaseAndNull(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

RECT ImpostorCellRect(UINT column, UINT row, UINT width, UINT height)
{
    // In a 512 by 256 atlas a cell is 64 by 51.2 texels. Row 4 starts at 204.8, rounded to 205,
    // and is 51 high, so it ends exactly at 256.
    const float cellWidth = float(width) / kImpostorColumns;
    const float cellHeight = float(height) / kImpostorRows;
    const LONG left = LONG(Rounded(float(column) * cellWidth));
    const LONG top = LONG(Rounded(float(row) * cellHeight));
    return RECT{left, top, left + LONG(Rounded(cellWidth)), top + LONG(Rounded(cellHeight))};
}

// The azimuth is rounded to the nearest column, while the elevation is cut down to its band.
// Direction (1, 0, 0) gives 8 x 0.5 + 0.5 = 4.5, column 4, and 5 x 0.5 = 2.5, row 2, the level
// view.
void ImpostorCell(const D3DXVECTOR3& d, int32_t* column, int32_t* row)
{
    *column = int32_t(float(kImpostorColumns) * (std::atan2(d.y, d.x) / kPi * 0.5f + 0.5f) + 0.5f);
    *row = int32_t(float(kImpostorRows) * (std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) / (kPi / 2) * 0.5f + 0.5f));
}

void Object_::BuildImpostor(int32_t mode)
{
    // The old atlas goes first, so a failure further down leaves the object without an impostor,
    // not with an outdated one.
    if (m_impostor)
        m_impostor->Release();
    m_impostor = nullptr;
    m_impostorMode = mode;
    AllGlobals_* engine = GetStartedEngine();
    Device_* primary = engine ? engine->m_devices.m_primary : nullptr;
    IDirect3DDevice8* device = primary ? primary->m_device : nullptr;
    if (!device || !m_model || !IsAllocated())
        return;

    // The object is photographed at the origin, turned instead of the camera.
    const D3DXMATRIX savedWorld = *m_world;
    // Each direct write to the world matrix is followed by WorldChanged, here and in the loop
    // below, so that what depends on the matrix keeps up with it.
    auto restoreWorld = [&] {
        *m_world = savedWorld;
        WorldChanged();
    };
    D3DXMatrixIdentity(m_world);
    WorldChanged();

    HiddenRenderWindow window{int(kImpostorShotSize), int(kImpostorShotSize)};
    BackBuffer_* backBuffer = nullptr;
    if (!window.Get() || FAILED(CreateBackBuffer(window.Get(), &backBuffer, nullptr))) {
        restoreWorld();
        return;
    }
    const float* centre = m_model->m_ownCentre;
    const float radius = m_model->m_radius;
    // The eye stands 10 units from the centre on the -X side, and the view just encloses the
    // bounding sphere: radius 2 gives a 4 by 4 frame with depths from 8 to 12.
    const D3DVECTOR eye = {centre[0] - 10.0f, centre[1], centre[2]};
    const D3DVECTOR lookAt = {centre[0], centre[1], centre[2]};
    const D3DVECTOR up = {0.0f, 0.0f, 1.0f};
    View_* view = nullptr;
    if (FAILED(CreateView(&eye, &lookAt, &up, 1, 2.0f * radius, 2.0f * radius, 10.0f - radius, 10.0f + radius, &view))) {
        ReleaseBackBuffer(&backBuffer);
        restoreWorld();
        return;
    }

    OffscreenTarget offscreen(device);
    IDirect3DTexture8* shot = nullptr;
    IDirect3DSurface8* shotSurface = nullptr;
    // The steps run in order and stop at the first failure, so the branch has to undo whatever was
    // set up so far.
    if (!offscreen.HasSavedTarget() || !offscreen.MakeSharedDepth(kImpostorShotSize, kImpostorShotSize) ||
        !offscreen.MakeTargetTexture(kImpostorShotSize, kImpostorShotSize, offscreen.TargetFormat(), &shot,
                                     &shotSurface)) {
        offscreen.Restore();
        ReleaseView(&view);
        restoreWorld();
        ReleaseBackBuffer(&backBuffer);
        return;
    }
    offscreen.Use(shotSurface);

    IDirect3DTexture8* atlas = nullptr;
    IDirect3DSurface8* atlasSurface = nullptr;
    D3DSURFACE_DESC atlasDesc = {};
    if (SUCCEEDED(device->CreateTexture(kImpostorAtlasWidth, kImpostorAtlasHeight, 1, 0, D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, &atlas)) &&
        SUCCEEDED(atlas->GetSurfaceLevel(0, &atlasSurface)) && SUCCEEDED(atlasSurface->GetDesc(&atlasDesc))) {
        // What no picture covers stays transparent.
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(atlasSurface->LockRect(&locked, nullptr, 0))) {
            // Cleared row by row, because the pitch may be larger than the 4 bytes per texel of a
            // row.
            for (UINT y = 0; y < atlasDesc.Height; ++y)
                std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), 0,
                            size_t(atlasDesc.Width) * 4);
            atlasSurface->UnlockRect();
        }
        // A picture that could not be taken leaves no atlas: the object is then drawn as itself
        // instead of as an empty billboard.
        bool taken = true;
        for (UINT i = 0; i < kImpostorColumns && taken; ++i) {
            for (UINT j = 0; j < kImpostorRows && taken; ++j) {
                D3DXMATRIX turn, tilt;
                // Turning the object by minus the azimuth brings the wanted side round to the eye:
                // column 4 turns by -180 degrees, so the model's +X side faces the eye at -X.
                D3DXMatrixRotationZ(&turn, -float(i) * kPi / 4);
                // Row 0 tilts by +90 degrees and shows the underside, row 2 not at all, and row 4
                // by -90 degrees and shows the top.
                D3DXMatrixRotationY(&tilt, -(float(j) * kPi / 4 - kPi / 2));
                *m_world = turn * tilt;
                WorldChanged();
                taken = SUCCEEDED(RenderObject(backBuffer, view, uint32_t(mode), kOpaqueBlack, this));
                const RECT cell = ImpostorCellRect(i, j, atlasDesc.Width, atlasDesc.Height);
                // The 128 by 128 shot is shrunk to the cell. Point filtering keeps the key colour
                // from mixing with the object's edge texels, which would then no longer match the
                // key.
                if (taken)
                    D3DXLoadSurfaceFromSurface(atlasSurface, nullptr, &cell, shotSurface, nullptr, nullptr,
                                               D3DX_FILTER_POINT, kOpaqueBlack);
            }
        }
        if (!taken) {
            ReleaseAndNull(atlasSurface);
            ReleaseAndNull(atlas);
        }
    } else {
        // The texture may exist although a later step failed; it must go, or it would be taken for
        // a finished atlas below.
        ReleaseAndNull(atlas);
    }

    offscreen.Restore();
    ReleaseAndNull(atlasSurface);
    ReleaseAndNull(shotSurface);
    ReleaseAndNull(shot);

    // On success the atlas is not released here: its reference goes to the Texture_. It is dropped
    // only when that object could not be allocated.
    if (atlas) {
        m_impostor = new (std::nothrow) Texture_(nullptr, device, atlas, nullptr);
        if (!m_impostor)
            atlas->Release();
    }
    ReleaseBackBuffer(&backBuffer);
    ReleaseView(&view);
    restoreWorld();
}
