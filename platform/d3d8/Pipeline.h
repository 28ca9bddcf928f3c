// Turns a device's fixed-function state into OpenGL state for a draw: the program (through the
// program cache), its uniforms, the render state, texture units and samplers, and the vertex
// arrays. It remembers what OpenGL already has and changes only what differs.
#pragma once

#include "d3d8/DeviceState.h"
#include "d3d8/EglContext.h"
#include "d3d8/Gl.h"
#include "d3d8/ProgramCache.h"
#include "d3d8/ShaderGenerator.h"
#include "d3d8/VertexFormat.h"

namespace korvelin::d3d {

struct StageBinding {
    GLuint texture = 0;
    StageTexture kind = StageTexture::None;
};

// The OpenGL render state a draw wants, as translated from the device's render states.
struct GlRenderState {
    GLint viewport[4] = {};
    float depthRange[2] = {};
    bool cull = false;
    GLenum cullFace = GL_BACK;
    GLenum polygonMode = GL_FILL;
    bool depthTest = false;
    bool depthWrite = false;
    GLenum depthFunc = GL_LESS;
    float depthBias = 0.0f;
    bool stencil = false;
    GLenum stencilFunc = GL_ALWAYS;
    GLint stencilRef = 0;
    GLuint stencilMask = 0;
    GLenum stencilOps[3] = {};
    GLuint stencilWriteMask = 0;
    bool blend = false;
    GLenum blendFactors[2] = {};
    GLenum blendEquation = GL_FUNC_ADD;
    DWORD colorMask = 0;
    DWORD clipDistances = 0;  // one bit per enabled clip distance
    bool scissor = false;
    GLint scissorBox[4] = {};  // x, y, width, height
};

class Pipeline {
public:
    // A program that fails to build asks OpenGL through `errors` whether memory ran short.
    explicit Pipeline(GlErrorQuestion& errors) : programs_(errors) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The context must be current for every call but the constructor. The information stays the
    // display's.
    void Initialise(const GlImplementationInfo& info);
    void Release();

    ProgramCache& Programs() { return programs_; }
    const ProgramCache& Programs() const { return programs_; }

    // Everything a draw of `layout` needs but the vertex arrays: D3D_OK; D3DERR_INVALIDCALL when
    // the state cannot be drawn (its program does not build); E_OUTOFMEMORY when memory ran short
    // for its program, which the next call builds again.
    HRESULT Prepare(DeviceState& state, const VertexLayout& layout, const StageBinding bindings[kMaxStages]);

    // Vertex arrays of `layout` from `buffer`, starting `base` bytes in, `stride` bytes apart.
    void BindVertices(const VertexLayout& layout, GLuint buffer, uintptr_t base, UINT stride);
    void BindIndices(GLuint buffer);


    // The device used OpenGL directly (clears, blits): forget the render state it may have changed.
    void InvalidateRenderState() { appliedValid_ = false; }
    // An OpenGL object is being deleted: its name may come back for another object.
    void ForgetTexture(GLuint name);
    void ForgetBuffer(GLuint name);

private:
    void UploadUniforms(Program& program, const DeviceState& state);
    GlRenderState TranslateRenderState(const DeviceState& state, bool pretransformed) const;
    void ApplyRenderState(const DeviceState& state, bool pretransformed);
    void ApplySampler(DWORD stage, const DeviceState& state);

    const GlImplementationInfo* info_ = nullptr;
    ProgramCache programs_;
    GLuint vertexArray_ = 0;
    GLuint samplers_[kMaxStages] = {};
    Program* program_ = nullptr;       // in use
    ShaderKey key_{};
    bool keyValid_ = false;
    StageTexture kinds_[kMaxStages] = {};
    DWORD layoutFvf_ = 0xffffffff;
    GlRenderState applied_;     // what OpenGL has, when appliedValid_
    bool appliedValid_ = false;
    bool lastPretransformed_ = false;
    GLuint boundTextures_[kMaxStages] = {};
    GLuint vertexBuffer_ = 0;
    uintptr_t vertexBase_ = ~uintptr_t(0);
    UINT vertexStride_ = 0;
    DWORD vertexFvf_ = 0xffffffff;
    GLuint indexBuffer_ = 0;
};

}  // namespace korvelin::d3d
