// The render pass: one call draws a list of scene objects lit by a list of lights into a back
// buffer as a view sees them, as the render parameter record asks: with planar mirror reflections,
// user clip planes, automatic near and far planes, background and fog, and a read-back hook that
// sees each finished picture before it is presented.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class BackBuffer_;
class Light_;
class Object_;
class View_;

// Mode word of the render parameter record.
constexpr uint32_t RENDER_PASS_MODE_MASK = 0xFFF;  // the pass mode
constexpr uint32_t RENDER_OUTLINE = 0x100;         // outline modes 0x100..0x103: higher bits ignored
constexpr uint32_t RENDER_WIREFRAME = 0x10000;
constexpr uint32_t RENDER_REFLECTIONS = 0x20000;
constexpr uint32_t RENDER_FINAL_PASS = 0x40000;   // set by RenderObjects only

// Pass modes with a meaning of their own.
constexpr uint32_t PASS_MODE_LIGHT_BUFFER = 3;
constexpr uint32_t PASS_MODE_STENCIL = 6;
constexpr uint32_t PASS_MODE_DEPTH_ONLY = 7;
constexpr uint32_t PASS_MODE_VISIBILITY = 8;

// What the read-back hook sees of one back-buffer part.
struct ReadBackInfo {
    uint32_t partIndex;
    uint32_t partCount;
    RECT backBufferRect;  // screen coordinates
    RECT partRect;
    uint32_t format;  // D3DFORMAT of the back buffer
    int32_t pitch;
    void* bits;  // the locked back buffer's first pixel, to be read (what is written there is lost)
};

// Splits object drawing into sub-passes: the pass asks for each whether to draw it, with a copy of
// the record that the filter may change.
class PassFilter {
public:
    virtual uint32_t GetSubPassCount() = 0;
    virtual bool PrepareSubPass(uint32_t index, void* scratch, RenderParamsStruct_TYP* params) = 0;

protected:
    ~PassFilter() = default;
};

// One visible mirror part of a RenderObjects call.
struct MirrorEntry {
    uint32_t object;
    uint32_t part;
    float plane[4];  // world space
    uint8_t grouped;
    int32_t group;
};

extern "C" {
// Draws the objects (null entries skipped) with the lights. 0; E_FAIL when the engine is not
// started, a device reset failed or a device was just reset to its window (the next call draws);
// E_INVALIDARG for a null record, back buffer or view; a frame to draw again (FrameToDrawAgain):
// E_OUTOFMEMORY where memory ran short for it, else the device's answer where it could not draw on
// or show its target. The record is restored on return, but for its out fields.
HRESULT RenderObjects(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                      Light_** lights);
// Draws one object alone over the clear colour (modes 0 to 5, optionally wireframe).
HRESULT RenderObject(BackBuffer_* backBuffer, View_* view, uint32_t mode, D3DCOLOR clearColour, Object_* object);
// Shows the record's back buffer cleared to one colour: the fog's where it fills the background,
// else the background's (its top colour), else the default background's. For a view whose frames
// fail: a clear takes no memory, and OpenGL is not asked about it (what ran short counts for the
// next frame). 0; E_OUTOFMEMORY where memory ran short for showing it, the device's answer where
// it could not clear or show the back buffer; E_FAIL and E_INVALIDARG as RenderObjects.
HRESULT PresentClearedBackBuffer(const RenderParamsStruct_TYP* params);
}

// Whether a frame that RenderObjects or RenderObject answered so is to be drawn again: memory ran
// short for it (E_OUTOFMEMORY), or OpenGL did not take its target's storage, which the device makes
// again (D3DERR_DRIVERINTERNALERROR). It was not shown.
bool FrameToDrawAgain(HRESULT result);

// One pass; a mirror plane makes it a reflected pass drawn where the stencil holds the reference. A
// limit (client coordinates) bounds what the stencil pass and a reflected pass draw (their mirrors'
// area), and lets a presenting pass redraw only it and what animated (see BackBufferLimitNextFrame).
// The final pass of a render with reflections takes the area (client coordinates) outside which
// the passes before it left the depth at 1.0, and clears depth only there.
HRESULT RenderObjectsPass(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects,
                          uint32_t lightCount, Light_** lights, const float* mirrorPlane, int32_t stencilReference,
                          const RECT* limit = nullptr, const RECT* depthArea = nullptr);

// Groups the entries in list order: an entry joins the group of an earlier one whose plane has
// nearly the same normal and distance. Answers the group planes; the first group is number 2.
std::vector<D3DXPLANE> GroupMirrors(std::vector<MirrorEntry>& entries);

// Whether part `part` of the object's model is a mirror surface seen from the eye (model space).
bool IsMirrorPart(uint32_t part, const RenderParamsStruct_TYP* params, Object_* object, const D3DXVECTOR3& eye);
