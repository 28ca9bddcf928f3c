/*
 * Serves one Direct3D 8 index buffer whose bytes live in a BufferStorage. Create checks the
 * arguments before anything is made, Lock and Unlock pass to the storage under the device mutex,
 * and MaxIndex reads the stored bytes for the highest index of a range, keeping its last answer.
 * Default-pool buffers are counted on the device from constructor to destructor, so those two
 * steps must stay paired.
 */
#include "d3d8/IndexBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvelin::d3d {

HRESULT IndexBuffer::Create(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IndexBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return D3DERR_INVALIDCALL;
    // The buffer must hold at least one index, 2 or 4 bytes. The length need not be a multiple of
    // that size.
    if (length < (format == D3DFMT_INDEX32 ? 4u : 2u) ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM))
        return D3DERR_INVALIDCALL;
    try {
        *buffer = new IndexBuffer(device, length, usage, format, pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// A handler on a constructor rethrows when it ends, so the bad_alloc goes on to Create, which
// turns it into E_OUTOFMEMORY. Members are already gone in the handler, hence the parameter device
// instead of device_.
IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
try : DeviceChild(device, 1, 0), deletionRoom_(device), storage_(length, (usage & D3DUSAGE_DYNAMIC) != 0), usage_(usage), format_(format),
      pool_(pool)
{
    if (pool_ == D3DPOOL_DEFAULT)
        device_->CountDefaultPoolResource(1);
} catch (const std::bad_alloc&) {
    // Without memory for the bytes (or the room for its name's deletion) the buffer is not made: the
    // device reference its base took goes.
    device->Release();
}

IndexBuffer::~IndexBuffer()
{
    // The storage needs the device for its release, so this happens here, before the base that
    // holds device_ is destroyed.
    storage_.Release(*device_);
    if (pool_ == D3DPOOL_DEFAULT)
        device_->CountDefaultPoolResource(-1);
}

HRESULT IndexBuffer::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DIndexBuffer8) {
        *object = static_cast<IDirect3DIndexBuffer8*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

// Only a managed buffer stores the new priority; in other pools it stays 0.
DWORD IndexBuffer::SetPriority(DWORD priority)
{
    const DWORD old = priority_;
    if (pool_ == D3DPOOL_MANAGED)
        priority_ = priority;
    return old;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    return storage_.Lock(offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock()
{
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    return storage_.Unlock();
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = storage_.Length();
    return D3D_OK;
}

// The kept answer holds only while version, start and count all match. The initial zeros are right
// too, since an empty range gives 0. The range is not checked here: start + count must not exceed
// IndexCount().
UINT IndexBuffer::MaxIndex(UINT start, UINT count)
{
    if (scannedVersion_ == storage_.Version() && scannedStart_ == start && scannedCount_ == count)
        return scannedMax_;
    UINT result = 0;
    const BYTE* data = storage_.Data() + static_cast<size_t>(start) * IndexSize();
    if (format_ == D3DFMT_INDEX16) {
        for (UINT i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, data + i * 2, 2);
            result = std::max<UINT>(result, v);
        }
    } else {
        for (UINT i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, data + static_cast<size_t>(i) * 4, 4);
            result = std::max<UINT>(result, v);
        }
    }
    scannedVersion_ = storage_.Version();
    scannedStart_ = start;
    scannedCount_ = count;
    scannedMax_ = result;
    return result;
}

}  // namespace korvelin::d3d
