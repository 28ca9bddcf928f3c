/*
 * Stands in for Direct3D 8 in memory. Constructing a MemoryDirect3D registers a "d3d8.dll" whose
 * Direct3DCreate8 returns a Direct3D object, and that object creates MemoryDevice instances. A
 * device hands out textures, buffers and surfaces backed by byte vectors, stores the states set on
 * it, and copies the current ones into a record at every draw. The MemoryDirect3D is the shared
 * state: it supplies the adapters, lists the live devices and decides what ValidateDevice answers.
 * It must exist before Direct3DCreate8 is called and outlive its devices, and a device must
 * outlive its resources.
 */
#include "MemoryDirect3D.h"

#include "com/ComObject.h"
#include "d3dx8/AnswerOutOfMemory.h"
#include "win32/kernel/Modules.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace rendertest {

namespace {

// Set by the constructor of MemoryDirect3D and cleared by its destructor, so one instance at a
// time is expected. MemoryCreate has no parameter to pass an instance through and finds it here.
MemoryDirect3D* g_current = nullptr;

// Reference counted; asked for another interface, it answers IUnknown only.
template <class Interface>
using Counted = korvelin::com::ComObject<Interface>;

// A device resource: counts itself on its device while it lives.
template <class Interface>
class Resource : public Counted<Interface> {
public:
    // Keeps a bare pointer and takes no reference on the device, so a forgotten resource does not
    // keep the device alive. The destructor still writes to the device, which therefore has to be
    // alive then.
    explicit Resource(MemoryDevice* device) : m_device(device) { ++m_device->m_liveResources; }
    ~Resource() override { --m_device->m_liveResources; }
    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        // The caller receives a reference of its own and must release it.
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}

protected:
    MemoryDevice* m_device;
};

// Vertex and index buffers share this body and differ in their description type, which the device
// fills in when it creates one.
template <class Interface, class Desc>
class Buffer final : public Resource<Interface> {
public:
    Buffer(MemoryDevice* device, UINT length, const Desc& desc) : Resource<Interface>(device), m_bytes(length), m_desc(desc) {}
    D3DRESOURCETYPE GetType() override { return m_desc.Type; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override
    {
        // Testing offset first keeps the subtraction from wrapping below zero, and subtracting
        // avoids an overflow in offset + size. With 100 bytes, offset 60 and size 40 pass while
        // size 41 fails. A size of 0 skips the length test and gives access from offset to the
        // end.
        if (m_locked || offset > m_bytes.size() || (size && size > m_bytes.size() - offset))
            return D3DERR_INVALIDCALL;
        // One lock at a time: a second Lock before Unlock is refused, as is an Unlock without a
        // Lock.
        m_locked = true;
        *data = m_bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }
    HRESULT GetDesc(Desc* desc) override
    {
        *desc = m_desc;
        return D3D_OK;
    }

private:
    // Sized once in the constructor and never resized, so pointers given out by Lock stay valid as
    // long as the buffer lives.
    std::vector<BYTE> m_bytes;
    Desc m_desc;
    bool m_locked = false;
};

// A surface lives in one of two ways. With a container it is a texture level, owned by the texture
// and counted through it; without one it stands alone, has its own count and deletes itself.
class Surface final : public IDirect3DSurface8 {
public:
    // Rows are packed without padding, so the pitch is width times bytes per pixel: 256 pixels of
    // D3DFMT_R5G6B5 give 512. A format of unknown size gives pitch 0 and no storage, which
    // LockRect refuses.
    Surface(MemoryDevice* device, IUnknown* container, UINT width, UINT height, D3DFORMAT format, DWORD usage,
            D3DPOOL pool)
        : m_device(device), m_container(container), m_pitch(width * MemoryBytesPerPixel(format)),
          m_bytes(size_t(m_pitch) * height)
    {
        m_desc = {format, D3DRTYPE_SURFACE, usage, pool, static_cast<UINT>(m_bytes.size()), D3DMULTISAMPLE_NONE,
                  width, height};
        // A level is not counted by itself because its texture already counts as one live
        // resource.
        if (!container)
            ++m_device->m_liveResources;
    }
    ~Surface()
    {
        if (!m_container)
            --m_device->m_liveResources;
    }

    // A level of a texture shares the texture's count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // For a level m_refs stays unused; the reference goes to the texture.
    ULONG STDMETHODCALLTYPE AddRef() override { return m_container ? m_container->AddRef() : ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // This may delete the texture and this surface along with it, so no member may be touched
        // after the call.
        if (m_container)
            return m_container->Release();
        // The result is kept in a local because m_refs is gone after the delete.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }
    HRESULT GetContainer(REFIID, void**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        *desc = m_desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        // The whole surface has a single lock flag, so two rectangles cannot be locked together
        // even if they do not overlap.
        if (m_locked || !m_pitch)
            return D3DERR_INVALIDCALL;
        size_t offset = 0;
        if (rect) {
            // Right and bottom are exclusive, so they may equal the width and height. An empty
            // rectangle passes; an inverted one does not.
            if (rect->left < 0 || rect->top < 0 || rect->right > LONG(m_desc.Width) ||
                rect->bottom > LONG(m_desc.Height) || rect->left > rect->right || rect->top > rect->bottom)
                return D3DERR_INVALIDCALL;
            // On a 64 pixel wide D3DFMT_A8R8G8B8 surface the pitch is 256, so a rectangle at left
            // 8, top 2 starts at 2 * 256 + 8 * 4 = 544.
            offset = size_t(rect->top) * m_pitch + size_t(rect->left) * MemoryBytesPerPixel(m_desc.Format);
        }
        m_locked = true;
        // The pitch is that of the full surface even for a partial lock, since the rows of the
        // rectangle lie that far apart.
        locked->Pitch = static_cast<INT>(m_pitch);
        locked->pBits = m_bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRect() override
    {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }

private:
    MemoryDevice* m_device;
    IUnknown* m_container;
    ULONG m_refs = 1;
    // Must stay declared before m_bytes: members are initialized in declaration order, and the
    // size of m_bytes is computed from the pitch.
    UINT m_pitch;
    std::vector<BYTE> m_bytes;
    D3DSURFACE_DESC m_desc;
    bool m_locked = false;
};

// Owns its levels and passes each level call on to the matching Surface, which keeps its own lock
// flag, so different levels can be locked at once.
class Texture final : public Resource<IDirect3DTexture8> {
public:
    Texture(MemoryDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : Resource<IDirect3DTexture8>(device)
    {
        // Each level halves both sides and stops at 1: an 8 x 2 texture with 4 levels gets 8 x 2,
        // 4 x 1, 2 x 1 and 1 x 1.
        for (UINT i = 0; i < levels; ++i) {
            m_levels.push_back(std::make_unique<Surface>(device, this, std::max(1u, width >> i),
                                                         std::max(1u, height >> i), format, usage, pool));
        }
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(m_levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        return level < m_levels.size() ? m_levels[level]->GetDesc(desc) : D3DERR_INVALIDCALL;
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override
    {
        if (level >= m_levels.size())
            return D3DERR_INVALIDCALL;
        // The reference is taken on the texture because a level has no count of its own. Releasing
        // the surface later gives the same reference back.
        AddRef();
        *surface = m_levels[level].get();
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        return level < m_levels.size() ? m_levels[level]->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(UINT level) override
    {
        return level < m_levels.size() ? m_levels[level]->UnlockRect() : D3DERR_INVALIDCALL;
    }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

private:
    std::vector<std::unique_ptr<Surface>> m_levels;
};

// The object Direct3DCreate8 returns. It reads the adapters from the script at each call, so
// changes a test makes there show up at once.
class Direct3D final : public Counted<IDirect3D8> {
public:
    explicit Direct3D(MemoryDirect3D* script) : m_script(script) {}
    UINT GetAdapterCount() override { return static_cast<UINT>(m_script->adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER8* id) override
    {
        // The identifier is all zeros, which leaves every text in it empty.
        std::memset(id, 0, sizeof *id);
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT) override { return 1; }
    HRESULT EnumAdapterModes(UINT adapter, UINT, D3DDISPLAYMODE* mode) override
    {
        // The single mode of an adapter is also its current display mode.
        return GetAdapterDisplayMode(adapter, mode);
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override
    {
        *mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT, BOOL) override
    {
        // Hardware devices alone are offered; asking for a reference or software device fails.
        return type == D3DDEVTYPE_HAL ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override
    {
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override
    {
        // A temporary device answers, so that both ways of asking for caps agree. The null script
        // keeps it out of the list of live devices. An adapter index out of range makes at() throw
        // std::out_of_range.
        MemoryDevice probe(nullptr, m_script->adapters.at(adapter));
        probe.GetDeviceCaps(caps);
        // Overwrites what the probe wrote, so the answer names the type and adapter the caller
        // asked about.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override
    {
        // Adding 1 gives adapter 0 the handle 1 instead of null.
        return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(adapter + 1));
    }
    // Window, flags and presentation parameters are ignored. The new device starts with one
    // reference, which belongs to the caller.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice8** device) override
    {
        *device = new MemoryDevice(m_script, m_script->adapters.at(adapter));
        return D3D_OK;
    }

private:
    MemoryDirect3D* m_script;
};

IDirect3D8* WINAPI MemoryCreate(UINT version)
{
    // Null is how Direct3DCreate8 reports failure. It is returned for another SDK version and when
    // no MemoryDirect3D is alive.
    if (version != D3D_SDK_VERSION || !g_current)
        return nullptr;
    return new Direct3D(g_current);
}

const korvelin::BuiltinProc kProcs[] = {
    {"Direct3DCreate8", 0, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&MemoryCreate))},
};

}  // namespace

// The answer 0 doubles as "not storable": CreateTexture and CreateImageSurface refuse such
// formats. Block compressed ones such as D3DFMT_DXT1 end up there, having no whole number of bytes
// per pixel.
UINT MemoryBytesPerPixel(D3DFORMAT format)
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

MemoryDirect3D::MemoryDirect3D()
{
    // Set before the module is registered, so that Direct3DCreate8 finds an instance from its
    // first call on.
    g_current = this;
    korvelin::RegisterBuiltinModule({"d3d8.dll", kProcs, 1, nullptr});
}

MemoryDirect3D::~MemoryDirect3D()
{
    // The registration is not taken back here; a later call of Direct3DCreate8 gets null because
    // of this line.
    g_current = nullptr;
}

MemoryDirect3D* MemoryDirect3D::Current()
{
    return g_current;
}

MemoryDevice::MemoryDevice(MemoryDirect3D* script, const MemoryAdapter& adapter) : m_script(script), m_adapter(adapter)
{
    // The list holds bare pointers. The destructor takes the device out again, so the script must
    // still be alive at that time.
    if (m_script)
        m_script->devices.push_back(this);
}

MemoryDevice::~MemoryDevice()
{
    if (m_script) {
        auto& list = m_script->devices;
        // std::remove keeps the remaining devices in creation order.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

HRESULT MemoryDevice::QueryInterface(REFIID, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryDevice::Release()
{
    // The decremented value is kept because m_refs may change on another thread and no longer
    // exists after the delete.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MemoryDevice::GetDeviceCaps(D3DCAPS8* caps)
{
    // Zeroing first means that a capability not named below reads as unsupported.
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->Caps2 = D3DCAPS2_CANRENDERWINDOWED;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    caps->MaxTextureWidth = m_adapter.maxTextureSize;
    caps->MaxTextureHeight = m_adapter.maxTextureSize;
    caps->MaxTextureBlendStages = m_adapter.maxBlendStages;
    caps->MaxSimultaneousTextures = m_adapter.maxBlendStages;
    caps->MaxActiveLights = 8;
    return D3D_OK;
}

HRESULT MemoryDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DTexture8** texture)
{
    // The size limits are those the caps report for this adapter.
    if (!texture || !width || !height || !MemoryBytesPerPixel(format) || width > m_adapter.maxTextureSize ||
        height > m_adapter.maxTextureSize)
        return D3DERR_INVALIDCALL;
    // Zero asks for the full chain down to 1 x 1. For 256 x 64 the loop halves 8 times, which
    // gives 9 levels.
    if (levels == 0) {
        levels = 1;
        for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
            ++levels;
    }
    // The pointer is assigned after construction has finished, so an exception on the way leaves
    // *texture untouched.
    return d3dx8::AnswerOutOfMemory([&] { *texture = new Texture(this, width, height, levels, usage, format, pool); });
}

HRESULT MemoryDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                         IDirect3DVertexBuffer8** buffer)
{
    // An empty buffer is refused, so every buffer created has at least one byte.
    if (!buffer || !length)
        return D3DERR_INVALIDCALL;
    return d3dx8::AnswerOutOfMemory([&] {
        *buffer = new Buffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>(
            this, length, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    });
}

HRESULT MemoryDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DIndexBuffer8** buffer)
{
    if (!buffer || !length)
        return D3DERR_INVALIDCALL;
    // The index format is stored in the description without a check; the length is in bytes, not
    // indices.
    return d3dx8::AnswerOutOfMemory([&] {
        *buffer = new Buffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>(
            this, length, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    });
}

HRESULT MemoryDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface)
{
    if (!surface || !width || !height || !MemoryBytesPerPixel(format))
        return D3DERR_INVALIDCALL;
    // The null container makes the surface stand alone, with its own count and an entry in
    // m_liveResources.
    return d3dx8::AnswerOutOfMemory(
        [&] { *surface = new Surface(this, nullptr, width, height, format, 0, D3DPOOL_SYSTEMMEM); });
}

HRESULT MemoryDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    m_transforms[state] = *matrix;
    return D3D_OK;
}

// Goes through Transform, so a matrix that was never set comes back as identity.
HRESULT MemoryDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    *matrix = Transform(state);
    return D3D_OK;
}

HRESULT MemoryDevice::SetMaterial(const D3DMATERIAL8* material)
{
    m_material = *material;
    return D3D_OK;
}

HRESULT MemoryDevice::GetMaterial(D3DMATERIAL8* material)
{
    *material = m_material;
    return D3D_OK;
}

// Takes any state and value without checking; the last value set wins.
HRESULT MemoryDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    m_renderStates[state] = value;
    return D3D_OK;
}

HRESULT MemoryDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    *value = RenderState(state);
    return D3D_OK;
}

HRESULT MemoryDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    if (stage >= 8)
        return D3DERR_INVALIDCALL;
    *texture = m_textures[stage];
    // The caller owns the returned reference. An empty stage succeeds with a null texture.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT MemoryDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    if (stage >= 8)
        return D3DERR_INVALIDCALL;
    // Stores the bare pointer without a reference, so the texture has to live for as long as it is
    // set here. Null empties the stage.
    m_textures[stage] = texture;
    return D3D_OK;
}

HRESULT MemoryDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    *value = StageState(stage, type);
    return D3D_OK;
}

HRESULT MemoryDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // Setting a default value still creates an entry, which is what HasStageState looks for.
    m_stageStates[{stage, type}] = value;
    return D3D_OK;
}

HRESULT MemoryDevice::ValidateDevice(DWORD* passes)
{
    // Counts every call, including those that fail below.
    ++m_validateCalls;
    if (passes)
        *passes = 1;
    // Comes before the validate callback, which is not asked while this lasts. With a count of 2,
    // two calls fail and the third reaches the callback.
    if (m_script && m_script->validationsShortOfMemory > 0) {
        --m_script->validationsShortOfMemory;
        return E_OUTOFMEMORY;
    }
    return !m_script || !m_script->validate || m_script->validate(*this) ? D3D_OK : D3DERR_UNSUPPORTEDCOLOROPERATION;
}

DWORD MemoryDevice::RenderState(D3DRENDERSTATETYPE state) const
{
    // A state never set reads as 0, whatever default Direct3D gives it. Using find keeps a query
    // from adding an entry.
    auto it = m_renderStates.find(state);
    return it == m_renderStates.end() ? 0 : it->second;
}

DWORD MemoryDevice::StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
{
    auto it = m_stageStates.find({stage, type});
    if (it != m_stageStates.end())
        return it->second;
    // The defaults: stage 0 modulates, every other stage is off.
    if (type == D3DTSS_COLOROP)
        return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    return 0;
}

// Tells a state that was set from one that merely reads as its default through StageState.
bool MemoryDevice::HasStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
{
    return m_stageStates.count({stage, type}) != 0;
}

D3DMATRIX MemoryDevice::Transform(D3DTRANSFORMSTATETYPE state) const
{
    auto it = m_transforms.find(state);
    if (it != m_transforms.end())
        return it->second;
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    return identity;
}

HRESULT MemoryDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
    // The values follow the field order of MemoryDraw, so a new field must be added at the same
    // place here and in DrawIndexedPrimitive. A plain draw puts its first vertex in minIndex and
    // leaves vertexCount and startIndex 0.
    m_draws.push_back({type, start, 0, 0, count, false, Transform(D3DTS_WORLD), RenderState(D3DRS_ZWRITEENABLE),
                       RenderState(D3DRS_ALPHABLENDENABLE), RenderState(D3DRS_STENCILENABLE),
                       RenderState(D3DRS_STENCILFUNC), RenderState(D3DRS_STENCILREF), m_stream, m_indices, m_fvf,
                       RenderState(D3DRS_TEXTUREFACTOR), RenderState(D3DRS_ZENABLE), m_material.Diffuse,
                       RenderState(D3DRS_CLIPPLANEENABLE), RenderState(D3DRS_COLORWRITEENABLE),
                       RenderState(D3DRS_ZFUNC), RenderState(D3DRS_FILLMODE)});
    return D3D_OK;
}

HRESULT MemoryDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT start, UINT count)
{
    // The states are copied now, so later changes do not alter this record. The two buffers are
    // kept as bare pointers.
    m_draws.push_back({type, minIndex, vertices, start, count, true, Transform(D3DTS_WORLD),
                       RenderState(D3DRS_ZWRITEENABLE), RenderState(D3DRS_ALPHABLENDENABLE),
                       RenderState(D3DRS_STENCILENABLE), RenderState(D3DRS_STENCILFUNC), RenderState(D3DRS_STENCILREF),
                       m_stream, m_indices, m_fvf, RenderState(D3DRS_TEXTUREFACTOR), RenderState(D3DRS_ZENABLE),
                       m_material.Diffuse, RenderState(D3DRS_CLIPPLANEENABLE),
                       RenderState(D3DRS_COLORWRITEENABLE), RenderState(D3DRS_ZFUNC), RenderState(D3DRS_FILLMODE)});
    return D3D_OK;
}

// Forgets what was recorded so that a test can look at the next frame alone. The bound buffers,
// vertex format, m_scissors, cooperative level and reset count stay, and so does m_liveResources,
// which has to match the objects still alive.
void MemoryDevice::ClearRecords()
{
    m_draws.clear();
    m_renderStates.clear();
    m_stageStates.clear();
    m_transforms.clear();
    // Nothing is released because SetTexture took no reference.
    std::fill(std::begin(m_textures), std::end(m_textures), nullptr);
    m_material = {};
    m_validateCalls = 0;
    m_clears.clear();
    m_screenFans.clear();
    m_presents = 0;
    m_lights.clear();
    m_lightEnabled.clear();
    m_clipPlanes.clear();
}

}  // namespace rendertest
