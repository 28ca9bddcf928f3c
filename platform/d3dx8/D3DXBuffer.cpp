/*
 * Makes the byte blocks behind ID3DXBuffer: D3DXCreateBuffer clears the caller's pointer, then
 * hands out a new Buffer or an error code.
 */
#include "d3dx8/D3DXBuffer.h"

#include "com/ComObject.h"
#include "d3d8/D3D8Types.h"

#include <new>
#include <vector>

namespace {

class Buffer final : public korvelin::com::ComObject<ID3DXBuffer, IID_ID3DXBuffer> {
public:
    explicit Buffer(DWORD size) : bytes_(size) {}

    // Null for a buffer of size 0, so test the size before using the pointer.
    void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    ~Buffer() override = default;

    std::vector<unsigned char> bytes_;
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    try {
        *buffer = new Buffer(numBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
