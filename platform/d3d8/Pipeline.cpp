/*
 * Turns Direct3D 8 fixed-function state into OpenGL state for a draw. Initialise must run first
 * with the context current; Prepare then finds the shader program for the state, uploads its
 * uniforms and applies render state, textures and samplers, while BindVertices and BindIndices set
 * the draw's buffers. Much of this is compared with what was last sent and skipped when unchanged,
 * so those records must match OpenGL: code that deletes a texture or buffer has to report it
 * through ForgetTexture or ForgetBuffer.
 */
#include "d3d8/Pipeline.h"

#include "d3d8/MatrixMath.h"

#include <cmath>
#include <cstring>

namespace korvelin::d3d {

namespace {

// Direct3D passes float states as DWORDs holding the float's bits: 0x3f800000 gives 1.0. A cast
// would convert the number instead, and memcpy keeps to the aliasing rules.
float Bits(DWORD d)
{
    float f;
    std::memcpy(&f, &d, sizeof f);
    return f;
}

// Reorders packed A, R, G, B into r, g, b, a from 0 to 1: 0x80ff0000 gives 1, 0, 0 and 128 / 255 =
// 0.502.
void ColorToFloats(D3DCOLOR c, float out[4])
{
    out[0] = static_cast<float>((c >> 16) & 0xff) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xff) / 255.0f;
    out[2] = static_cast<float>(c & 0xff) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xff) / 255.0f;
}

GLenum CompareFunction(DWORD func)
{
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names cross over: Direct3D's INCRSAT stops at the maximum like GL_INCR, while its plain INCR
// wraps like GL_INCR_WRAP. With 8 stencil bits, 255 stays 255 in the first case and becomes 0 in
// the second.
GLenum StencilOperation(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// The two BOTH values set source and destination at once, so TranslateRenderState handles them as
// a source before it comes here.
GLenum BlendFactor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

void SetEnabled(GLenum capability, bool enabled)
{
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

}  // namespace

void Pipeline::Initialise(const GlImplementationInfo& info)
{
    // Only the address is kept, so info must outlive every later Prepare.
    info_ = &info;
    // The core profile needs a vertex array object for drawing; this one holds the attribute
    // pointers and the index buffer binding set further down.
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenSamplers(kMaxStages, samplers_);
    // Each sampler sits on the unit of its own stage and overrides the settings of the texture
    // bound there, so ApplySampler can change a stage without touching the texture.
    for (DWORD s = 0; s < kMaxStages; ++s)
        glBindSampler(s, samplers_[s]);
    // Flat shading takes the colour of a triangle's first vertex, as in Direct3D.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Targets keep the top row first, so Direct3D's clockwise is OpenGL's counter-clockwise.
    glFrontFace(GL_CCW);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Needs the context that made these names to be current. They are zeroed because OpenGL ignores
// name 0 when deleting, and clearing keyValid_ makes the next Prepare look up a program again
// instead of using one that is gone.
void Pipeline::Release()
{
    programs_.Clear();
    if (vertexArray_)
        glDeleteVertexArrays(1, &vertexArray_);
    glDeleteSamplers(kMaxStages, samplers_);
    vertexArray_ = 0;
    std::memset(samplers_, 0, sizeof samplers_);
    program_ = nullptr;
    keyValid_ = false;
}

// Has to succeed before the draw call. Without a program it returns early, so uniforms, render
// state and textures stay as they were, and glStateDirty and samplerDirty remain set for the next
// attempt.
HRESULT Pipeline::Prepare(DeviceState& state, const VertexLayout& layout, const StageBinding bindings[kMaxStages])
{
    bool kindsChanged = false;
    // The kind of texture on a stage is part of the shader key, so a change of kind needs another
    // key, while another texture of the same kind only needs a new binding.
    for (DWORD s = 0; s < kMaxStages; ++s)
        kindsChanged = kindsChanged || kinds_[s] != bindings[s].kind;
    if (!keyValid_ || state.keyDirty || kindsChanged || layout.fvf != layoutFvf_) {
        // The key is not taken for made until its program is found: memory that runs short for
        // the program leaves it to be made by the next draw.
        keyValid_ = false;
        for (DWORD s = 0; s < kMaxStages; ++s)
            kinds_[s] = bindings[s].kind;
        layoutFvf_ = layout.fvf;
        key_ = MakeShaderKey(state, layout, kinds_);
        bool shortOfMemory = false;
        Program* program = programs_.Find(key_, &shortOfMemory);
        if (!program) {
            program_ = nullptr;
            glUseProgram(0);
            if (shortOfMemory)
                return E_OUTOFMEMORY;
            // This failure is remembered: until the key changes, later draws skip the search and
            // fail at the test of program_ below. After a shortage of memory keyValid_ stays false
            // instead, so the search is repeated.
            keyValid_ = true;
            state.keyDirty = false;
            return D3DERR_INVALIDCALL;
        }
        keyValid_ = true;
        state.keyDirty = false;
        glUseProgram(program->name);
        program_ = program;
    }
    if (!program_)
        return D3DERR_INVALIDCALL;
    // glUniform calls write to the program in use, so this has to follow glUseProgram.
    UploadUniforms(*program_, state);

    // Pre-transformed layouts use another depth range and no clip planes, so switching between the
    // two kinds needs a pass even when no render state changed.
    if (state.glStateDirty || !appliedValid_ || lastPretransformed_ != layout.pretransformed) {
        ApplyRenderState(state, layout.pretransformed);
        state.glStateDirty = false;
        lastPretransformed_ = layout.pretransformed;
    }

    for (DWORD s = 0; s < key_.stageCount; ++s) {
        // A stage the shader does not sample keeps its old binding and its samplerDirty flag, so a
        // pending sampler change is applied once a program uses the stage.
        if (!key_.stages[s].texture)
            continue;
        if (boundTextures_[s] != bindings[s].texture) {
            glActiveTexture(GL_TEXTURE0 + s);
            glBindTexture(GL_TEXTURE_2D, bindings[s].texture);
            boundTextures_[s] = bindings[s].texture;
        }
        if (state.samplerDirty[s]) {
            ApplySampler(s, state);
            state.samplerDirty[s] = false;
        }
    }
    return D3D_OK;
}

void Pipeline::UploadUniforms(Program& program, const DeviceState& state)
{
    const ProgramUniforms& u = program.uniforms;
    // Uniform values belong to the program object, so each program remembers the stamp it last
    // took for a group. If it holds 4 and the state is at 6, the group is sent once and 6 is kept,
    // however many changes came between.
    auto stale = [&](UniformGroup group) {
        uint64_t& seen = program.uploaded[static_cast<int>(group)];
        const uint64_t now = state.Stamp(group);
        if (seen == now)
            return false;
        seen = now;
        return true;
    };

    if (stale(UniformGroup::Transform)) {
        const D3DMATRIX worldView = Multiply(state.World(), state.View());
        const D3DMATRIX viewProj = Multiply(state.View(), state.Projection());
        // A location of -1 means the program has no such active uniform, so the product need not
        // be computed.
        if (u.worldViewProj >= 0) {
            const D3DMATRIX wvp = Multiply(worldView, state.Projection());
            // Sent without transposing: Direct3D stores the matrix row by row for v * M, and
            // OpenGL reads the same 16 floats as columns, which is the transpose that M * v needs.
            // The translation sits in elements 12 to 14 in both views.
            glUniformMatrix4fv(u.worldViewProj, 1, GL_FALSE, &wvp.m[0][0]);
        }
        if (u.worldView >= 0)
            glUniformMatrix4fv(u.worldView, 1, GL_FALSE, &worldView.m[0][0]);
        if (u.normalMatrix >= 0) {
            float n[9];
            NormalMatrix(worldView, n);
            glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, n);
        }
        if (u.world >= 0)
            glUniformMatrix4fv(u.world, 1, GL_FALSE, &state.World().m[0][0]);
        if (u.viewProj >= 0)
            glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &viewProj.m[0][0]);
    }
    if (stale(UniformGroup::Viewport) && u.viewport >= 0) {
        const D3DVIEWPORT8& vp = state.Viewport();
        // An empty viewport counts as one pixel, which avoids dividing by zero below.
        const float w = static_cast<float>(vp.Width ? vp.Width : 1);
        const float h = static_cast<float>(vp.Height ? vp.Height : 1);
        // Pre-transformed positions are in pixels, so they get the viewport origin and a scale to
        // the 2 units that clip space spans: 2 / 640 per pixel for a width of 640. Other vertices
        // get 1 / 640, half a pixel in those units.
        if (program.key.pretransformed)
            glUniform4f(u.viewport, static_cast<float>(vp.X), static_cast<float>(vp.Y), 2.0f / w, 2.0f / h);
        else
            glUniform4f(u.viewport, 1.0f / w, 1.0f / h, 0.0f, 0.0f);
    }
    if (stale(UniformGroup::ClipPlanes) && u.clipPlane >= 0) {
        float planes[kMaxClipPlanes * 4];
        for (DWORD i = 0; i < kMaxClipPlanes; ++i)
            std::memcpy(&planes[i * 4], state.ClipPlane(i), 4 * sizeof(float));
        glUniform4fv(u.clipPlane, kMaxClipPlanes, planes);
    }
    if (stale(UniformGroup::TextureMatrix) && u.texMatrix >= 0) {
        float matrices[kMaxStages * 16];
        for (DWORD s = 0; s < kMaxStages; ++s)
            std::memcpy(&matrices[s * 16], &state.TextureMatrix(s).m[0][0], 16 * sizeof(float));
        glUniformMatrix4fv(u.texMatrix, kMaxStages, GL_FALSE, matrices);
    }
    if (stale(UniformGroup::Material) && u.material >= 0) {
        const D3DMATERIAL8& m = state.Material();
        const float colors[16] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a,
                                  m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a,
                                  m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a,
                                  m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
        glUniform4fv(u.material, 4, colors);
        glUniform1f(u.power, m.Power);
        // The global ambient light travels with the material, so a change of D3DRS_AMBIENT must
        // renew the Material stamp too.
        float ambient[4];
        ColorToFloats(state.RenderState(D3DRS_AMBIENT), ambient);
        glUniform4fv(u.ambient, 1, ambient);
    }
    if (stale(UniformGroup::Lights) && u.lightDiffuse >= 0) {
        // Room for eight lights, at 4 or 3 floats each; kMaxLights and the number of enabled
        // lights must not exceed that. Enabled lights are packed from slot 0 whatever their
        // Direct3D index, and unused slots stay zero.
        float diffuse[32] = {}, specular[32] = {}, ambient[32] = {}, attenuation[32] = {}, spot[32] = {};
        float position[24] = {}, direction[24] = {};
        const EnabledLightList enabled = state.EnabledLights();
        for (size_t i = 0; i < enabled.size(); ++i) {
            const D3DLIGHT8& l = state.Lights()[enabled[i]].light;
            const D3DCOLORVALUE* colors[3] = {&l.Diffuse, &l.Specular, &l.Ambient};
            float* targets[3] = {diffuse, specular, ambient};
            for (int c = 0; c < 3; ++c) {
                targets[c][i * 4 + 0] = colors[c]->r;
                targets[c][i * 4 + 1] = colors[c]->g;
                targets[c][i * 4 + 2] = colors[c]->b;
                targets[c][i * 4 + 3] = colors[c]->a;
            }
            // Lights are sent in view space, so a new view matrix must renew the Lights stamp as
            // well as the Transform stamp.
            const D3DVECTOR p = TransformPoint(l.Position, state.View());
            D3DVECTOR d = TransformDirection(l.Direction, state.View());
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A zero direction is left as it is, since dividing by its length would give NaN.
            if (length > 0) {
                d.x /= length;
                d.y /= length;
                d.z /= length;
            }
            position[i * 3] = p.x;
            position[i * 3 + 1] = p.y;
            position[i * 3 + 2] = p.z;
            direction[i * 3] = d.x;
            direction[i * 3 + 1] = d.y;
            direction[i * 3 + 2] = d.z;
            attenuation[i * 4] = l.Attenuation0;
            attenuation[i * 4 + 1] = l.Attenuation1;
            attenuation[i * 4 + 2] = l.Attenuation2;
            attenuation[i * 4 + 3] = l.Range;
            // Theta and Phi are full cone angles in radians. Half of each is the angle from the
            // axis, and its cosine can be compared with a dot product: a Theta of 60 degrees gives
            // cos 30 = 0.866.
            spot[i * 4] = std::cos(l.Theta / 2);
            spot[i * 4 + 1] = std::cos(l.Phi / 2);
            spot[i * 4 + 2] = l.Falloff;
        }
        glUniform4fv(u.lightDiffuse, kMaxLights, diffuse);
        glUniform4fv(u.lightSpecular, kMaxLights, specular);
        glUniform4fv(u.lightAmbient, kMaxLights, ambient);
        glUniform3fv(u.lightPosition, kMaxLights, position);
        glUniform3fv(u.lightDirection, kMaxLights, direction);
        glUniform4fv(u.lightAttenuation, kMaxLights, attenuation);
        glUniform4fv(u.lightSpot, kMaxLights, spot);
    }
    if (stale(UniformGroup::Fog)) {
        const float start = state.RenderStateFloat(D3DRS_FOGSTART);
        const float end = state.RenderStateFloat(D3DRS_FOGEND);
        const float range = end - start;
        // With start == end everything at or beyond the end is fogged.
        const float scale = range != 0.0f ? 1.0f / range : 1e30f;
        if (u.fogParams >= 0)
            glUniform4f(u.fogParams, start, end, state.RenderStateFloat(D3DRS_FOGDENSITY), scale);
        if (u.fogColor >= 0) {
            float color[4];
            ColorToFloats(state.RenderState(D3DRS_FOGCOLOR), color);
            glUniform4fv(u.fogColor, 1, color);
        }
    }
    if (stale(UniformGroup::Pixel)) {
        if (u.textureFactor >= 0) {
            float factor[4];
            ColorToFloats(state.RenderState(D3DRS_TEXTUREFACTOR), factor);
            glUniform4fv(u.textureFactor, 1, factor);
        }
        // Kept on the 0 to 255 scale, unlike the colours: a reference of 128 goes up as 128.0.
        if (u.alphaRef >= 0)
            glUniform1f(u.alphaRef, static_cast<float>(state.RenderState(D3DRS_ALPHAREF) & 0xff));
        if (u.bumpMatrix >= 0) {
            // One vec4 per stage holds the matrix in the order 00, 01, 10, 11; the last two
            // luminance components stay zero.
            float matrix[kMaxStages * 4], luminance[kMaxStages * 4] = {};
            for (DWORD s = 0; s < kMaxStages; ++s) {
                matrix[s * 4] = Bits(state.StageState(s, D3DTSS_BUMPENVMAT00));
                matrix[s * 4 + 1] = Bits(state.StageState(s, D3DTSS_BUMPENVMAT01));
                matrix[s * 4 + 2] = Bits(state.StageState(s, D3DTSS_BUMPENVMAT10));
                matrix[s * 4 + 3] = Bits(state.StageState(s, D3DTSS_BUMPENVMAT11));
                luminance[s * 4] = Bits(state.StageState(s, D3DTSS_BUMPENVLSCALE));
                luminance[s * 4 + 1] = Bits(state.StageState(s, D3DTSS_BUMPENVLOFFSET));
            }
            glUniform4fv(u.bumpMatrix, kMaxStages, matrix);
            glUniform4fv(u.bumpLuminance, kMaxStages, luminance);
        }
    }
}

GlRenderState Pipeline::TranslateRenderState(const DeviceState& state, bool pretransformed) const
{
    GlRenderState gl;
    const D3DVIEWPORT8& vp = state.Viewport();
    gl.viewport[0] = static_cast<GLint>(vp.X);
    gl.viewport[1] = static_cast<GLint>(vp.Y);
    gl.viewport[2] = static_cast<GLsizei>(vp.Width);
    gl.viewport[3] = static_cast<GLsizei>(vp.Height);
    // Pre-transformed vertices carry their depth-buffer value.
    gl.depthRange[0] = pretransformed ? 0.0f : vp.MinZ;
    gl.depthRange[1] = pretransformed ? 1.0f : vp.MaxZ;
    if (const RECT* scissor = state.Scissor()) {
        gl.scissor = true;
        // A RECT's right and bottom are exclusive, while OpenGL wants a size: left 10 and right
        // 110 give a width of 100. The top is not flipped, because targets keep their top row at
        // row 0.
        gl.scissorBox[0] = static_cast<GLint>(scissor->left);
        gl.scissorBox[1] = static_cast<GLint>(scissor->top);
        gl.scissorBox[2] = static_cast<GLint>(scissor->right - scissor->left);
        gl.scissorBox[3] = static_cast<GLint>(scissor->bottom - scissor->top);
    }

    const DWORD cull = state.RenderState(D3DRS_CULLMODE);
    // Other modes turn culling off, and cullFace then has no effect. Front faces are Direct3D's
    // clockwise ones, so culling CW removes GL_FRONT.
    gl.cull = cull == D3DCULL_CW || cull == D3DCULL_CCW;
    gl.cullFace = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    const DWORD fill = state.RenderState(D3DRS_FILLMODE);
    gl.polygonMode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;

    // D3DZB_USEW counts as on too. With the test off OpenGL writes no depth either, whatever
    // depthWrite says.
    gl.depthTest = state.RenderState(D3DRS_ZENABLE) != D3DZB_FALSE;
    gl.depthWrite = state.RenderState(D3DRS_ZWRITEENABLE) != 0;
    gl.depthFunc = CompareFunction(state.RenderState(D3DRS_ZFUNC));
    gl.depthBias = static_cast<float>(state.RenderState(D3DRS_ZBIAS));

    gl.stencil = state.RenderState(D3DRS_STENCILENABLE) != 0;
    gl.stencilFunc = CompareFunction(state.RenderState(D3DRS_STENCILFUNC));
    gl.stencilRef = static_cast<GLint>(state.RenderState(D3DRS_STENCILREF));
    gl.stencilMask = state.RenderState(D3DRS_STENCILMASK);
    gl.stencilOps[0] = StencilOperation(state.RenderState(D3DRS_STENCILFAIL));
    gl.stencilOps[1] = StencilOperation(state.RenderState(D3DRS_STENCILZFAIL));
    gl.stencilOps[2] = StencilOperation(state.RenderState(D3DRS_STENCILPASS));
    gl.stencilWriteMask = state.RenderState(D3DRS_STENCILWRITEMASK);

    gl.blend = state.RenderState(D3DRS_ALPHABLENDENABLE) != 0;
    const DWORD source = state.RenderState(D3DRS_SRCBLEND);
    // These two source values fix both factors, and D3DRS_DESTBLEND is not read.
    if (source == D3DBLEND_BOTHSRCALPHA) {
        gl.blendFactors[0] = GL_SRC_ALPHA;
        gl.blendFactors[1] = GL_ONE_MINUS_SRC_ALPHA;
    } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
        gl.blendFactors[0] = GL_ONE_MINUS_SRC_ALPHA;
        gl.blendFactors[1] = GL_SRC_ALPHA;
    } else {
        gl.blendFactors[0] = BlendFactor(source);
        gl.blendFactors[1] = BlendFactor(state.RenderState(D3DRS_DESTBLEND));
    }
    gl.blendEquation = BlendEquation(state.RenderState(D3DRS_BLENDOP));
    gl.colorMask = state.RenderState(D3DRS_COLORWRITEENABLE) & 0xf;

    const DWORD planes = pretransformed ? 0 : state.RenderState(D3DRS_CLIPPLANEENABLE);
    const int available = info_->maxClipDistances < static_cast<int>(kMaxClipPlanes) ? info_->maxClipDistances
                                                                                       : static_cast<int>(kMaxClipPlanes);
    // Planes beyond those OpenGL offers are dropped: with 6 available the mask is (1 << 6) - 1 =
    // 63, and with none the result is 0.
    gl.clipDistances = available > 0 ? planes & ((1u << available) - 1) : 0;
    return gl;
}

// applied_ stands for what OpenGL has now. Code that sets any of this state elsewhere has to
// invalidate the record, or a needed call is skipped because the values seem equal.
void Pipeline::ApplyRenderState(const DeviceState& state, bool pretransformed)
{
    const GlRenderState gl = TranslateRenderState(state, pretransformed);
    // Only what differs from what OpenGL already has; after InvalidateRenderState everything.
    const bool all = !appliedValid_;
    const GlRenderState& was = applied_;
    if (all || std::memcmp(gl.viewport, was.viewport, sizeof gl.viewport) != 0)
        glViewport(gl.viewport[0], gl.viewport[1], gl.viewport[2], gl.viewport[3]);
    if (all || gl.depthRange[0] != was.depthRange[0] || gl.depthRange[1] != was.depthRange[1])
        glDepthRange(gl.depthRange[0], gl.depthRange[1]);
    if (all || gl.scissor != was.scissor)
        SetEnabled(GL_SCISSOR_TEST, gl.scissor);
    if (gl.scissor && (all || std::memcmp(gl.scissorBox, was.scissorBox, sizeof gl.scissorBox) != 0))
        glScissor(gl.scissorBox[0], gl.scissorBox[1], gl.scissorBox[2], gl.scissorBox[3]);
    if (all || gl.cull != was.cull)
        SetEnabled(GL_CULL_FACE, gl.cull);
    if (all || gl.cullFace != was.cullFace)
        glCullFace(gl.cullFace);
    if (all || gl.polygonMode != was.polygonMode)
        glPolygonMode(GL_FRONT_AND_BACK, gl.polygonMode);

    if (all || gl.depthTest != was.depthTest)
        SetEnabled(GL_DEPTH_TEST, gl.depthTest);
    if (all || gl.depthWrite != was.depthWrite)
        glDepthMask(gl.depthWrite ? GL_TRUE : GL_FALSE);
    if (all || gl.depthFunc != was.depthFunc)
        glDepthFunc(gl.depthFunc);
    // A larger Direct3D bias brings a surface nearer, which in OpenGL is a negative offset: 3
    // becomes -3 units. Filled, line and point polygon modes each have their own enable, so all
    // three follow the bias.
    if (all || gl.depthBias != was.depthBias) {
        const bool bias = gl.depthBias != 0.0f;
        SetEnabled(GL_POLYGON_OFFSET_FILL, bias);
        SetEnabled(GL_POLYGON_OFFSET_LINE, bias);
        SetEnabled(GL_POLYGON_OFFSET_POINT, bias);
        glPolygonOffset(0.0f, -gl.depthBias);
    }

    if (all || gl.stencil != was.stencil)
        SetEnabled(GL_STENCIL_TEST, gl.stencil);
    if (all || gl.stencilFunc != was.stencilFunc || gl.stencilRef != was.stencilRef || gl.stencilMask != was.stencilMask)
        glStencilFunc(gl.stencilFunc, gl.stencilRef, gl.stencilMask);
    if (all || std::memcmp(gl.stencilOps, was.stencilOps, sizeof gl.stencilOps) != 0)
        glStencilOp(gl.stencilOps[0], gl.stencilOps[1], gl.stencilOps[2]);
    if (all || gl.stencilWriteMask != was.stencilWriteMask)
        glStencilMask(gl.stencilWriteMask);

    if (all || gl.blend != was.blend)
        SetEnabled(GL_BLEND, gl.blend);
    if (all || gl.blendFactors[0] != was.blendFactors[0] || gl.blendFactors[1] != was.blendFactors[1])
        glBlendFunc(gl.blendFactors[0], gl.blendFactors[1]);
    if (all || gl.blendEquation != was.blendEquation)
        glBlendEquation(gl.blendEquation);
    if (all || gl.colorMask != was.colorMask)
        glColorMask((gl.colorMask & D3DCOLORWRITEENABLE_RED) != 0, (gl.colorMask & D3DCOLORWRITEENABLE_GREEN) != 0,
                    (gl.colorMask & D3DCOLORWRITEENABLE_BLUE) != 0, (gl.colorMask & D3DCOLORWRITEENABLE_ALPHA) != 0);

    const int available = info_->maxClipDistances < static_cast<int>(kMaxClipPlanes) ? info_->maxClipDistances
                                                                                       : static_cast<int>(kMaxClipPlanes);
    // Each plane has its own enable. Going from mask 3 to mask 1 only disables clip distance 1.
    for (int i = 0; i < available; ++i) {
        const DWORD bit = 1u << i;
        if (all || (gl.clipDistances & bit) != (was.clipDistances & bit))
            SetEnabled(GL_CLIP_DISTANCE0 + i, (gl.clipDistances & bit) != 0);
    }
    applied_ = gl;
    appliedValid_ = true;
}

void Pipeline::ApplySampler(DWORD stage, const DeviceState& state)
{
    const GLuint sampler = samplers_[stage];
    auto wrap = [this](DWORD mode) -> GLint {
        switch (mode) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        // Without support for mirrored clamping, plain mirroring stands in: it looks the same for
        // coordinates from -1 to 1 but goes on repeating beyond them.
        case D3DTADDRESS_MIRRORONCE: return info_->mirrorClampToEdge ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
        }
    };
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(state.StageState(stage, D3DTSS_ADDRESSU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(state.StageState(stage, D3DTSS_ADDRESSV)));
    float border[4];
    ColorToFloats(state.StageState(stage, D3DTSS_BORDERCOLOR), border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    // Filters above LINEAR, such as anisotropic, are treated as linear.
    const bool magLinear = state.StageState(stage, D3DTSS_MAGFILTER) >= D3DTEXF_LINEAR;
    const bool minLinear = state.StageState(stage, D3DTSS_MINFILTER) >= D3DTEXF_LINEAR;
    const DWORD mip = state.StageState(stage, D3DTSS_MIPFILTER);
    GLint minFilter;
    // OpenGL joins two choices in one value, the filter within a level and the one between levels:
    // linear minification with point mipmapping gives GL_LINEAR_MIPMAP_NEAREST. Without mipmapping
    // only the base level is read.
    if (mip == D3DTEXF_NONE)
        minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    else if (mip == D3DTEXF_POINT)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, Bits(state.StageState(stage, D3DTSS_MIPMAPLODBIAS)));
    // D3DTSS_MAXMIPLEVEL is the index of the most detailed level allowed, so it becomes the lower
    // limit of the level of detail: with 2, mipmapping passes over levels 0 and 1.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(state.StageState(stage, D3DTSS_MAXMIPLEVEL)));
}

// base is a byte offset added to that of each attribute. Nothing is set when buffer, base, stride
// and vertex format all match the last call, so layouts with the same fvf must have the same
// offsets.
void Pipeline::BindVertices(const VertexLayout& layout, GLuint buffer, uintptr_t base, UINT stride)
{
    if (buffer == vertexBuffer_ && base == vertexBase_ && stride == vertexStride_ && layout.fvf == vertexFvf_)
        return;
    vertexBuffer_ = buffer;
    vertexBase_ = base;
    vertexStride_ = stride;
    vertexFvf_ = layout.fvf;
    // glVertexAttribPointer records the buffer bound at that moment, so the binding must come
    // first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    auto pointer = [&](int location, bool present, GLint size, GLenum type, GLboolean normalized, uintptr_t offset) {
        // Returning here also keeps the negative offset of a missing element, which the cast turns
        // into a huge number, from being used.
        if (!present) {
            glDisableVertexAttribArray(location);
            return;
        }
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, type, normalized, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(base + offset));
    };
    pointer(kAttribPosition, true, static_cast<GLint>(layout.positionSize), GL_FLOAT, GL_FALSE, layout.positionOffset);
    pointer(kAttribNormal, layout.normalOffset >= 0, 3, GL_FLOAT, GL_FALSE, static_cast<uintptr_t>(layout.normalOffset));
    // A D3DCOLOR is B, G, R, A in memory.
    pointer(kAttribDiffuse, layout.diffuseOffset >= 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
            static_cast<uintptr_t>(layout.diffuseOffset));
    pointer(kAttribSpecular, layout.specularOffset >= 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
            static_cast<uintptr_t>(layout.specularOffset));
    // Runs over every texture coordinate slot, not only those in use, to switch off arrays left on
    // by an earlier layout with more sets.
    for (UINT i = 0; i < D3DDP_MAXTEXCOORD; ++i)
        pointer(kAttribTexCoord0 + static_cast<int>(i), i < layout.texCoordCount, static_cast<GLint>(layout.texCoordSize[i]),
                GL_FLOAT, GL_FALSE, layout.texCoordOffset[i]);
}

// Needed when a texture is deleted: OpenGL may give its name to a new texture, which Prepare would
// then take for already bound. Zero is also what a unit falls back to when its texture is deleted.
void Pipeline::ForgetTexture(GLuint name)
{
    for (GLuint& bound : boundTextures_)
        if (bound == name)
            bound = 0;
}

void Pipeline::ForgetBuffer(GLuint name)
{
    // Buffer names can be reused as well. The impossible vertex format makes the next BindVertices
    // set the pointers again, even if buffer, base and stride look unchanged.
    if (vertexBuffer_ == name) {
        vertexBuffer_ = 0;
        vertexFvf_ = 0xffffffff;
    }
    if (indexBuffer_ == name)
        indexBuffer_ = 0;
}

// The index buffer binding is stored in the vertex array object, so this record holds only while
// that object stays bound.
void Pipeline::BindIndices(GLuint buffer)
{
    if (buffer != indexBuffer_) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        indexBuffer_ = buffer;
    }
}

}  // namespace korvelin::d3d
