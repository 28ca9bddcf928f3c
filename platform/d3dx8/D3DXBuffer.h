// ID3DXBuffer: a reference-counted block of bytes that D3DX functions hand out.
#pragma once

#include "com/Unknown.h"

// {932E6A7E-C68E-45DD-A7BF-53D19C86DB1F}
inline constexpr IID IID_ID3DXBuffer = {0x932e6a7e, 0xc68e, 0x45dd, {0xa7, 0xbf, 0x53, 0xd1, 0x9c, 0x86, 0xdb, 0x1f}};

struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// A zero-filled buffer of numBytes bytes (which may be 0).
HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer);
