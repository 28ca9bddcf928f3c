/*
 * Manages the reference-counted back buffer of a window behind C functions that first check that
 * the engine has started. CreateBackBuffer records the client area in screen coordinates, and
 * SplitIntoParts turns it into parts for the primary device; a later call rebuilds them from the
 * stored rectangle. The buffer owns its parts and deletes them with itself. It also holds the
 * state for redrawing only part of a frame, which callers set and query here.
 */
#include "engine/core/BackBuffer_.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBufferSplit.h"
#include "engine/core/Device_.h"
#include "engine/core/EngineWindows.h"

#include <memory>
#include <new>

IDirect3DSurface8* g_pSharedDepthSurface = nullptr;

BackBuffer_::BackBuffer_(HWND window) : m_refCount(1), m_window(window), m_clientRect{0, 0, 0, 0} {}

BackBuffer_::~BackBuffer_()
{
    DeleteParts();
}

void BackBuffer_::DeleteParts()
{
    // The vector holds plain pointers, so clearing it alone would leak the parts.
    for (BackBufferPart_* part : m_parts)
        delete part;
    m_parts.clear();
}

void BackBuffer_::AddPart(Device_* device, const RECT& rect, LONG offsetX, LONG offsetY)
{
    // The unique_ptr owns the part until push_back has succeeded; if the vector cannot grow, the
    // part is freed and the exception travels on to SplitIntoParts.
    auto part = std::make_unique<BackBufferPart_>(device, this, rect, offsetX, offsetY);
    m_parts.push_back(part.get());
    part.release();
}

bool BackBuffer_::SplitIntoParts()
{
    DeleteParts();
    // What was presented over the old parts no longer counts: with serial 0,
    // BackBufferGetAnimatedArea answers E_FAIL.
    m_pictureSerial = 0;
    AllGlobals_* engine = g_pAllGlobals;
    // Without an engine there are no devices to split over; this counts as success with an empty
    // part list.
    if (!engine)
        return true;
    try {
        SplitOverDevices(engine);
    } catch (const std::bad_alloc&) {
        // Some parts may have been added before memory ran out, and an incomplete set must not
        // remain.
        DeleteParts();
        return false;
    }
    return true;
}

void BackBuffer_::SplitOverDevices(AllGlobals_* engine)
{
    AllDevices_& devices = engine->m_devices;
    // A window that is not on the screen is an off-screen target: whoever reads it back wants the
    // whole picture, which the monitors' pieces (each drawn at the buffer's top-left corner) would
    // tear apart on a desktop whose monitor at the target's place is not the primary one.
    const bool offScreen = !GetEngineWindows().IsShown(m_window);
    for (Device_* device : devices.m_list.m_devices) {
        if (device != devices.m_primary)
            continue;
        BackBufferPiece whole;
        // An off-screen window larger than the back-buffer rectangle fails WholeOnPrimary and is
        // split like a visible one.
        if (offScreen && WholeOnPrimary(m_clientRect, device->m_backBufferRect, &whole)) {
            AddPart(device, whole.area, whole.offsetX, whole.offsetY);
            continue;
        }
        for (const BackBufferPiece& piece : SplitOverPrimary(m_clientRect, devices.m_desktop, device->m_backBufferRect))
            AddPart(device, piece.area, piece.offsetX, piece.offsetY);
    }
}

HRESULT CreateBackBuffer(HWND window, BackBuffer_** backBuffer, int32_t* status)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!backBuffer)
        return E_INVALIDARG;
    *backBuffer = nullptr;
    // Stands for every path that sets no other result, a failed allocation included.
    int32_t result = BACKBUFFER_FAILED;

    BackBuffer_* created = new (std::nothrow) BackBuffer_(window);
    // Tells E_OUTOFMEMORY from E_FAIL at the end; it turns false when either the object or its
    // parts cannot be allocated.
    bool memory = created != nullptr;
    if (created && GetStartedEngine()) {
        EngineWindows& windows = GetEngineWindows();
        RECT client;
        if (!windows.ClientRect(window, &client)) {
            result = BACKBUFFER_NO_CLIENT;
        } else {
            POINT topLeft = {client.left, client.top};
            POINT bottomRight = {client.right, client.bottom};
            windows.ClientToScreenPoint(window, &topLeft);
            windows.ClientToScreenPoint(window, &bottomRight);
            // Must be set before SplitIntoParts, which divides this rectangle.
            created->m_clientRect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
            memory = created->SplitIntoParts();
            if (memory)
                result = BACKBUFFER_OK;
        }
    }
    // The caller has not seen the object yet, so it is deleted directly whatever its count; after
    // a failed allocation the pointer is null, which delete accepts.
    if (result < 0) {
        delete created;
        created = nullptr;
    }
    *backBuffer = created;
    if (status)
        *status = result;
    // A window without a client rectangle gives status -8 and E_FAIL; a split that runs out of
    // memory gives status -1 and E_OUTOFMEMORY.
    return result == BACKBUFFER_OK ? S_OK : memory ? E_FAIL : E_OUTOFMEMORY;
}

HRESULT BackBufferAddRef(BackBuffer_* backBuffer)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (backBuffer)
        ++backBuffer->m_refCount;
    return S_OK;
}

HRESULT ReleaseBackBuffer(BackBuffer_** backBuffer)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!backBuffer)
        return E_INVALIDARG;
    if (BackBuffer_* b = *backBuffer) {
        // The count starts at 1, so a buffer that was never given an extra reference goes with the
        // first release. The caller's pointer is cleared below even while other references keep
        // the object alive.
        if (--b->m_refCount == 0)
            delete b;
    }
    *backBuffer = nullptr;
    return S_OK;
}

HRESULT BackBufferGetSize(BackBuffer_* backBuffer, UINT* width, UINT* height)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!backBuffer || !width || !height)
        return E_INVALIDARG;
    *width = static_cast<UINT>(backBuffer->m_clientRect.right - backBuffer->m_clientRect.left);
    *height = static_cast<UINT>(backBuffer->m_clientRect.bottom - backBuffer->m_clientRect.top);
    return S_OK;
}

HRESULT BackBufferLimitNextFrame(BackBuffer_* backBuffer, const RECT* dirty)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!backBuffer)
        return E_INVALIDARG;
    // The flag is kept apart from the rectangle so that an empty limit still differs from no
    // limit.
    backBuffer->m_nextFrameLimited = dirty != nullptr;
    backBuffer->m_nextFrameLimit = dirty ? *dirty : RECT{};
    return S_OK;
}

HRESULT BackBufferGetAnimatedArea(BackBuffer_* backBuffer, RECT* area)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!backBuffer || !area)
        return E_INVALIDARG;
    *area = backBuffer->m_animatedArea;
    // The area has already been copied out at this point, so a caller must go by the result and
    // not by the rectangle.
    if (!backBuffer->m_animatedAreaKnown || backBuffer->m_pictureSerial == 0)
        return E_FAIL;
    return area->left < area->right && area->top < area->bottom ? S_OK : S_FALSE;
}

HRESULT GetPrimaryBackBufferSize(UINT* width, UINT* height)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!width || !height)
        return E_INVALIDARG;
    *width = engine->m_devices.m_primaryWidth;
    *height = engine->m_devices.m_primaryHeight;
    return S_OK;
}

HRESULT ReleaseSharedDepthSurface(BYTE force)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!force && engine->m_devices.m_vendorFlag)
        return S_OK;
    if (g_pSharedDepthSurface) {
        g_pSharedDepthSurface->Release();
        // Cleared so that a second call does not release the surface again.
        g_pSharedDepthSurface = nullptr;
    }
    return S_OK;
}
