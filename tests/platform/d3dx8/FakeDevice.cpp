/*
 * Backs the device double with vertex buffers, index buffers, images and mipmapped textures held
 * in ordinary memory. Each creation call checks its arguments first, then builds the object inside
 * AnswerOutOfMemory, so that a failed allocation comes back as an HRESULT instead of an exception.
 * A texture and the surfaces got from it share their Level objects, which makes pixels and lock
 * state common to both. Locks are exclusive: a second lock before the unlock is refused, and so is
 * an unlock without a lock.
 */
#include "FakeDevice.h"

#include "com/ComObject.h"
#include "d3dx8/AnswerOutOfMemory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace testing_d3dx8 {

namespace {

// Reference counted; asked for another interface, it answers IUnknown only.
template <class Interface>
using Counted = korvelin::com::ComObject<Interface>;

// The vector gets its size at creation and is not resized, so a pointer from Lock keeps its
// address for the life of the buffer.
class VertexBuffer final : public Counted<IDirect3DVertexBuffer8> {
public:
    VertexBuffer(FakeDevice* device, UINT length, DWORD usage, D3DPOOL pool, DWORD fvf)
        : device_(device), bytes_(length), usage_(usage), pool_(pool), fvf_(fvf)
    {
    }
    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        // The caller gets a reference of its own and has to release it, or the device's count
        // stays one too high.
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override
    {
        // The subtraction is reached only when offset lies within the buffer, so it cannot wrap as
        // offset + size could. With 100 bytes, offset 60 takes size 40 but not 41. Size 0 sets no
        // end and skips that check.
        if (locked_ || offset > bytes_.size() || (size && size > bytes_.size() - offset))
            return D3DERR_INVALIDCALL;
        locked_ = true;
        *data = bytes_.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked_)
            return D3DERR_INVALIDCALL;
        locked_ = false;
        return D3D_OK;
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override
    {
        *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, static_cast<UINT>(bytes_.size()), fvf_};
        return D3D_OK;
    }

private:
    // Not counted at construction, so a living resource does not raise the device's count; the
    // device has to outlive its use here.
    FakeDevice* device_;
    std::vector<BYTE> bytes_;
    DWORD usage_;
    D3DPOOL pool_;
    DWORD fvf_;
    bool locked_ = false;
};

// Follows the same locking and ownership rules as VertexBuffer. The index format is only reported
// back by GetDesc; offsets and sizes are in bytes, not indices.
class IndexBuffer final : public Counted<IDirect3DIndexBuffer8> {
public:
    IndexBuffer(FakeDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : device_(device), bytes_(length), usage_(usage), format_(format), pool_(pool)
    {
    }
    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override
    {
        // A refused lock leaves both the flag and *data as they were, so an earlier lock stays in
        // force.
        if (locked_ || offset > bytes_.size() || (size && size > bytes_.size() - offset))
            return D3DERR_INVALIDCALL;
        locked_ = true;
        *data = bytes_.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked_)
            return D3DERR_INVALIDCALL;
        locked_ = false;
        return D3D_OK;
    }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override
    {
        *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, static_cast<UINT>(bytes_.size())};
        return D3D_OK;
    }

private:
    FakeDevice* device_;
    std::vector<BYTE> bytes_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    bool locked_ = false;
};

// One level of pixels; shared by a texture and the surfaces it hands out.
struct Level {
    // The pitch is the distance in bytes between row starts and is larger than the row's pixels
    // need.
    UINT width, height, pitch;
    D3DFORMAT format;
    DWORD usage;
    D3DPOOL pool;
    std::vector<BYTE> bytes;
    // Kept here and not in Surface, so that a lock taken through the texture also blocks every
    // surface of this level, and the other way round.
    bool locked = false;
};

// A view of one Level. Its share of the ownership keeps the pixels alive even after the texture
// they came from is released.
class Surface final : public Counted<IDirect3DSurface8> {
public:
    Surface(FakeDevice* device, std::shared_ptr<Level> level) : device_(device), level_(std::move(level)) {}
    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    HRESULT GetContainer(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        *desc = {level_->format, D3DRTYPE_SURFACE, level_->usage, level_->pool,
                 static_cast<UINT>(level_->bytes.size()), D3DMULTISAMPLE_NONE, level_->width, level_->height};
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        if (level_->locked)
            return D3DERR_INVALIDCALL;
        UINT x = 0, y = 0;
        if (rect) {
            // Signs are checked before the casts to UINT below. Right and bottom are exclusive, so
            // they may equal the width and height; empty or inverted rectangles are refused.
            if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(level_->width) ||
                rect->bottom > static_cast<LONG>(level_->height) || rect->left >= rect->right || rect->top >= rect->bottom)
                return D3DERR_INVALIDCALL;
            x = static_cast<UINT>(rect->left);
            y = static_cast<UINT>(rect->top);
        }
        level_->locked = true;
        locked->Pitch = static_cast<INT>(level_->pitch);
        // A 4 pixel wide A8R8G8B8 level has a pitch of 24, so a rectangle at x 1, y 2 starts at
        // byte 2 * 24 + 1 * 4 = 52. The reported pitch is that of the whole level, not of the
        // rectangle.
        locked->pBits = level_->bytes.data() + y * level_->pitch + x * FakeBytesPerPixel(level_->format);
        return D3D_OK;
    }
    HRESULT UnlockRect() override
    {
        if (!level_->locked)
            return D3DERR_INVALIDCALL;
        level_->locked = false;
        return D3D_OK;
    }

private:
    FakeDevice* device_;
    std::shared_ptr<Level> level_;
};

class Texture final : public Counted<IDirect3DTexture8> {
public:
    Texture(FakeDevice* device, std::vector<std::shared_ptr<Level>> levels) : device_(device), levels_(std::move(levels)) {}
    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level >= levels_.size())
            return D3DERR_INVALIDCALL;
        // A temporary surface supplies the description, so a level and its surface report the same
        // values.
        Surface surface(device_, levels_[level]);
        surface.AddRef();  // keep the stack object from deleting itself
        return surface.GetDesc(desc);
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override
    {
        if (level >= levels_.size())
            return D3DERR_INVALIDCALL;
        *surface = new Surface(device_, levels_[level]);
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        if (level >= levels_.size())
            return D3DERR_INVALIDCALL;
        // The lock outlasts this short-lived surface, because the flag and the bytes belong to the
        // Level that the texture still holds.
        IDirect3DSurface8* surface = nullptr;
        GetSurfaceLevel(level, &surface);
        const HRESULT hr = surface->LockRect(locked, rect, flags);
        surface->Release();
        return hr;
    }
    HRESULT UnlockRect(UINT level) override
    {
        // The index test comes first so that levels_ is not read out of range. Clearing the flag
        // also ends a lock taken through a surface of this level.
        if (level >= levels_.size() || !levels_[level]->locked)
            return D3DERR_INVALIDCALL;
        levels_[level]->locked = false;
        return D3D_OK;
    }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

private:
    FakeDevice* device_;
    std::vector<std::shared_ptr<Level>> levels_;
};

// Throws when memory runs short, so it is called inside AnswerOutOfMemory. The pitch is the row
// size rounded up to a multiple of 4, plus 8: rows of 1 to 4 bytes get 12, rows of 5 to 8 bytes
// get 16.
std::shared_ptr<Level> makeLevel(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool)
{
    auto level = std::make_shared<Level>();
    level->width = width;
    level->height = height;
    // A padded pitch, as real devices have, so that code that ignores the pitch fails the tests.
    level->pitch = (width * FakeBytesPerPixel(format) + 7) / 4 * 4 + 4;
    level->format = format;
    level->usage = usage;
    level->pool = pool;
    // The fill is not zero, so pixels that were never written differ from ones written as zero.
    level->bytes.assign(static_cast<size_t>(level->pitch) * height, 0xCD);
    return level;
}

}  // namespace

// CreateTexture and CreateImageSurface refuse a format that gives 0, so adding a case here also
// makes them accept it.
UINT FakeBytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8L8V8U8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_A8L8:
        return 2;
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A8:
        return 1;
    default:
        return 0;
    }
}

HRESULT FakeDevice::GetDeviceCaps(D3DCAPS8* caps)
{
    // Clearing first makes each capability that is not set below read as absent.
    std::memset(caps, 0, sizeof(*caps));
    caps->MaxTextureWidth = maxTextureSize;
    caps->MaxTextureHeight = maxTextureSize;
    caps->TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    return D3D_OK;
}

HRESULT FakeDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture)
{
    if (!texture || width == 0 || height == 0 || width > maxTextureSize || height > maxTextureSize ||
        FakeBytesPerPixel(format) == 0)
        return D3DERR_INVALIDCALL;
    // Counts the levels down to 1x1, with a side that reaches 1 staying there: 8x2, 4x1, 2x1, 1x1
    // gives 4.
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        ++full;
    // Asking for 0 means the full chain, and asking for too many is cut to it, not refused: 10
    // levels for 8x2 become 4.
    if (levels == 0 || levels > full)
        levels = full;
    // *texture is written last, so running out of memory part way frees the levels made so far and
    // leaves the output alone. The max keeps the shorter side at 1: for 8x2, level 2 has height 2
    // >> 2 = 0, raised to 1.
    return d3dx8::AnswerOutOfMemory([&] {
        std::vector<std::shared_ptr<Level>> list;
        for (UINT i = 0; i < levels; ++i)
            list.push_back(makeLevel(std::max(1u, width >> i), std::max(1u, height >> i), format, usage, pool));
        *texture = new Texture(this, std::move(list));
    });
}

// The size limit for textures is not applied here. The surface is the only holder of its Level, so
// the pixels go when it does.
HRESULT FakeDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface)
{
    if (!surface || width == 0 || height == 0 || FakeBytesPerPixel(format) == 0)
        return D3DERR_INVALIDCALL;
    return d3dx8::AnswerOutOfMemory(
        [&] { *surface = new Surface(this, makeLevel(width, height, format, 0, D3DPOOL_SYSTEMMEM)); });
}

HRESULT FakeDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** vertexBuffer)
{
    if (!vertexBuffer || length == 0)
        return D3DERR_INVALIDCALL;
    return d3dx8::AnswerOutOfMemory([&] { *vertexBuffer = new VertexBuffer(this, length, usage, pool, fvf); });
}

// Only the two index formats pass; FakeBytesPerPixel plays no part, as it answers 0 for both.
HRESULT FakeDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** indexBuffer)
{
    if (!indexBuffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    return d3dx8::AnswerOutOfMemory([&] { *indexBuffer = new IndexBuffer(this, length, usage, format, pool); });
}

}  // namespace testing_d3dx8
