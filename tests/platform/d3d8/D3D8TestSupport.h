// Shared set-up for the Direct3D tests: the layer reached as the system reaches it (through
// "d3d8.dll"), a small headless device, and pixel read-back.
#pragma once

#include "d3d8/D3D8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace d3dtest {

// Direct3DCreate8 from the built-in module; null when OpenGL cannot be had.
IDirect3D8* CreateDirect3D();

// A picture read from a surface: ARGB words, top row first.
struct Picture {
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture ReadSurface(IDirect3DSurface8* surface);

// Channel helpers on ARGB words.
inline int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xff); }
inline int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xff); }
inline int Blue(uint32_t c) { return static_cast<int>(c & 0xff); }
inline int Alpha(uint32_t c) { return static_cast<int>(c >> 24); }

// True when every colour channel differs by at most `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance);

// A pre-transformed vertex with a colour and one coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A vertex in model space with a normal, a colour and one coordinate pair.
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kModelFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

D3DMATRIX Identity();
D3DMATRIX Translation(float x, float y, float z);
D3DMATRIX Scaling(float x, float y, float z);
// Left-handed perspective projection looking along +z.
D3DMATRIX PerspectiveFov(float fovY, float aspect, float zn, float zf);

// A test fixture with a headless 64 x 64 device (X8R8G8B8 back buffer unless a derived fixture
// asks otherwise, D24S8 depth-stencil).
class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 64;

    void SetUp() override;
    void TearDown() override;

    // The back buffer as drawn so far.
    Picture Back();
    // Fills the whole target with a pre-transformed quad of one colour (through the stages).
    void DrawScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z = 0.5f);
    // Puts the device in the plain state the drawing tests start from.
    void PlainState();
    // A texture of one level filled with `pixels` (ARGB, top row first).
    IDirect3DTexture8* MakeTexture(UINT width, UINT height, const std::vector<uint32_t>& pixels);

    // Derived fixtures may choose A8R8G8B8 to see the alpha a draw produced.
    D3DFORMAT backBufferFormat_ = D3DFMT_X8R8G8B8;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
};

}  // namespace d3dtest
