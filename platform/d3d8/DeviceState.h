// The fixed-function state of a device as the Set* calls leave it, with Direct3D 8's defaults.
//
// The pipeline reads it when drawing. Every change stamps the group it belongs to, so that a
// program uploads only the uniforms that changed since it last drew, and marks whether the
// program choice or the OpenGL render state must be looked at again.
#pragma once

#include "d3d8/D3D8Types.h"

#include <cstdint>
#include <vector>

namespace korvelin::d3d {

constexpr DWORD kMaxStages = 8;
constexpr DWORD kMaxLights = 8;  // lights that may be enabled at once
constexpr DWORD kMaxClipPlanes = 6;
constexpr DWORD kRenderStateCount = 256;
constexpr DWORD kStageStateCount = 32;

enum class UniformGroup {
    Transform,     // world, view and projection
    Lights,        // light parameters (camera space, so also the view)
    Material,      // material and ambient
    Fog,           // fog colour, start, end, density
    Pixel,         // texture factor, alpha reference, bump-mapping matrices
    TextureMatrix, // texture transforms
    ClipPlanes,
    Viewport,
    Count,
};

struct LightSlot {
    D3DLIGHT8 light{};
    bool enabled = false;
};

// The enabled lights' indices in index order, at most kMaxLights, held without an allocation: a
// draw reads them for its program and its uniforms.
struct EnabledLightList {
    DWORD indices[kMaxLights] = {};
    size_t count = 0;

    size_t size() const { return count; }
    DWORD operator[](size_t i) const { return indices[i]; }
};

class DeviceState {
public:
    // Direct3D 8's defaults; `zEnable` follows the automatic depth buffer.
    void SetDefaults(bool zEnable, const D3DVIEWPORT8& viewport);

    DWORD RenderState(D3DRENDERSTATETYPE state) const { return renderStates_[state]; }
    float RenderStateFloat(D3DRENDERSTATETYPE state) const;
    // False for a state the layer does not know.
    bool SetRenderState(D3DRENDERSTATETYPE state, DWORD value);

    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const { return stageStates_[stage][type]; }
    bool SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);

    const D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE state) const;
    bool SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    const D3DMATRIX& World() const { return world_; }
    const D3DMATRIX& View() const { return view_; }
    const D3DMATRIX& Projection() const { return projection_; }
    const D3DMATRIX& TextureMatrix(DWORD stage) const { return texture_[stage]; }

    const D3DVIEWPORT8& Viewport() const { return viewport_; }
    void SetViewport(const D3DVIEWPORT8& viewport);
    // The rectangle drawing and clears are limited to, or null.
    const RECT* Scissor() const { return scissorOn_ ? &scissor_ : nullptr; }
    void SetScissor(const RECT* rect);

    const D3DMATERIAL8& Material() const { return material_; }
    // A material whose specular colour turns black or stops being black changes the program.
    void SetMaterial(const D3DMATERIAL8& material);

    // Lights: any index may be set; enabling an unset index sets the default light there. A slot
    // that memory runs short for throws std::bad_alloc and changes nothing.
    const std::vector<LightSlot>& Lights() const { return lights_; }
    const LightSlot* Light(DWORD index) const { return index < lights_.size() && lightSet_[index] ? &lights_[index] : nullptr; }
    void SetLight(DWORD index, const D3DLIGHT8& light);
    bool EnableLight(DWORD index, bool enable);  // false when too many lights would be enabled
    EnabledLightList EnabledLights() const;

    const float* ClipPlane(DWORD index) const { return clipPlanes_[index]; }
    void SetClipPlane(DWORD index, const float plane[4]);

    DWORD Fvf() const { return fvf_; }
    void SetFvf(DWORD fvf);

    uint64_t Stamp(UniformGroup group) const { return stamps_[static_cast<int>(group)]; }
    void Touch(UniformGroup group) { stamps_[static_cast<int>(group)] = ++clock_; }
    // Anything the program choice depends on changed.
    bool keyDirty = true;
    // Render states that map onto OpenGL state changed.
    bool glStateDirty = true;
    // Per stage: sampler parameters changed.
    bool samplerDirty[kMaxStages] = {};

private:
    void TouchRenderState(D3DRENDERSTATETYPE state);

    DWORD renderStates_[kRenderStateCount] = {};
    DWORD stageStates_[kMaxStages][kStageStateCount] = {};
    D3DMATRIX world_{};
    D3DMATRIX view_{};
    D3DMATRIX projection_{};
    D3DMATRIX texture_[kMaxStages]{};
    D3DVIEWPORT8 viewport_{};
    RECT scissor_{};
    bool scissorOn_ = false;
    D3DMATERIAL8 material_{};
    std::vector<LightSlot> lights_;
    std::vector<bool> lightSet_;
    float clipPlanes_[kMaxClipPlanes][4] = {};
    DWORD fvf_ = 0;
    uint64_t clock_ = 0;
    uint64_t stamps_[static_cast<int>(UniformGroup::Count)] = {};
};

const D3DMATRIX& IdentityMatrix();

// The material reflects no specular light: its specular red, green and blue are all zero.
inline bool SpecularIsBlack(const D3DMATERIAL8& material)
{
    return material.Specular.r == 0.0f && material.Specular.g == 0.0f && material.Specular.b == 0.0f;
}

}  // namespace korvelin::d3d
