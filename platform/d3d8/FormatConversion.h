// Direct3D formats: sizes, what they may be used for, and how their pixels reach OpenGL.
//
// Lockable memory always holds pixels in the Direct3D layout (rows top first, pitch rounded up to
// four bytes). Textures keep that layout in OpenGL too: row 0 of a level is its top row, which
// makes texture coordinate (0, 0) the top-left corner as in Direct3D. Render targets are RGBA8 in
// OpenGL, read and written as B, G, R, A bytes (the memory order of a D3DCOLOR).
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3d8/Gl.h"

#include <vector>

namespace korvelin::d3d {

enum class Upload {
    Direct,   // handed to OpenGL as it is
    Palette,  // 8-bit indices looked up in the current texture palette, uploaded as RGBA8
    Bump,     // signed du, dv and an unsigned luminance, uploaded as RGBA float
};

struct FormatInfo {
    D3DFORMAT format;
    UINT bytesPerPixel;
    bool texture;       // may be a texture or an image surface
    bool renderTarget;  // may be a render target or a back buffer
    bool depthStencil;
    bool alpha;         // carries alpha
    // Upload for textures.
    Upload upload;
    GLenum internalFormat;
    GLenum glFormat;
    GLenum glType;
    bool alphaOne;  // the alpha channel reads 1 (X formats)
};

// Null for a format the layer does not handle.
const FormatInfo* FindFormat(D3DFORMAT format);

// Bytes per row of a lockable image: width x bytes per pixel rounded up to four bytes, the
// layout OpenGL's default unpack alignment reads.
UINT RowPitch(const FormatInfo& info, UINT width);

// 8-bit indices to RGBA8 rows (tightly packed), opaque.
void ExpandPalette(const BYTE* source, UINT sourcePitch, UINT width, UINT height, const PALETTEENTRY* palette,
                   std::vector<BYTE>* rgba);

// Bump formats to RGBA float rows (du, dv, luminance, 1), tightly packed.
void ExpandBump(D3DFORMAT format, const BYTE* source, UINT sourcePitch, UINT width, UINT height,
                std::vector<float>* rgba);

// Render-target pixels (B, G, R, A bytes) to and from a 32-bit target format. X formats read
// back with an opaque X byte.
void PackTargetRow(D3DFORMAT format, const BYTE* bgra, UINT width, BYTE* destination);
void UnpackTargetRow(D3DFORMAT format, const BYTE* source, UINT width, BYTE* bgra);

}  // namespace korvelin::d3d
