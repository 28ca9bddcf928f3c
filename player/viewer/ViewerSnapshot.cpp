// Pictures in and out of the viewer: the parent's painted background as the scene's background
// picture, and snapshots of the scene rendered into image files.
#include "engine/core/TextureFunctions.h"
#include "engine/core/client/CTVSceneToBitmap.h"
#include "engine/core/client/CtlImageCodecs.h"
#include "engine/core/client/ImageUtilities.h"
#include "engine/render/BackG_.h"
#include "engine/render/Texture_.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/Gdiplus.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/LastError.h"

#include <new>
#include <optional>
#include <string>

namespace {

const UINT wmIsDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);
const UINT wmIsDialogImpl = ::RegisterWindowMessageA(AFMSG_ISDIALOGIMPL);
const UINT wmDrawChildBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);

constexpr Gdiplus::ARGB kOpaqueBlack = 0xFF000000;
constexpr uint32_t kTextureFormatRGB = 20;  // D3DFMT_R8G8B8
constexpr uint32_t kTextureFilter = 4;      // D3DX_FILTER_LINEAR

}  // namespace

void tolm3DViewerImpl::SetBackgroundFromParent()
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !m_hWnd)
        return;
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    const INT width = window.right - window.left;
    const INT height = window.bottom - window.top;
    if (width <= 0 || height <= 0)
        return;
    scene->backgroundFromParent = 1;

    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    HWND parent = ::GetParent(m_hWnd);
    if (parent) {
        const bool container = ::SendMessageA(parent, wmIsDialogContainer, 0, 0) != 0;
        const bool dialog = !container && (GetStyle() & WS_CHILD) && ::SendMessageA(parent, wmIsDialogImpl, 0, 0) != 0;
        if (container || dialog) {
            // The parent paints its background for our rectangle, shifted to our position.
            Gdiplus::Graphics graphics(&bitmap);
            Gdiplus::ScopedWindowTransform shift(&graphics, m_hWnd, parent);
            ::SendMessageA(parent, wmDrawChildBackground, reinterpret_cast<WPARAM>(&graphics),
                           reinterpret_cast<LPARAM>(&window));
        }
    }

    HBITMAP handle = nullptr;
    if (bitmap.GetHBITMAP(Gdiplus::Color(kOpaqueBlack), &handle) != Gdiplus::Ok || !handle)
        return;
    TextureCreateParamsStruct_TYP params = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                                            kTextureFormatRGB, kTextureFilter, kTextureFilter, kOpaqueBlack};
    Texture_* texture = nullptr;
    CreateTextureFromBitmapHandle(handle, &params, &texture);
    ::DeleteObject(handle);
    if (!texture)
        return;

    BackgroundDescStruct_TYP desc = {};
    desc.type = BACKGROUND_PICTURE;
    desc.topColor = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1.0f};
    desc.textureCount = 1;
    desc.textures = &texture;
    scene->SetBackgroundDesc(&desc);
    scene->useDescription = 1;
    BuildBackground();
    ReleaseTexture(&texture);
    RenderNow();
}

bool tolm3DViewerImpl::RenderToImageFile(ViewerScene* scene, const char* path, int width, int height,
                                         const char* mimeType, short factor, T3DVProgressCallback progress)
{
    if (!scene)
        scene = m_currentScene;
    if (!scene || !path || !mimeType || width <= 0 || height <= 0 || factor < 1)
        return false;
    // What the call needs of memory besides the rendering (the path's wide form, the encoder's
    // lookup) is had first: where it runs short, nothing is rendered or written.
    std::wstring widePath;
    CLSID encoder;
    bool encoderFound = false;
    try {
        widePath = korvelin::AnsiToWide(path);
        Gdiplus::CtlImageEncoders encoders(nullptr, nullptr, TRUE, FALSE);
        encoderFound = encoders.GetClsidByMimeType(mimeType, &encoder);
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Shadows as a drawn frame has them, also when no frame was drawn yet (a hidden window). A
    // computation that memory ran short for switches the shadows off, as any failed one does; the
    // picture it was for is not written without them.
    if (scene == m_currentScene && scene->shadows && m_shadowJob->IsOutdated(this)) {
        m_shadowJob->Run(this);
        if (m_shadowJob->RanShortOfMemory()) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    // The frame is prepared for the scene being rendered.
    ViewerScene* current = m_currentScene;
    m_currentScene = scene;
    bool saved = false;
    bool shortOfMemory = false;
    {
        // At factor 1 the scene is rendered straight into the picture that is saved, premultiplied
        // so that it is drawn on in place (its opaque pixels are the same either way); a larger
        // factor renders a larger picture that is scaled down into it.
        const bool scaled = factor > 1;
        const float f = float(factor);
        Gdiplus::Bitmap picture(INT(float(width) * f), INT(float(height) * f),
                                scaled ? PixelFormat24bppRGB : PixelFormat32bppPARGB);
        shortOfMemory = picture.GetLastStatus() == Gdiplus::OutOfMemory;
        const uint32_t framesShortBefore = m_failedFrames;
        const bool prepared = picture.GetLastStatus() == Gdiplus::Ok && PrepareFrame(&m_renderParams);
        // A frame that could not be prepared for want of memory (its back buffer, view or lights).
        shortOfMemory = shortOfMemory || (!prepared && m_failedFrames != framesShortBefore);
        if (prepared) {
            tolmvis::CTVSceneDrawerUser user(static_cast<uint32_t>(scene->objects.size()), scene->objects.data(),
                                             static_cast<uint32_t>(scene->lights.size()), scene->lights.data());
            std::optional<tolmvis::CTVSceneToBitmap> drawer;
            try {
                drawer.emplace(&user, m_renderParams, &picture, progress);
            } catch (const std::bad_alloc&) {
                shortOfMemory = true;
            }
            // A cancelled or failed rendering writes no file; one that memory ran short for (the
            // frame or its picture) says so.
            const bool rendered = drawer && drawer->RenderToBitmap(nullptr, nullptr, nullptr);
            shortOfMemory = shortOfMemory || (drawer && drawer->RanShortOfMemory());
            if (rendered && encoderFound) {
                Gdiplus::Status status = Gdiplus::Ok;
                if (!scaled) {
                    status = picture.Save(widePath.c_str(), &encoder);
                } else {
                    Gdiplus::Bitmap image(width, height, PixelFormat32bppARGB);
                    status = image.GetLastStatus();
                    if (status == Gdiplus::Ok) {
                        Gdiplus::Graphics graphics(&image);
                        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
                        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
                        status = graphics.DrawImage(&picture, 0, 0, width, height);
                        graphics.Flush();
                    }
                    if (status == Gdiplus::Ok)
                        status = image.Save(widePath.c_str(), &encoder);
                }
                saved = status == Gdiplus::Ok;
                shortOfMemory = status == Gdiplus::OutOfMemory;
            }
        }
        EndFrame(false);
    }
    m_currentScene = current;
    if (shortOfMemory && !saved)
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return saved;
}
