// Index buffers of 16- or 32-bit indices.
#pragma once

#include "d3d8/BufferStorage.h"
#include "d3d8/DeviceChild.h"

namespace korvelin::d3d {

// Constructor and destructor are private, so outside code gets a buffer from Create and cannot
// delete it directly.
class IndexBuffer final : public DeviceChild<IDirect3DIndexBuffer8> {
public:
    static HRESULT Create(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IndexBuffer** buffer);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    BufferStorage& Storage() { return storage_; }
    UINT IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
    // Rounds down: 7 bytes of 16-bit indices count as 3, and the odd byte belongs to no index.
    UINT IndexCount() const { return storage_.Length() / IndexSize(); }
    // The largest index among `count` indices from `start`; remembered for the last range asked.
    UINT MaxIndex(UINT start, UINT count);

private:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBuffer() override;

    // Declared before storage_, so it is constructed first and destroyed after it; if it throws,
    // no storage has been made yet.
    GlDeletionRoom deletionRoom_;
    BufferStorage storage_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD priority_ = 0;
    // The range and result of the last MaxIndex scan, with the storage version it was made from.
    uint64_t scannedVersion_ = 0;
    UINT scannedStart_ = 0;
    UINT scannedCount_ = 0;
    UINT scannedMax_ = 0;
};

}  // namespace korvelin::d3d
