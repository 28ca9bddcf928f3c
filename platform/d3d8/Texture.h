// 2D textures with mip levels.
//
// Textures that are not render targets hold a level in memory in the Direct3D layout while it is
// written: locks hand out that memory and OpenGL receives the changed levels the next time the
// texture is drawn with. A managed texture whose pixels OpenGL keeps as they are lets its memory
// copy go once OpenGL has the level, so that the picture is held once; a later lock reads the
// level back from OpenGL. A level never written reads as zeros; a lock of a whole level with
// D3DLOCK_DISCARD hands out memory without clearing it, for writers that fill every pixel.
// Render-target textures live in OpenGL only; locking one reads the level back.
#pragma once

#include "d3d8/DeviceChild.h"
#include "d3d8/FormatConversion.h"
#include "d3d8/ShaderGenerator.h"
#include "d3d8/UnaskedStorage.h"

#include <memory>
#include <vector>

namespace korvelin::d3d {

class Surface;

class Texture final : public DeviceChild<IDirect3DTexture8>, public UnaskedStorage {
public:
    static HRESULT Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, Texture** texture);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override;
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override;

    const FormatInfo& Info() const { return *info_; }
    D3DFORMAT Format() const { return info_->format; }
    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    UINT LevelWidth(UINT level) const { return levels_[level].width; }
    UINT LevelHeight(UINT level) const { return levels_[level].height; }
    StageTexture Kind() const { return info_->upload == Upload::Bump ? StageTexture::Bump : StageTexture::Color; }
    Surface* Level(UINT level) const { return levels_[level].surface; }

    // The OpenGL texture with every change uploaded, into *name; the context must be current.
    // E_OUTOFMEMORY when memory ran short for a level's conversion: that level and those after it
    // are uploaded by the next call.
    HRESULT PrepareForSampling(const PALETTEENTRY* palette, uint64_t paletteStamp, GLuint* name);
    // The OpenGL texture with its storage allocated (for rendering into); context current.
    GLuint GlName();
    // Whether level `level` is held in memory now (a managed level lets its copy go once drawn).
    bool HoldsMemoryCopy(UINT level) const { return levels_[level].bits != nullptr; }

    // OpenGL's answer for the storage made and the levels uploaded since it was last asked: where
    // memory ran short they are specified and uploaded again by the next use (a managed level
    // keeps its memory copy until then), otherwise a managed level lets its copy go.
    void SpecifyAgain() override;
    void Confirmed() override;

private:
    struct LevelData {
        UINT width = 0;
        UINT height = 0;
        UINT pitch = 0;
        std::unique_ptr<BYTE[]> bits;  // memory copy (textures that are not render targets), or null
        std::vector<BYTE> lockBuffer;  // read-back of a render-target level while locked
        bool dirty = true;             // OpenGL takes the level at the next sampling
        bool inGl = false;             // OpenGL holds the level as last uploaded
        bool memoryNewer = false;      // the memory copy has writes OpenGL has not had
        bool locked = false;
        bool uploadUnasked = false;    // uploaded since OpenGL was last asked for its errors
        DWORD lockFlags = 0;
        Surface* surface = nullptr;  // owned
    };

    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo& info, D3DPOOL pool);
    ~Texture() override;
    // False when memory ran short for the level's conversion (nothing reached OpenGL).
    bool UploadLevel(UINT level, const PALETTEENTRY* palette);
    size_t LevelBytes(const LevelData& level) const { return static_cast<size_t>(level.pitch) * level.height; }
    // Managed textures whose OpenGL pixels read back exactly let their memory copies go.
    bool LetsMemoryGo() const;
    void LetMemoryGoIfHeldByOpenGl(LevelData& level);
    // The level's pixels in memory for a lock: held, read back from OpenGL, or fresh.
    HRESULT FillMemoryCopy(UINT index, bool discard);

    GlDeletionRoom deletionRoom_;
    const FormatInfo* info_;
    D3DPOOL pool_;
    DWORD usage_;
    DWORD priority_ = 0;
    DWORD lod_ = 0;
    DWORD appliedLod_ = 0;
    std::vector<LevelData> levels_;
    GLuint texture_ = 0;
    bool storageAllocated_ = false;
    bool storageUnasked_ = false;  // allocated since OpenGL was last asked for its errors
    uint64_t paletteStamp_ = 0;
};

}  // namespace korvelin::d3d
