// Vertex buffers.
#pragma once

#include "d3d8/BufferStorage.h"
#include "d3d8/DeviceChild.h"

namespace korvelin::d3d {

// A reference-counted vertex buffer whose usage, format code and pool stay as Create was given
// them.
class VertexBuffer final : public DeviceChild<IDirect3DVertexBuffer8> {
public:
    static HRESULT Create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** buffer);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    // Unlike Lock and Unlock, this takes no mutex.
    BufferStorage& Storage() { return storage_; }

private:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;

    // Declared before storage_, so it exists before the storage is made and is destroyed after it.
    GlDeletionRoom deletionRoom_;
    BufferStorage storage_;
    DWORD usage_;
    DWORD fvf_;
    D3DPOOL pool_;
    // Changes only for managed buffers; in the other pools it stays 0 and SetPriority returns 0.
    DWORD priority_ = 0;
};

}  // namespace korvelin::d3d
