// Bump maps derived from a height image: per pixel the differences to the left/right and
// upper/lower neighbours (taken cyclically) of the image's first (blue) byte.
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/render/Texture_.h"

#include <new>

namespace {

// The luminance has two levels: about half of the format's range for heights up to 128, and nearly
// dark above. L6V5U5 has six bits for it (31 of 63), X8L8V8U8 eight (127 of 255).
uint8_t Luminance(D3DFORMAT format, uint8_t height)
{
    if (format == D3DFMT_L6V5U5)
        return height < 129 ? 31 : 2;
    return height < 129 ? 127 : 10;
}

}  // namespace

HRESULT CreateBumpTexture(Texture_* source, Texture_** bump, D3DFORMAT format)
{
    if (!source || !bump)
        return E_INVALIDARG;
    *bump = nullptr;
    // A map already derived is returned with a new reference before the format is looked at, so it
    // keeps the format it was made in.
    if (source->m_derived) {
        source->m_derived->AddRef();
        *bump = source->m_derived;
        return S_OK;
    }
    if (format != D3DFMT_V8U8 && format != D3DFMT_L6V5U5 && format != D3DFMT_X8L8V8U8)
        return E_FAIL;
    AllGlobals_* engine = GetStartedEngine();
    IDirect3DTexture8* height = source->GetSourceTexture();
    if (!engine || engine->m_devices.m_list.m_devices.empty() || !height)
        return E_FAIL;
    IDirect3DDevice8* device = engine->m_devices.m_list.m_devices[0]->m_device;
    D3DSURFACE_DESC desc;
    // The reader below steps four bytes per pixel and takes remainders by width and height, so
    // only 32-bit formats and sizes above zero may pass.
    if (FAILED(height->GetLevelDesc(0, &desc)) ||
        (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) || desc.Width == 0 || desc.Height == 0)
        return E_FAIL;
    IDirect3DTexture8* made = nullptr;
    if (FAILED(device->CreateTexture(desc.Width, desc.Height, 1, 0, format, D3DPOOL_MANAGED, &made)))
        return E_FAIL;

    D3DLOCKED_RECT in, out;
    if (FAILED(height->LockRect(0, &in, nullptr, D3DLOCK_READONLY))) {
        made->Release();
        return E_FAIL;
    }
    if (FAILED(made->LockRect(0, &out, nullptr, 0))) {
        height->UnlockRect(0);
        made->Release();
        return E_FAIL;
    }
    const UINT w = desc.Width, h = desc.Height;
    // Rows are found by Pitch, which may exceed four times the width.
    auto at = [&](UINT x, UINT y) {
        return static_cast<const uint8_t*>(in.pBits)[static_cast<size_t>(y) * in.Pitch + size_t(x) * 4];
    };
    for (UINT y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(out.pBits) + static_cast<size_t>(y) * out.Pitch;
        for (UINT x = 0; x < w; ++x) {
            // The size is added before 1 is taken off because the numbers are unsigned: at x = 0
            // with w = 100 the left neighbour is 99. A negative difference is kept as its two's
            // complement byte: 10 - 20 is stored as 246, read as -10.
            const uint8_t du = static_cast<uint8_t>(at((x + w - 1) % w, y) - at((x + 1) % w, y));
            const uint8_t dv = static_cast<uint8_t>(at(x, (y + h - 1) % h) - at(x, (y + 1) % h));
            const uint8_t l = Luminance(format, at(x, y));
            if (format == D3DFMT_V8U8) {
                row[x * 2] = du;
                row[x * 2 + 1] = dv;
            } else if (format == D3DFMT_L6V5U5) {
                // The top five bits of each difference are kept: 246 becomes 30, which is -2 in
                // five signed bits. U lies in bits 0 to 4, V in 5 to 9, luminance in 10 to 15, low
                // byte first.
                const uint16_t word = static_cast<uint16_t>((du >> 3) | ((dv >> 3) & 31) << 5 | l << 10);
                row[x * 2] = static_cast<uint8_t>(word);
                row[x * 2 + 1] = static_cast<uint8_t>(word >> 8);
            } else {
                row[x * 4] = du;
                row[x * 4 + 1] = dv;
                row[x * 4 + 2] = l;
                row[x * 4 + 3] = 0;
            }
        }
    }
    made->UnlockRect(0);
    height->UnlockRect(0);

    // When the allocation fails no object has taken over the new texture, so it is released here.
    auto* derived = new (std::nothrow) Texture_(nullptr, device, made, source->m_info);
    if (!derived) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    // The map holds a counted reference to its source, while the source's pointer back is not
    // counted; counting both would keep the pair alive for ever. The map's first reference goes to
    // the caller.
    source->m_derived = derived;
    derived->m_sourceTexture = source;
    source->AddRef();
    *bump = derived;
    return S_OK;
}
