/*
 * Makes vertex buffers for a device and leaves the bytes themselves to a storage object. Create
 * checks its arguments before anything is allocated, then turns a shortage of memory in the
 * constructor into a result code. Lock and Unlock pass through to the storage under the device's
 * mutex. Construction and destruction keep the device's count of default-pool resources in
 * balance.
 */
#include "d3d8/VertexBuffer.h"

#include "d3d8/VertexFormat.h"

#include <new>

namespace korvelin::d3d {

HRESULT VertexBuffer::Create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM))
        return D3DERR_INVALIDCALL;
    // A code of 0 skips this check. Otherwise one whole vertex must fit: a position, a diffuse
    // colour and one two-float set take 12 + 4 + 8 = 24 bytes, so a length of 20 is refused.
    if (fvf != 0) {
        const VertexLayout layout = DescribeFvf(fvf);
        if (!layout.valid || length < layout.stride)
            return D3DERR_INVALIDCALL;
    }
    try {
        *buffer = new VertexBuffer(device, length, usage, fvf, pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// A constructor's handler rethrows when it ends, so the exception still reaches the catch in
// Create. It uses the parameter because the base and its device_ are already destroyed by then.
VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
try : DeviceChild(device, 1, 0), deletionRoom_(device), storage_(length, (usage & D3DUSAGE_DYNAMIC) != 0), usage_(usage), fvf_(fvf),
      pool_(pool)
{
    if (pool_ == D3DPOOL_DEFAULT)
        device_->CountDefaultPoolResource(1);
} catch (const std::bad_alloc&) {
    // Without memory for the bytes (or the room for its name's deletion) the buffer is not made: the
    // device reference its base took goes.
    device->Release();
}

VertexBuffer::~VertexBuffer()
{
    storage_.Release(*device_);
    if (pool_ == D3DPOOL_DEFAULT)
        device_->CountDefaultPoolResource(-1);
}

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DVertexBuffer8) {
        *object = static_cast<IDirect3DVertexBuffer8*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

DWORD VertexBuffer::SetPriority(DWORD priority)
{
    const DWORD old = priority_;
    if (pool_ == D3DPOOL_MANAGED)
        priority_ = priority;
    return old;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    // Held for this call only, not until Unlock.
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    return storage_.Lock(offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock()
{
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    return storage_.Unlock();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = storage_.Length();
    desc->FVF = fvf_;
    return D3D_OK;
}

}  // namespace korvelin::d3d
