/*
 * Keeps the fixed-function state and works out what each change costs the next draw. A setter
 * drops a value equal to the stored one, otherwise stores it and marks the cheapest thing that
 * covers it: a uniform group's stamp, one stage's sampler flag, the program key or the OpenGL
 * state. SetDefaults fills the whole state without comparing and marks everything, so it belongs
 * before the first setter and wherever the state starts over. Render and stage states share flat
 * DWORD tables indexed by the Direct3D enum values, with floats kept as their bit patterns.
 */
#include "d3d8/DeviceState.h"

#include <cstring>

namespace korvelin::d3d {

namespace {

// Direct3D passes float render states as DWORDs holding the float's bits, so 1.0f is stored as
// 0x3f800000 and not as 1. Copying the bytes avoids the undefined behaviour of reading a float
// through a DWORD pointer. RenderStateFloat is the way back.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Render states the layer knows; others are refused.
bool KnownRenderState(DWORD state)
{
    // This list also guards the table index: SetRenderState writes renderStates_[state] only after
    // a match here, so a value such as 300, beyond the 256 entries, ends in the default case and
    // is refused.
    switch (state) {
    case D3DRS_ZENABLE: case D3DRS_FILLMODE: case D3DRS_SHADEMODE: case D3DRS_LINEPATTERN: case D3DRS_ZWRITEENABLE:
    case D3DRS_ALPHATESTENABLE: case D3DRS_LASTPIXEL: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_CULLMODE:
    case D3DRS_ZFUNC: case D3DRS_ALPHAREF: case D3DRS_ALPHAFUNC: case D3DRS_DITHERENABLE: case D3DRS_ALPHABLENDENABLE:
    case D3DRS_FOGENABLE: case D3DRS_SPECULARENABLE: case D3DRS_ZVISIBLE: case D3DRS_FOGCOLOR: case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY: case D3DRS_EDGEANTIALIAS: case D3DRS_ZBIAS:
    case D3DRS_RANGEFOGENABLE: case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS: case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK: case D3DRS_TEXTUREFACTOR: case D3DRS_WRAP0: case D3DRS_WRAP1: case D3DRS_WRAP2:
    case D3DRS_WRAP3: case D3DRS_WRAP4: case D3DRS_WRAP5: case D3DRS_WRAP6: case D3DRS_WRAP7: case D3DRS_CLIPPING:
    case D3DRS_LIGHTING: case D3DRS_AMBIENT: case D3DRS_FOGVERTEXMODE: case D3DRS_COLORVERTEX: case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS: case D3DRS_DIFFUSEMATERIALSOURCE: case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE: case D3DRS_VERTEXBLEND:
    case D3DRS_CLIPPLANEENABLE: case D3DRS_SOFTWAREVERTEXPROCESSING: case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSPRITEENABLE: case D3DRS_POINTSCALEENABLE: case D3DRS_POINTSCALE_A: case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: case D3DRS_MULTISAMPLEANTIALIAS: case D3DRS_MULTISAMPLEMASK: case D3DRS_PATCHEDGESTYLE:
    case D3DRS_PATCHSEGMENTS: case D3DRS_DEBUGMONITORTOKEN: case D3DRS_POINTSIZE_MAX:
    case D3DRS_INDEXEDVERTEXBLENDENABLE: case D3DRS_COLORWRITEENABLE: case D3DRS_TWEENFACTOR: case D3DRS_BLENDOP:
    case D3DRS_POSITIONORDER: case D3DRS_NORMALORDER:
        return true;
    default:
        return false;
    }
}

// The value 12 lies inside the range but is refused. The upper bound also keeps the type inside a
// stage's row of kStageStateCount entries.
bool KnownStageState(DWORD type) { return type >= D3DTSS_COLOROP && type <= D3DTSS_RESULTARG && type != 12; }

}  // namespace

const D3DMATRIX& IdentityMatrix()
{
    // Built once, on the first call, and shared from then on, so callers may hold the reference.
    // The empty braces zero the matrix, which leaves just the diagonal to fill in.
    static const D3DMATRIX identity = [] {
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }();
    return identity;
}

void DeviceState::SetDefaults(bool zEnable, const D3DVIEWPORT8& viewport)
{
    // Zero is the default for the states not named below, such as fog, alpha blending and the
    // stencil test, so a state whose default is not zero needs its own line after this.
    std::memset(renderStates_, 0, sizeof renderStates_);
    DWORD* rs = renderStates_;
    rs[D3DRS_ZENABLE] = zEnable ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xffffffff;
    rs[D3DRS_STENCILWRITEMASK] = 0xffffffff;
    rs[D3DRS_TEXTUREFACTOR] = 0xffffffff;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xffffffff;
    rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xf;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONORDER] = 3;  // cubic
    rs[D3DRS_NORMALORDER] = 1;    // linear

    std::memset(stageStates_, 0, sizeof stageStates_);
    for (DWORD s = 0; s < kMaxStages; ++s) {
        DWORD* ts = stageStates_[s];
        // Stage 0 modulates the texture with the current colour and the later stages are disabled,
        // so the defaults describe a single-texture setup.
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Each stage starts on the coordinate set of its own number: stage 3 reads set 3.
        ts[D3DTSS_TEXCOORDINDEX] = s;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        samplerDirty[s] = true;
    }

    world_ = view_ = projection_ = IdentityMatrix();
    for (D3DMATRIX& m : texture_)
        m = IdentityMatrix();
    viewport_ = viewport;
    // The old rectangle stays in scissor_, but Scissor() returns null while this flag is false.
    scissorOn_ = false;
    material_ = D3DMATERIAL8{};
    // Both lists are emptied together because Light and EnableLight check an index against the
    // size of lights_ and then read lightSet_ at the same index.
    lights_.clear();
    lightSet_.clear();
    std::memset(clipPlanes_, 0, sizeof clipPlanes_);
    fvf_ = 0;
    // The clock is not restarted with the rest of the state. Each group gets a stamp above any
    // given before, so a program that remembers an older stamp sees a change. A new group has to
    // stand before Count to be reached here.
    for (int g = 0; g < static_cast<int>(UniformGroup::Count); ++g)
        Touch(static_cast<UniformGroup>(g));
    keyDirty = true;
    glStateDirty = true;
}

// The state must be below kRenderStateCount, as it indexes the table directly. The stored bits are
// reinterpreted, not converted: after SetDefaults, D3DRS_POINTSIZE_MAX reads as 64.0f.
float DeviceState::RenderStateFloat(D3DRENDERSTATETYPE state) const
{
    float f;
    std::memcpy(&f, &renderStates_[state], sizeof f);
    return f;
}

void DeviceState::TouchRenderState(D3DRENDERSTATETYPE state)
{
    // States listed here reach the shader as uniforms alone, so changing the fog colour costs an
    // upload and no new program lookup. Anything else falls to the default, which marks both
    // flags; a state not sorted here is therefore looked at more often than needed, but never
    // missed.
    switch (state) {
    case D3DRS_AMBIENT:
        Touch(UniformGroup::Material);
        return;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
        Touch(UniformGroup::Fog);
        return;
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF:
        Touch(UniformGroup::Pixel);
        return;
    default:
        keyDirty = true;
        glStateDirty = true;
        return;
    }
}

bool DeviceState::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (!KnownRenderState(state))
        return false;
    // Setting the value already held still succeeds, but marks nothing.
    if (renderStates_[state] != value) {
        renderStates_[state] = value;
        TouchRenderState(state);
    }
    return true;
}

bool DeviceState::SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // Both checks come before the slot is formed, since stage and type index the table directly.
    if (stage >= kMaxStages || !KnownStageState(type))
        return false;
    DWORD& slot = stageStates_[stage][type];
    if (slot == value)
        return true;
    slot = value;
    switch (type) {
    case D3DTSS_ADDRESSU: case D3DTSS_ADDRESSV: case D3DTSS_ADDRESSW: case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER: case D3DTSS_MINFILTER: case D3DTSS_MIPFILTER: case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL: case D3DTSS_MAXANISOTROPY:
        // Only this stage is marked, so the samplers of the other stages need no update.
        samplerDirty[stage] = true;
        break;
    case D3DTSS_BUMPENVMAT00: case D3DTSS_BUMPENVMAT01: case D3DTSS_BUMPENVMAT10: case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE: case D3DTSS_BUMPENVLOFFSET:
        Touch(UniformGroup::Pixel);
        break;
    default:
        // What remains, such as the operations, their arguments, the coordinate index and the
        // transform flags, counts as part of the program key.
        keyDirty = true;
        break;
    }
    return true;
}

// Returns null for a state that has no matrix here, which SetTransform turns into false. Of the
// world matrices only D3DTS_WORLD is held; D3DTS_WORLD1 gives null. Texture states map by offset,
// so D3DTS_TEXTURE2 gives texture_[2].
const D3DMATRIX* DeviceState::Transform(D3DTRANSFORMSTATETYPE state) const
{
    switch (state) {
    case D3DTS_WORLD: return &world_;
    case D3DTS_VIEW: return &view_;
    case D3DTS_PROJECTION: return &projection_;
    default:
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
            return &texture_[state - D3DTS_TEXTURE0];
        return nullptr;
    }
}

bool DeviceState::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    // Reuses the const lookup so that reading and writing agree on the states they accept. Casting
    // const away is valid because this method runs on a non-const object.
    D3DMATRIX* target = const_cast<D3DMATRIX*>(Transform(state));
    if (!target)
        return false;
    // Callers set the same matrices again for every part they draw: nothing to upload then.
    if (std::memcmp(target, &matrix, sizeof matrix) == 0)
        return true;
    *target = matrix;
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        Touch(UniformGroup::TextureMatrix);
    } else {
        Touch(UniformGroup::Transform);
        // Light parameters are uploaded in camera space, so a new view makes them stale even
        // though no light was changed.
        if (state == D3DTS_VIEW)
            Touch(UniformGroup::Lights);
        if (state == D3DTS_PROJECTION)
            keyDirty = true;  // the fog distance depends on the kind of projection
    }
    return true;
}

void DeviceState::SetViewport(const D3DVIEWPORT8& viewport)
{
    if (std::memcmp(&viewport_, &viewport, sizeof viewport) == 0)
        return;
    viewport_ = viewport;
    Touch(UniformGroup::Viewport);
    // The viewport feeds both a uniform group and the OpenGL state, so both are marked.
    glStateDirty = true;
}

void DeviceState::SetScissor(const RECT* rect)
{
    // Nothing to do when null arrives with the scissor already off, or when the same rectangle
    // arrives with it on. The flag is tested before the bytes because a rectangle equal to the
    // stored one still matters while the scissor is off.
    if (!rect ? !scissorOn_ : scissorOn_ && std::memcmp(&scissor_, rect, sizeof *rect) == 0)
        return;
    scissorOn_ = rect != nullptr;
    scissor_ = rect ? *rect : RECT{};
    glStateDirty = true;
}

void DeviceState::SetMaterial(const D3DMATERIAL8& material)
{
    if (std::memcmp(&material_, &material, sizeof material) == 0)
        return;
    // Must run before the assignment below, while material_ still holds the old colour. Going from
    // specular (0, 0, 0) to (0, 0, 0.5) changes the key; going on to (0, 0, 0.8) only uploads new
    // uniforms.
    if (SpecularIsBlack(material) != SpecularIsBlack(material_))
        keyDirty = true;
    material_ = material;
    Touch(UniformGroup::Material);
}

void DeviceState::SetLight(DWORD index, const D3DLIGHT8& light)
{
    // Setting index 5 with two slots present grows both lists to six. Slots 2 to 4 then exist but
    // count as unset, so Light returns null for them.
    if (index >= lights_.size()) {
        // Room for both first: the slots grow together or not at all.
        lights_.reserve(index + 1);
        lightSet_.reserve(index + 1);
        lights_.resize(index + 1);
        lightSet_.resize(index + 1, false);
    }
    // The set flag is needed as well as the comparison: a new slot holds a zeroed light, and
    // setting an all-zero light there would otherwise look like no change and leave the slot
    // unset.
    if (lightSet_[index] && std::memcmp(&lights_[index].light, &light, sizeof light) == 0)
        return;
    // Only the parameters are replaced; a light that is enabled stays enabled.
    lights_[index].light = light;
    lightSet_[index] = true;
    Touch(UniformGroup::Lights);
    keyDirty = true;  // the light type is part of the program
}

bool DeviceState::EnableLight(DWORD index, bool enable)
{
    if (index >= lights_.size() || !lightSet_[index]) {
        // Enabling a light that was never set uses the default: a white directional light
        // shining along +z.
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        SetLight(index, light);
    }
    // Comes before the limit check, so enabling a light that is already on succeeds even with
    // kMaxLights enabled.
    if (lights_[index].enabled == enable)
        return true;
    if (enable && EnabledLights().size() >= kMaxLights)
        return false;
    lights_[index].enabled = enable;
    Touch(UniformGroup::Lights);
    keyDirty = true;
    return true;
}

// Stops at kMaxLights entries. With lights 1 and 4 enabled the result holds 1, 4 and a count of 2.
EnabledLightList DeviceState::EnabledLights() const
{
    EnabledLightList enabled;
    for (DWORD i = 0; i < lights_.size() && enabled.count < kMaxLights; ++i)
        if (lights_[i].enabled)
            enabled.indices[enabled.count++] = i;
    return enabled;
}

// The index must be below kMaxClipPlanes, as it is used directly. The sizes are taken from the
// member's row of four floats because the array parameter is really a pointer, and its sizeof
// would be that of a pointer.
void DeviceState::SetClipPlane(DWORD index, const float plane[4])
{
    if (std::memcmp(clipPlanes_[index], plane, sizeof clipPlanes_[index]) == 0)
        return;
    std::memcpy(clipPlanes_[index], plane, sizeof clipPlanes_[index]);
    Touch(UniformGroup::ClipPlanes);
}

void DeviceState::SetFvf(DWORD fvf)
{
    if (fvf_ != fvf) {
        fvf_ = fvf;
        // The vertex format takes part in the program choice but in no uniform group, so no stamp
        // is needed.
        keyDirty = true;
    }
}

}  // namespace korvelin::d3d
