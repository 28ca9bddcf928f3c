/*
 * Renders a scene off screen and collects the picture through GDI+. RenderToBitmap settles the
 * size, then draws in one piece or in tiles no larger than the primary back buffer. The render
 * record's hook leads to DrawReadBack, which draws the pixels at m_tileX, m_tileY, so both must be
 * set before Draw. BeginSupersampling has to come before RenderToBitmap: it puts a larger bitmap
 * in between, which is scaled onto the target at the end. Failing and cancelling share
 * m_cancelled, which is not reset, so after either one RenderToBitmap keeps answering false.
 */
#include "engine/core/client/CTVSceneToBitmap.h"

#include "engine/core/BackBuffer_.h"
#include "engine/core/client/CBackBWnd.h"
#include "engine/core/client/ImageUtilities.h"
#include "gdiplus/Gdiplus.h"
#include "win32/user/Cursors.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace tolmvis {

namespace {

// The drawers' tiles overlap what a sub-rectangle touches by this many pixels.
constexpr int kTileMargin = 4;
// A supersampled picture has a border of this many pixels on every side, cropped at the end.
constexpr int kBorder = 2;

// The back buffer's alpha is not the picture's.
Gdiplus::PixelFormat WithoutAlpha(Gdiplus::PixelFormat format)
{
    // Each replacement has the same pixel size and colour layout as the format it stands in for,
    // so the locked rows can be read as they are, without conversion.
    if (format == PixelFormat16bppARGB1555)
        return PixelFormat16bppRGB555;
    if (format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB)
        return PixelFormat32bppRGB;
    return format;
}

// The caller owns the result. The plain modes suffice for pictures drawn pixel for pixel;
// BeginSupersampling raises them on the target, where real scaling takes place.
Gdiplus::Graphics* GraphicsOn(Gdiplus::Image* image)
{
    auto* graphics = new Gdiplus::Graphics(image);
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics->SetInterpolationMode(Gdiplus::InterpolationModeLowQuality);
    return graphics;
}

// Puts the previous cursor back on every way out of the scope, early returns included.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

}  // namespace

// With a target, m_targetGraphics is created here and deleted by the destructor; without one it
// stays null until RenderToBitmap lends it the caller's graphics. The step of 0.9 is the share of
// the progress that the tiles divide among themselves.
CTVSceneToBitmap::CTVSceneToBitmap(ITVSceneDrawerUser* user, const RenderParamsStruct_TYP& params,
                                   Gdiplus::Bitmap* target, SceneProgressCallback progress)
    : CTVSceneDrawer(user, params),
      m_targetGraphics(target ? GraphicsOn(target) : nullptr),
      m_supersamplingGraphics(nullptr),
      m_supersamplingBitmap(nullptr),
      m_target(target),
      m_tileX(0),
      m_tileY(0),
      m_progressCallback(progress),
      m_progress(0.0f),
      m_progressStep(0.9f),
      m_cancelled(0)
{
}

CTVSceneToBitmap::~CTVSceneToBitmap()
{
    delete m_targetGraphics;
    // The graphics goes before the bitmap it draws on.
    delete m_supersamplingGraphics;
    delete m_supersamplingBitmap;
}

bool CTVSceneToBitmap::Report()
{
    // Without a callback the answer is true, so rendering goes on.
    if (m_progressCallback && !m_progressCallback(m_progress)) {
        m_cancelled = 1;
        return false;
    }
    return true;
}

bool CTVSceneToBitmap::RenderToBitmap(Gdiplus::Graphics* graphics, const Gdiplus::RectF* rectangle,
                                      const Gdiplus::RectF* subRectangle)
{
    m_progress += 0.05f;
    m_shortOfMemory = false;
    Report();  // a cancel still renders once
    WaitCursor wait;
    UINT maxWidth = 0, maxHeight = 0;
    GetPrimaryBackBufferSize(&maxWidth, &maxHeight);

    int width = 0, height = 0;
    bool borrowed = false;
    // The supersampling bitmap comes first because it, not the target, receives the rendered
    // pictures.
    if (m_supersamplingBitmap) {
        width = int(m_supersamplingBitmap->GetWidth());
        height = int(m_supersamplingBitmap->GetHeight());
    } else if (m_target) {
        width = int(m_target->GetWidth());
        height = int(m_target->GetHeight());
    } else if (graphics && rectangle) {
        // Fractions are cut off and a negative height counts by its magnitude: 99.7 by -200
        // renders 99 by 200 pixels. The rectangle's position is not used.
        width = int(rectangle->Width);
        height = int(std::fabs(rectangle->Height));
        // Borrowed for this call only. Each way out from here has to set it back to null, or the
        // destructor would delete the caller's graphics.
        m_targetGraphics = graphics;
        borrowed = true;
    } else {
        return false;
    }
    // Later steps divide by the height and by the maximum sizes, so zeros must stop here.
    if (width <= 0 || height <= 0 || maxWidth == 0 || maxHeight == 0) {
        if (borrowed)
            m_targetGraphics = nullptr;
        return false;
    }

    // One side too large is enough for tiling; a picture exactly as large as the back buffer is
    // still drawn in one piece. Only the tiled way looks at the sub-rectangle.
    if (UINT(width) > maxWidth || UINT(height) > maxHeight)
        RenderTiled(width, height, int(maxWidth), int(maxHeight), subRectangle);
    else
        RenderSingle(width, height);

    if (!m_cancelled) {
        // Brings the progress to 1 however far the steps got. A false answer to this last report
        // still cancels, and the call then returns false.
        m_progress += 1.0f - m_progress;
        Report();
    }
    if (borrowed)
        m_targetGraphics = nullptr;

    if (m_supersamplingBitmap) {
        if (m_cancelled)
            return false;
        // Drawn 2 pixels up and left of the origin, the border falls outside the target and is
        // clipped. A 100 by 80 target at factor 3 has a 312 by 252 bitmap, drawn over 104 by 84
        // pixels, so each 3 by 3 block shrinks to one pixel and edge pixels still have rendered
        // neighbours to blend with.
        if (m_targetGraphics && m_target) {
            const Gdiplus::Status drawn =
                m_targetGraphics->DrawImage(m_supersamplingBitmap, float(-kBorder), float(-kBorder),
                                            float(m_target->GetWidth() + 2 * kBorder),
                                            float(m_target->GetHeight() + 2 * kBorder));
            if (drawn != Gdiplus::Ok) {
                m_cancelled = 1;
                m_shortOfMemory = m_shortOfMemory || drawn == Gdiplus::OutOfMemory;
            }
        }
    }
    return !m_cancelled;
}

void CTVSceneToBitmap::RenderSingle(int width, int height)
{
    // A single picture lands at the bitmap's origin.
    m_tileX = m_tileY = 0;
    CBackBWnd window(width, height);
    tvhViewWrapper view;
    HRESULT viewMade = E_FAIL;
    ViewParamsStruct_TYP record;
    // The fitting below works on a view built from m_view's parameters, not on m_view. If they
    // cannot be read, viewMade stays E_FAIL and is not taken for a shortage of memory.
    if (m_view.GetParams(&record))
        view = tvhViewWrapper(record, &viewMade);
    if (!view.IsValid() || !window.m_backBuffer.IsValid()) {
        // A view or a window's back buffer that memory ran short for is said as such.
        m_cancelled = 1;
        m_shortOfMemory = viewMade == E_OUTOFMEMORY || window.m_made == E_OUTOFMEMORY;
        return;
    }
    view.FitToBackBuffer(window.m_backBuffer.Get(), 2);
    m_params.backBuffer = window.m_backBuffer.Get();
    m_params.view = view.Get();
    // The hook casts the number back to CTVSceneDrawer*, so it must be made from exactly that base
    // pointer.
    m_params.readBackUser = reinterpret_cast<uintptr_t>(static_cast<CTVSceneDrawer*>(this));
    m_params.readBackHook = &CTVSceneDrawer::ReadBackToBitmap;
    if (!Draw())
        m_cancelled = 1;
    // The window and the view go with this call.
    m_params.backBuffer = nullptr;
    m_params.view = m_view.Get();
}

void CTVSceneToBitmap::RenderTiled(int width, int height, int maxWidth, int maxHeight,
                                   const Gdiplus::RectF* subRectangle)
{
    tvhViewWrapper view;
    HRESULT viewMade = E_FAIL;
    ViewParamsStruct_TYP record;
    if (m_view.GetParams(&record))
        view = tvhViewWrapper(record, &viewMade);
    if (!view.IsValid()) {
        m_cancelled = 1;
        m_shortOfMemory = viewMade == E_OUTOFMEMORY;
        return;
    }
    // Fitted to the whole picture's aspect before cutting, so that the tiles are slices of one
    // common window.
    view.FitWindowAspect(float(width) / float(height), true);
    ViewParamsStruct_TYP whole;
    view.GetParams(&whole);

    int x0 = 0, x1 = width, y0 = 0, y1 = height;
    if (subRectangle) {
        // Widened by the margin and clamped to the picture: X 10 and Width 50 give columns 6 to
        // 64, while X 2 starts at 0. Tiles are counted from this corner, not from the picture's
        // origin.
        x0 = std::max(int(subRectangle->X) - kTileMargin, 0);
        x1 = std::min(int(subRectangle->X + subRectangle->Width) + kTileMargin, width);
        y0 = std::max(int(subRectangle->Y) - kTileMargin, 0);
        y1 = std::min(int(subRectangle->Y + subRectangle->Height) + kTileMargin, height);
    }
    // Rounds up: 2500 pixels with a maximum of 1024 give (2500 + 1023) / 1024 = 3 columns, of
    // 1024, 1024 and 452 pixels. A sub-rectangle well outside the picture gives no tiles; the step
    // is then left undivided and the loops do not run.
    const int rows = (y1 - y0 + maxHeight - 1) / maxHeight;
    const int columns = (x1 - x0 + maxWidth - 1) / maxWidth;
    if (rows > 0 && columns > 0)
        m_progressStep /= float(rows * columns);

    CBackBWnd window(maxWidth, maxHeight);
    m_params.view = view.Get();
    m_params.readBackUser = reinterpret_cast<uintptr_t>(static_cast<CTVSceneDrawer*>(this));
    m_params.readBackHook = &CTVSceneDrawer::ReadBackToBitmap;
    const float left = whole.windowLeft, right = whole.windowRight;
    const float top = whole.windowTop, bottom = whole.windowBottom;
    bool stop = false;
    for (m_tileY = y0; m_tileY < y1 && !stop; m_tileY += maxHeight) {
        const int tileHeight = std::min(maxHeight, y1 - m_tileY);
        for (m_tileX = x0; m_tileX < x1 && !stop; m_tileX += maxWidth) {
            const int tileWidth = std::min(maxWidth, x1 - m_tileX);
            window.Resize(tileWidth, tileHeight);
            if (!window.m_backBuffer.IsValid()) {
                m_cancelled = 1;
                m_shortOfMemory = window.m_made == E_OUTOFMEMORY;
                stop = true;
                break;
            }
            m_params.backBuffer = window.m_backBuffer.Get();
            ViewParamsStruct_TYP tile = whole;
            // Maps the tile's pixel columns linearly onto the view window. With a window from -2
            // to 2 and a width of 2000, a tile at 1000 that is 500 wide covers 0 to 1.
            tile.windowLeft = left + (right - left) * float(m_tileX) / float(width);
            tile.windowRight = left + (right - left) * float(m_tileX + tileWidth) / float(width);
            // Pixel rows count downwards but the window is measured from its bottom, so the rows
            // below the tile are what counts. At height 2000 the first tile of 1024 rows covers
            // the fractions 976/2000 to 1.
            tile.windowBottom = bottom + (top - bottom) * float(height - m_tileY - tileHeight) / float(height);
            tile.windowTop = bottom + (top - bottom) * float(height - m_tileY) / float(height);
            // The copy still holds the whole picture's second rectangle; it has to follow the tile
            // as well.
            tile.secondLeft = tile.windowLeft;
            tile.secondRight = tile.windowRight;
            tile.secondBottom = tile.windowBottom;
            tile.secondTop = tile.windowTop;
            view.SetParams(tile);
            if (!Draw()) {
                m_cancelled = 1;
                stop = true;
                break;
            }
            // Draw can succeed although the hook could not store the picture, or although the
            // first progress report was already refused; both show only in this flag.
            if (m_cancelled) {
                stop = true;
                break;
            }
            m_progress += m_progressStep;
            if (!Report()) {
                stop = true;
                break;
            }
        }
    }
    m_params.backBuffer = nullptr;
    m_params.view = m_view.Get();
}

bool CTVSceneToBitmap::BeginSupersampling(int factor)
{
    // Needs the target's own graphics, so a drawer made without a bitmap cannot supersample.
    // Factor 1 is accepted and adds just the border.
    if (!m_target || !m_targetGraphics || factor < 1)
        return false;
    const int width = int(m_target->GetWidth()) + 2 * kBorder;
    const int height = int(m_target->GetHeight()) + 2 * kBorder;
    auto* bitmap = new Gdiplus::Bitmap(width * factor, height * factor, PixelFormat24bppRGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        delete bitmap;
        return false;
    }
    Gdiplus::Graphics* graphics = GraphicsOn(bitmap);
    // The same scaling draw that ends RenderToBitmap, done with the still blank bitmap, so a
    // failure shows before any member has changed. It also paints over what the target held.
    if (m_targetGraphics->DrawImage(bitmap, float(-kBorder), float(-kBorder), float(width), float(height)) !=
        Gdiplus::Ok) {
        delete graphics;
        delete bitmap;
        return false;
    }
    // An earlier supersampling is dropped only once its replacement is complete.
    delete m_supersamplingGraphics;
    delete m_supersamplingBitmap;
    m_supersamplingBitmap = bitmap;
    m_supersamplingGraphics = graphics;
    m_targetGraphics->SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    m_targetGraphics->SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    return true;
}

BOOL CTVSceneDrawer::ReadBackToBitmap(uintptr_t drawer, const ReadBackInfo* info)
{
    if (!drawer || !info)
        return FALSE;
    // The downcast holds because the hook is installed only by RenderSingle and RenderTiled, with
    // their own object as the user value.
    auto* self = static_cast<CTVSceneToBitmap*>(reinterpret_cast<CTVSceneDrawer*>(drawer));
    return self->DrawReadBack(*info);
}

BOOL CTVSceneToBitmap::DrawReadBack(const ReadBackInfo& info)
{
    const RECT& rect = info.backBufferRect;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || !info.bits || info.pitch <= 0)
        return FALSE;
    const Gdiplus::PixelFormat format = WithoutAlpha(Gdiplus::D3DFormatToPixelFormat(static_cast<D3DFORMAT>(info.format)));
    // The bitmap wraps the locked rows in place: it is drawn and gone before the hook returns and
    // the surface is unlocked.
    BYTE* pixels = static_cast<BYTE*>(info.bits);
    // A picture that cannot be wrapped or drawn leaves its tile as it was: the rendering fails
    // instead of handing out a picture without it.
    std::optional<Gdiplus::Bitmap> picture;
    try {
        picture.emplace(width, height, info.pitch, format, pixels);
    } catch (const std::bad_alloc&) {
        // The exception ends here instead of passing through the render pass that called the hook;
        // the flags carry the failure to RenderToBitmap.
        m_cancelled = 1;
        m_shortOfMemory = true;
        return FALSE;
    }
    Gdiplus::Graphics* into = m_supersamplingGraphics ? m_supersamplingGraphics : m_targetGraphics;
    Gdiplus::Status status = picture->GetLastStatus();
    // The explicit size keeps one source pixel to one target pixel; without it GDI+ would scale by
    // the resolutions of the two images.
    if (status == Gdiplus::Ok && into)
        status = into->DrawImage(&*picture, float(m_tileX), float(m_tileY), float(width), float(height));
    if (status != Gdiplus::Ok) {
        m_cancelled = 1;
        m_shortOfMemory = m_shortOfMemory || status == Gdiplus::OutOfMemory;
    }
    // Not presented.
    return FALSE;
}

}  // namespace tolmvis
