/*
 * Keeps each level's pixels in memory, in OpenGL or in both, and moves them between the two when a
 * lock or a draw needs them. Unlocking an ordinary texture only marks the level;
 * PrepareForSampling uploads what is marked. The device is then asked to find out whether OpenGL
 * ran short of memory: Confirmed lets some memory copies go, SpecifyAgain marks the doubtful
 * levels for another upload. A later lock of a level without a copy reads it back. Render targets
 * take a shorter path: a lock reads the picture from OpenGL and a written unlock sends it straight
 * back.
 */
#include "d3d8/Texture.h"

#include "d3d8/Surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvelin::d3d {

namespace {

// The texture unit used for uploads, past the stages' units.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + kMaxStages;

// Counts the levels down to 1x1 by halving the longer side, rounding down: 5x3 goes 5, 2, 1 and
// gives 3; 256x64 gives 9.
UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

// Empty and inverted rectangles are refused. The signed comparisons come first: once left and top
// are known not to be negative and to lie before right and bottom, the casts to UINT cannot turn a
// negative edge into a huge one.
bool ValidRect(const RECT& r, UINT width, UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= width &&
           static_cast<UINT>(r.bottom) <= height;
}

}  // namespace

HRESULT Texture::Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, Texture** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    const DWORD maxSize = device->Caps().MaxTextureWidth;
    if (!info || !info->texture || width == 0 || height == 0 || width > maxSize || height > maxSize)
        return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !info->renderTarget))
        return D3DERR_INVALIDCALL;
    const UINT chain = FullChain(width, height);
    // Zero asks for the full chain. An explicit count may stop short of it but not go past it:
    // 256x64 takes 1 to 9 levels.
    if (levels == 0)
        levels = chain;
    if (levels > chain)
        return D3DERR_INVALIDCALL;
    try {
        *texture = new Texture(device, width, height, levels, usage, *info, pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// The function-level try also covers the base and the members. Its handler ends by rethrowing, as
// a constructor's always does, so Create still sees the bad_alloc. It releases through the
// parameter because the members are already gone by then.
Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo& info, D3DPOOL pool)
try : DeviceChild(device, 1, 0), deletionRoom_(device), info_(&info), pool_(pool), usage_(usage), levels_(levels)
{
    try {
        for (UINT i = 0; i < levels; ++i) {
            LevelData& level = levels_[i];
            // The shorter side reaches zero first in a long chain, hence the floor of one: 8x2 has
            // the levels 8x2, 4x1, 2x1 and 1x1.
            level.width = std::max(1u, width >> i);
            level.height = std::max(1u, height >> i);
            level.pitch = RowPitch(info, level.width);
            level.surface = new Surface(this, i);
        }
    } catch (const std::bad_alloc&) {
        // The destructor does not run for an object whose constructor throws, so the surfaces made
        // so far are deleted here.
        for (LevelData& level : levels_)
            delete level.surface;
        throw;
    }
    if (pool_ == D3DPOOL_DEFAULT)
        device_->CountDefaultPoolResource(1);
} catch (const std::bad_alloc&) {
    // Without memory for its levels the texture is not made: the device reference its base took goes.
    device->Release();
}

Texture::~Texture()
{
    // The device may have this texture queued from AwaitQuestion; it has to drop it before the
    // object goes, or its answer would reach a dead texture.
    device_->ForgetUnasked(*this);
    for (LevelData& level : levels_)
        delete level.surface;
    if (texture_)
        device_->DeleteGlTexture(texture_);
    if (pool_ == D3DPOOL_DEFAULT)
        device_->CountDefaultPoolResource(-1);
}

HRESULT Texture::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DBaseTexture8 ||
        riid == IID_IDirect3DTexture8) {
        *object = static_cast<IDirect3DTexture8*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

DWORD Texture::SetPriority(DWORD priority)
{
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    const DWORD old = priority_;
    // Other pools ignore the new value, and the returned one is then still in force.
    if (pool_ == D3DPOOL_MANAGED)
        priority_ = priority;
    return old;
}

DWORD Texture::GetPriority() { return priority_; }

void Texture::PreLoad()
{
    Device::GlScope scope(*device_);
    if (scope.Ok() && !IsRenderTarget()) {
        uint64_t stamp = 0;
        const PALETTEENTRY* palette = device_->CurrentPalette(&stamp);
        // What memory ran short for is uploaded by the first draw with the texture.
        GLuint name = 0;
        PrepareForSampling(palette, stamp, &name);
        // A preload hands the pictures over while they are at hand (a load's, one after another):
        // OpenGL is asked at once, so that the memory copies go now rather than with a later
        // question, and a load holds its pictures once.
        device_->AskGlForMemoryErrors();
    }
}

DWORD Texture::SetLOD(DWORD lod)
{
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    const DWORD old = lod_;
    // Only managed textures have a level of detail; it takes effect at their next use.
    if (pool_ == D3DPOOL_MANAGED)
        lod_ = std::min<DWORD>(lod, static_cast<DWORD>(levels_.size()) - 1);
    return old;
}

DWORD Texture::GetLOD() { return lod_; }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= levels_.size() || !desc)
        return D3DERR_INVALIDCALL;
    return levels_[level].surface->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    *surface = levels_[level].surface;
    // A level's surface shares the texture's reference count, so the caller's reference is taken
    // on the texture.
    AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT levelIndex, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (!lockedRect || levelIndex >= levels_.size())
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    LevelData& level = levels_[levelIndex];
    const RECT whole = {0, 0, static_cast<LONG>(level.width), static_cast<LONG>(level.height)};
    const RECT r = rect ? *rect : whole;
    // A level takes one lock at a time; other levels of the same texture can be locked meanwhile.
    if (level.locked || !ValidRect(r, level.width, level.height))
        return D3DERR_INVALIDCALL;
    BYTE* base = nullptr;
    if (IsRenderTarget()) {
        Device::GlScope scope(*device_);
        if (!scope.Ok())
            return D3DERR_INVALIDCALL;
        // The layer's memory first: the lock's rows and the rows OpenGL hands over.
        std::vector<BYTE> bgra;
        try {
            // The whole level is read even for a small rectangle, because the unlock writes the
            // whole level back and the pixels around the rectangle must survive that.
            level.lockBuffer.assign(static_cast<size_t>(level.pitch) * level.height, 0);
            bgra.resize(static_cast<size_t>(level.width) * level.height * 4);
        } catch (const std::bad_alloc&) {
            // Clearing alone would keep the capacity, just when memory is short.
            level.lockBuffer.clear();
            level.lockBuffer.shrink_to_fit();
            return E_OUTOFMEMORY;
        }
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, GlName());
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(levelIndex), GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
        // A picture read back is one to keep: where OpenGL's memory ran short since the last
        // question (or for the read) it is none.
        if (device_->AskGlForMemoryErrors()) {
            level.lockBuffer.clear();
            level.lockBuffer.shrink_to_fit();
            return E_OUTOFMEMORY;
        }
        for (UINT y = 0; y < level.height; ++y)
            PackTargetRow(info_->format, &bgra[static_cast<size_t>(y) * level.width * 4], level.width,
                          &level.lockBuffer[static_cast<size_t>(y) * level.pitch]);
        base = level.lockBuffer.data();
    } else {
        // Discard counts only for a written lock of the whole level. With a smaller rectangle the
        // pixels outside it would be left undefined in a fresh memory copy and later be uploaded.
        const bool discard = (flags & D3DLOCK_DISCARD) && !(flags & D3DLOCK_READONLY) && r.left == 0 && r.top == 0 &&
                             r.right == whole.right && r.bottom == whole.bottom;
        if (const HRESULT filled = FillMemoryCopy(levelIndex, discard); FAILED(filled))
            return filled;
        base = level.bits.get();
    }
    // Set only after everything that can fail, so a failed lock leaves the level unlocked.
    level.locked = true;
    level.lockFlags = flags;
    lockedRect->Pitch = static_cast<INT>(level.pitch);
    // The pointer is to the rectangle's first pixel, while the pitch stays the whole level's: at 4
    // bytes a pixel and a pitch of 1024, left 8 and top 4 give an offset of 4 * 1024 + 8 * 4 =
    // 4128.
    lockedRect->pBits = base + static_cast<size_t>(r.top) * level.pitch + static_cast<size_t>(r.left) * info_->bytesPerPixel;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT levelIndex)
{
    if (levelIndex >= levels_.size())
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    LevelData& level = levels_[levelIndex];
    if (!level.locked)
        return D3DERR_INVALIDCALL;
    // Cleared before the read-only path, since LetMemoryGoIfHeldByOpenGl keeps the copy of a
    // locked level.
    level.locked = false;
    if (level.lockFlags & D3DLOCK_READONLY) {
        level.lockBuffer.clear();
        LetMemoryGoIfHeldByOpenGl(level);
        return D3D_OK;
    }
    if (IsRenderTarget()) {
        Device::GlScope scope(*device_);
        if (!scope.Ok())
            return D3DERR_INVALIDCALL;
        std::vector<BYTE> bgra;
        try {
            bgra.resize(static_cast<size_t>(level.width) * level.height * 4);
        } catch (const std::bad_alloc&) {
            // The written rows cannot reach OpenGL: the frame that draws with them ran short.
            level.lockBuffer.clear();
            level.lockBuffer.shrink_to_fit();
            device_->NoteShortOfMemory();
            return E_OUTOFMEMORY;
        }
        for (UINT y = 0; y < level.height; ++y)
            UnpackTargetRow(info_->format, &level.lockBuffer[static_cast<size_t>(y) * level.pitch], level.width,
                            &bgra[static_cast<size_t>(y) * level.width * 4]);
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, GlName());
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(levelIndex), 0, 0, static_cast<GLsizei>(level.width),
                        static_cast<GLsizei>(level.height), GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
        level.lockBuffer.clear();
    } else {
        // memoryNewer protects the copy from being let go until it is uploaded; dirty is what
        // makes PrepareForSampling upload it. With D3DLOCK_NO_DIRTY_UPDATE the new pixels wait in
        // memory until something else marks the level, such as AddDirtyRect.
        level.memoryNewer = true;
        if (!(level.lockFlags & D3DLOCK_NO_DIRTY_UPDATE))
            level.dirty = true;
    }
    return D3D_OK;
}

// Only levels uploaded unconverted qualify. Palette and bump levels reach OpenGL as colours or
// floats, and a palette change needs the original indices again.
bool Texture::LetsMemoryGo() const
{
    return pool_ == D3DPOOL_MANAGED && !(usage_ & D3DUSAGE_DYNAMIC) && info_->upload == Upload::Direct;
}

// The copy goes only when OpenGL surely has the same pixels: uploaded, not written since, not in a
// program's hands, and with no memory question open. Until that is answered, the copy is what
// SpecifyAgain would upload from.
void Texture::LetMemoryGoIfHeldByOpenGl(LevelData& level)
{
    if (LetsMemoryGo() && level.inGl && !level.memoryNewer && !level.locked && !level.uploadUnasked)
        level.bits.reset();
}

// Makes sure the level has a memory copy for a lock. An existing copy is kept, even with discard;
// otherwise the pixels come from OpenGL, or are zeros if it does not hold the level. The new
// buffer is installed only at the end, so a failure leaves the level unchanged.
HRESULT Texture::FillMemoryCopy(UINT index, bool discard)
{
    LevelData& level = levels_[index];
    if (level.bits)
        return D3D_OK;
    const size_t bytes = LevelBytes(level);
    std::unique_ptr<BYTE[]> bits(new (std::nothrow) BYTE[bytes]);
    if (!bits)
        return E_OUTOFMEMORY;
    if (discard) {
        // The caller writes every pixel.
    } else if (level.inGl) {
        Device::GlScope scope(*device_);
        if (!scope.Ok())
            return D3DERR_INVALIDCALL;
        // Rows come back with the pack alignment of four, the Direct3D pitch; into client memory.
        GLint packBuffer = 0;
        // With a pack buffer bound, glGetTexImage would take the pointer as an offset into that
        // buffer. The binding is put back afterwards.
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        if (packBuffer)
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, GlName());
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(index), info_->glFormat, info_->glType, bits.get());
        if (packBuffer)
            glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    } else {
        std::memset(bits.get(), 0, bytes);
    }
    level.bits = std::move(bits);
    return D3D_OK;
}

HRESULT Texture::AddDirtyRect(const RECT* dirtyRect)
{
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    if (dirtyRect && !ValidRect(*dirtyRect, levels_[0].width, levels_[0].height))
        return D3DERR_INVALIDCALL;
    // The rectangle is only checked: every level is marked as a whole.
    for (LevelData& level : levels_)
        level.dirty = true;
    return D3D_OK;
}

// Returns the texture's name, making name and storage when needed. After SpecifyAgain the storage
// is specified anew under the same name. It may change the active unit and its binding.
GLuint Texture::GlName()
{
    if (!texture_)
        glGenTextures(1, &texture_);
    if (!storageAllocated_) {
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, texture_);
        const GLint last = static_cast<GLint>(levels_.size()) - 1;
        // Without this limit OpenGL would expect a chain down to 1x1 and treat a shorter one as
        // incomplete when sampling with mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, last);
        if (info_->alphaOne)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        // Format and type match what UploadLevel sends later; here no pixels are passed, only the
        // storage is made.
        const GLenum format = info_->upload == Upload::Bump ? GL_RGBA : info_->upload == Upload::Palette ? GL_RGBA : info_->glFormat;
        const GLenum type = info_->upload == Upload::Bump ? GL_FLOAT : info_->upload == Upload::Palette ? GL_UNSIGNED_BYTE : info_->glType;
        for (size_t i = 0; i < levels_.size(); ++i)
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info_->internalFormat),
                         static_cast<GLsizei>(levels_[i].width), static_cast<GLsizei>(levels_[i].height), 0, format,
                         type, nullptr);
        storageAllocated_ = true;
        storageUnasked_ = true;
        device_->AwaitQuestion(*this);
    }
    return texture_;
}

void Texture::SpecifyAgain()
{
    // A level OpenGL may not hold is uploaded again from memory (a managed level kept its copy
    // for this); new storage takes every level again.
    if (storageUnasked_)
        storageAllocated_ = false;
    for (LevelData& level : levels_) {
        // New storage puts all levels in doubt; otherwise only those uploaded since the last
        // answer. If only level 1 was, the others stay as they are. No copy can have gone while
        // its upload was in doubt.
        if (storageUnasked_ || level.uploadUnasked) {
            level.dirty = true;
            level.inGl = false;
        }
        level.uploadUnasked = false;
    }
    storageUnasked_ = false;
}

void Texture::Confirmed()
{
    storageUnasked_ = false;
    for (LevelData& level : levels_) {
        if (level.uploadUnasked) {
            // Cleared first, as LetMemoryGoIfHeldByOpenGl refuses while it is set.
            level.uploadUnasked = false;
            LetMemoryGoIfHeldByOpenGl(level);
        }
    }
}

// Brings OpenGL up to date before a draw. On E_OUTOFMEMORY the name is still set, finished levels
// stay finished, and the failed level and those after it keep their marks for the next try.
HRESULT Texture::PrepareForSampling(const PALETTEENTRY* palette, uint64_t paletteStamp, GLuint* name)
{
    *name = GlName();
    if (IsRenderTarget())
        return D3D_OK;
    // The stored indices mean other colours under another palette, so every level is converted
    // again.
    if (info_->upload == Upload::Palette && paletteStamp != paletteStamp_) {
        for (LevelData& level : levels_)
            level.dirty = true;
        paletteStamp_ = paletteStamp;
    }
    bool bound = false;
    if (lod_ != appliedLod_) {
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, *name);
        // Levels below the base are not sampled: with a LOD of 2, a 256 wide texture starts at its
        // 64 wide level.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(lod_));
        appliedLod_ = lod_;
        bound = true;
    }
    for (UINT i = 0; i < levels_.size(); ++i) {
        // A locked level may be half written; it stays marked and goes up at the first use after
        // its unlock.
        if (!levels_[i].dirty || levels_[i].locked)
            continue;
        if (!bound) {
            glActiveTexture(kUploadUnit);
            glBindTexture(GL_TEXTURE_2D, *name);
            bound = true;
        }
        if (!UploadLevel(i, palette))
            return E_OUTOFMEMORY;
        LevelData& level = levels_[i];
        level.dirty = false;
        level.inGl = true;
        level.memoryNewer = false;
        // The memory copy goes once OpenGL has told that it ran short of nothing meanwhile.
        level.uploadUnasked = true;
        // The byte count tells the device how much memory its answer could free; it is zero where
        // the copy stays anyway.
        device_->AwaitQuestion(*this, LetsMemoryGo() && level.bits ? LevelBytes(level) : 0);
    }
    return D3D_OK;
}

// The caller must have bound the texture on the upload unit. False means memory ran short for the
// zeros or the conversion.
bool Texture::UploadLevel(UINT index, const PALETTEENTRY* palette)
{
    const LevelData& level = levels_[index];
    // AddDirtyRect can mark a level whose copy was let go. Without this check it would pass for
    // one never written and be overwritten with zeros.
    if (!level.bits && level.inGl && LetsMemoryGo())
        return true;  // OpenGL holds the level as it is
    // The layer's memory first: a level never written is zeros, paletted and bump levels are
    // converted. Where it runs short nothing reaches OpenGL.
    std::unique_ptr<BYTE[]> zeros;
    std::vector<BYTE> colours;
    std::vector<float> bumps;
    try {
        if (!level.bits)
            zeros.reset(new BYTE[LevelBytes(level)]());
        const BYTE* bits = level.bits ? level.bits.get() : zeros.get();
        if (info_->upload == Upload::Palette)
            ExpandPalette(bits, level.pitch, level.width, level.height, palette, &colours);
        else if (info_->upload == Upload::Bump)
            ExpandBump(info_->format, bits, level.pitch, level.width, level.height, &bumps);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const BYTE* bits = level.bits ? level.bits.get() : zeros.get();
    const GLsizei w = static_cast<GLsizei>(level.width);
    const GLsizei h = static_cast<GLsizei>(level.height);
    switch (info_->upload) {
    case Upload::Direct:
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, 0, w, h, info_->glFormat, info_->glType, bits);
        break;
    case Upload::Palette:
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, colours.data());
        break;
    case Upload::Bump:
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, 0, w, h, GL_RGBA, GL_FLOAT, bumps.data());
        break;
    }
    return true;
}

}  // namespace korvelin::d3d
