// Triangle rate of the Direct3D layer against the same mesh drawn with plain OpenGL calls in the
// same process, and program creation in a scene that changes state for every object.
//
//   bench_d3d8            prints both rates, their ratio (target: at least 0.9) and the number of
//                         programs the per-object scene made after its first frame (target: 0).
#include "d3d8/D3D8.h"
#include "d3d8/Gl.h"
#include "d3d8/Statistics.h"
#include "win32/kernel/Modules.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Measures how fast one grid mesh is drawn by two routes and how many programs a scene of changing
// states causes. TheMesh builds the grid once; LayerScene copies it into Direct3D buffers and
// PlainScene into OpenGL buffers, each under a context of its own. A benchmark creates its scene,
// draws one untimed frame, then times whole frames that end in glFinish. Item rates and the
// program counter go through the benchmark library to SummaryReporter, which main reads after the
// run. Create must succeed before Frame is called; the destructors also clean up after a Create
// that stopped halfway.
constexpr UINT kTarget = 512;
constexpr int kChunkQuads = 250;                  // a chunk is 250 x 250 quads
// A chunk has 251 x 251 = 63,001 vertices, so its highest index, 63,000, fits a WORD. With 256
// quads a side there would be 257 x 257 = 66,049 vertices and the indices would wrap around.
constexpr int kChunkSide = kChunkQuads + 1;       // 251 x 251 vertices, 16-bit indices
constexpr int kChunks = 8;                        // 4 x 2 chunks
constexpr int kChunkTriangles = kChunkQuads * kChunkQuads * 2;
constexpr int kTriangles = kChunkTriangles * kChunks;  // 1,000,000

// The member order is the one the vertex format below prescribes: position at byte 0, normal at
// 12, colour at 24, 28 bytes in all. PlainScene::Create repeats these offsets as numbers, so a
// change here has to be made there too.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD color;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

struct Mesh {
    std::vector<Vertex> vertices;  // chunk after chunk
    std::vector<WORD> indices;     // one chunk's, the same for every chunk
};

// Built on the first call and kept for the program's life. Both scenes call it from Create, so the
// cost of building it stays outside the timed loops.
const Mesh& TheMesh()
{
    static const Mesh mesh = [] {
        Mesh m;
        m.vertices.reserve(static_cast<size_t>(kChunkSide) * kChunkSide * kChunks);
        for (int c = 0; c < kChunks; ++c) {
            // Chunks lie four in a row and two rows high, each 0.5 wide and 1 high, and together
            // cover -1 to 1 both ways. Chunk 5, for example, has column 1 and row 1 and starts at
            // (-0.5, 0). The positions are already in clip space, which is why neither side needs
            // a transform.
            const float x0 = -1.0f + 0.5f * (c % 4), y0 = -1.0f + 1.0f * (c / 4);
            for (int j = 0; j < kChunkSide; ++j)
                for (int i = 0; i < kChunkSide; ++i) {
                    const float u = static_cast<float>(i) / kChunkQuads, v = static_cast<float>(j) / kChunkQuads;
                    const float nx = 0.3f * std::sin(17.0f * u), ny = 0.3f * std::cos(13.0f * v);
                    // The colour is packed as 0xAARRGGBB: red grows with u, green with v, and
                    // alpha is full. At u = 0.5 and v = 1 it is 0xff7fff00.
                    m.vertices.push_back({x0 + 0.5f * u, y0 + v, 0.5f, nx, ny, -1.0f,
                                          0xff000000u | static_cast<DWORD>(255 * u) << 16 | static_cast<DWORD>(255 * v) << 8});
                }
        }
        for (int j = 0; j < kChunkQuads; ++j)
            for (int i = 0; i < kChunkQuads; ++i) {
                // The four corners of a quad, counted from the chunk's own first vertex: the first
                // quad has a = 0, b = 1, c = 251, d = 252 and gives the triangles 0, 1, 251 and 1,
                // 252, 251. The last quad ends at d = 63,000.
                const WORD a = static_cast<WORD>(j * kChunkSide + i), b = a + 1, c = a + kChunkSide, d = c + 1;
                for (WORD w : {a, b, c, b, d, c})
                    m.indices.push_back(w);
            }
        return m;
    }();
    return mesh;
}

// ---------------------------------------------------------------------------------------------
// Through the layer.

struct LayerScene {
    // Each pointer stays null until Create fills it and then holds one reference, which the
    // destructor gives back.
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;

    bool Create()
    {
        HMODULE module = LoadLibraryA("d3d8.dll");
        if (!module)
            return false;
        // A missing export leaves create null, and then d3d is null too, so the one check below
        // covers both a missing function and a failed call.
        auto create = reinterpret_cast<PFN_Direct3DCreate8>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate8")));
        d3d = create ? create(D3D_SDK_VERSION) : nullptr;
        if (!d3d)
            return false;
        D3DPRESENT_PARAMETERS p{};
        // Size, colour depth and the 24-bit depth with 8-bit stencil match the framebuffer that
        // PlainScene makes, so both sides fill the same number of pixels.
        p.BackBufferWidth = p.BackBufferHeight = kTarget;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device)))
            return false;
        const Mesh& mesh = TheMesh();
        const UINT vertexBytes = static_cast<UINT>(mesh.vertices.size() * sizeof(Vertex));
        const UINT indexBytes = static_cast<UINT>(mesh.indices.size() * sizeof(WORD));
        device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vertices);
        device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices);
        BYTE* data = nullptr;
        // Offset 0 with size 0 locks the whole buffer.
        vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, mesh.vertices.data(), vertexBytes);
        vertices->Unlock();
        indices->Lock(0, 0, &data, 0);
        std::memcpy(data, mesh.indices.data(), indexBytes);
        indices->Unlock();

        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.8f, 0.8f, 0.8f, 1};
        light.Direction = {0.3f, -0.4f, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        D3DMATERIAL8 material{};
        material.Diffuse = {0.9f, 0.7f, 0.5f, 1};
        material.Ambient = {0.3f, 0.3f, 0.3f, 1};
        device->SetMaterial(&material);
        // 0x40 of 255 is about 0.251 per channel; the plain side passes 0.25 as its uAmbient. The
        // two have to be changed together.
        device->SetRenderState(D3DRS_AMBIENT, 0x00404040);
        // With culling off, the winding of the grid does not matter. The plain side gets the same
        // from OpenGL's default, as it never enables GL_CULL_FACE.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Stage 0 passes the lit vertex colour on unchanged, so the mesh draws without a texture.
        // The material scene sets this stage anew for its textured quads.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetVertexShader(kFvf);
        device->SetStreamSource(0, vertices, sizeof(Vertex));
        return true;
    }

    // Draws all chunks and waits for the result, so that the time covers the drawing and not just
    // the queueing of commands. Nothing is presented, which keeps window work out of the rate.
    void Frame()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->BeginScene();
        for (int c = 0; c < kChunks; ++c) {
            // In Direct3D 8 the base vertex is set along with the index buffer and added to every
            // index. The one shared index list thus serves each chunk: chunk 3 starts at vertex 3
            // x 63,001 = 189,003.
            device->SetIndices(indices, static_cast<UINT>(c * kChunkSide * kChunkSide));
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kChunkSide * kChunkSide, 0, kChunkTriangles);
        }
        device->EndScene();
        glFinish();  // the device's context is current on the drawing thread
    }

    ~LayerScene()
    {
        // The device holds references to the bound stream and index buffer. Unbinding them first
        // lets the releases below drop the last ones; the device goes before the interface that
        // created it.
        if (device) {
            device->SetStreamSource(0, nullptr, 0);
            device->SetIndices(nullptr, 0);
        }
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
};

// ---------------------------------------------------------------------------------------------
// Plain OpenGL: its own context, framebuffer and program, the same mesh and lighting.

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
uniform mat4 uWorldViewProj;
uniform mat3 uNormalMatrix;
uniform vec3 uLightDirection;
uniform vec4 uLightDiffuse;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialAmbient;
uniform vec4 uAmbient;
out vec4 vColor;
void main() {
    gl_Position = uWorldViewProj * vec4(aPosition, 1.0);
    vec3 n = uNormalMatrix * aNormal;
    float d = max(dot(n, -uLightDirection), 0.0);
    vColor = vec4(clamp(uMaterialAmbient.rgb * uAmbient.rgb + uMaterialDiffuse.rgb * uLightDiffuse.rgb * d, 0.0, 1.0),
                  uMaterialDiffuse.a);
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Create leaves the context, framebuffer, program and vertex array bound, and Frame relies on
// that: it binds nothing itself. Code that makes another context current on this thread has to
// call MakeCurrent before the next Frame.
struct PlainScene {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, color = 0, depth = 0, program = 0, vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;

    bool Create()
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (!eglInitialize(display, nullptr, nullptr))
            return false;
        // EGL creates OpenGL ES contexts unless told otherwise, so this has to come before
        // eglCreateContext.
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // No surface is ever attached, so the context is made without a config.
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT || !MakeCurrent())
            return false;
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTarget, kTarget, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kTarget, kTarget);
        // A context without a surface has no default framebuffer to draw into; this one takes its
        // place and stays bound.
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);

        program = glCreateProgram();
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, kVertexShader}, std::pair{GL_FRAGMENT_SHADER, kFragmentShader}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // The shader is only marked for deletion here: it lives on while it is attached and
            // goes with the program.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // A shader that failed to compile makes the link fail as well, so this one status stands
        // for both shaders.
        if (!linked)
            return false;
        glUseProgram(program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // The shader uses the direction in a dot product as it is, so it must have unit length.
        // The length is the root of 0.09 + 0.16 + 1 = 1.25, about 1.118, and x becomes about
        // 0.268.
        const float length = std::sqrt(0.3f * 0.3f + 0.4f * 0.4f + 1.0f);
        glUniformMatrix4fv(glGetUniformLocation(program, "uWorldViewProj"), 1, GL_FALSE, identity);
        glUniformMatrix3fv(glGetUniformLocation(program, "uNormalMatrix"), 1, GL_FALSE, normal);
        glUniform3f(glGetUniformLocation(program, "uLightDirection"), 0.3f / length, -0.4f / length, 1.0f / length);
        glUniform4f(glGetUniformLocation(program, "uLightDiffuse"), 0.8f, 0.8f, 0.8f, 1);
        glUniform4f(glGetUniformLocation(program, "uMaterialDiffuse"), 0.9f, 0.7f, 0.5f, 1);
        glUniform4f(glGetUniformLocation(program, "uMaterialAmbient"), 0.3f, 0.3f, 0.3f, 1);
        glUniform4f(glGetUniformLocation(program, "uAmbient"), 0.25f, 0.25f, 0.25f, 1);

        const Mesh& mesh = TheMesh();
        glGenVertexArrays(1, &vertexArray);
        // The vertex array records the index buffer binding and the attribute layout set below, so
        // it must be bound before them. The core profile does not draw without one.
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)), mesh.vertices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(WORD)),
                     mesh.indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(2);
        // A DWORD of 0xAARRGGBB lies in memory as blue, green, red, alpha on a little-endian
        // machine. GL_BGRA puts the channels back in order, and OpenGL accepts it only with
        // normalized values.
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(24));
        glViewport(0, 0, kTarget, kTarget);
        glEnable(GL_DEPTH_TEST);
        // Direct3D's default depth comparison is less-or-equal, while OpenGL's is less.
        glDepthFunc(GL_LEQUAL);
        return true;
    }

    bool MakeCurrent() { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE; }

    void Frame()
    {
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The null pointer is an offset of 0 into the bound index buffer. The last argument does
        // what the base vertex in SetIndices does on the other side.
        for (int c = 0; c < kChunks; ++c)
            glDrawElementsBaseVertex(GL_TRIANGLES, kChunkTriangles * 3, GL_UNSIGNED_SHORT, nullptr,
                                     c * kChunkSide * kChunkSide);
        glFinish();
    }

    ~PlainScene()
    {
        // The names belong to this context, so it has to be current while they are deleted. Names
        // still 0 after a Create that stopped early are ignored by OpenGL.
        if (context != EGL_NO_CONTEXT && MakeCurrent()) {
            glDeleteBuffers(1, &vertexBuffer);
            glDeleteBuffers(1, &indexBuffer);
            glDeleteVertexArrays(1, &vertexArray);
            glDeleteProgram(program);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteRenderbuffers(1, &depth);
            glDeleteTextures(1, &color);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
    }
};

void MeshThroughLayer(benchmark::State& state)
{
    LayerScene scene;
    if (!scene.Create()) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    scene.Frame();  // uploads and programs before timing
    for (auto _ : state)
        scene.Frame();
    // The library divides this total by the measured time and reports it as items_per_second, the
    // counter SummaryReporter looks for.
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void MeshThroughOpenGl(benchmark::State& state)
{
    PlainScene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // As on the layer's side, one untimed frame takes the first-use costs out of the measurement.
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// 1,000 objects, each with its own material and one of 16 textures, world matrix and colour.
void MaterialSceneThroughLayer(benchmark::State& state)
{
    // Only the device, light and basic states of this scene are used; its mesh is replaced as the
    // stream source below and its Frame is not called.
    LayerScene scene;
    if (!scene.Create()) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    IDirect3DDevice8* device = scene.device;
    struct TexturedVertex {
        float x, y, z, nx, ny, nz;
        float u, v;
    };
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    // The corners run around the quad, from top left over top right and bottom right to bottom
    // left, so a fan of two triangles covers it.
    const TexturedVertex quad[4] = {{0, 0, 0.5f, 0, 0, -1, 0, 0}, {0.05f, 0, 0.5f, 0, 0, -1, 1, 0},
                                    {0.05f, -0.05f, 0.5f, 0, 0, -1, 1, 1}, {0, -0.05f, 0.5f, 0, 0, -1, 0, 1}};
    IDirect3DVertexBuffer8* vb = nullptr;
    device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb);
    BYTE* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof quad);
    vb->Unlock();
    std::vector<IDirect3DTexture8*> textures(16, nullptr);
    for (size_t t = 0; t < textures.size(); ++t) {
        device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t]);
        // A level count of 0 asks for the full chain, here 8, 4, 2 and 1 texels wide. Every level
        // is filled because the linear mip filter set below may read any of them.
        for (DWORD level = 0; level < textures[t]->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked{};
            D3DSURFACE_DESC desc{};
            textures[t]->GetLevelDesc(level, &desc);
            textures[t]->LockRect(level, &locked, nullptr, 0);
            // Pitch counts bytes and may exceed the width times 4, so rows are stepped in bytes
            // and only then indexed as texels. Red is the texture's number times 16, up to 240,
            // which tells the 16 textures apart.
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                        0xff000000u | static_cast<DWORD>(t * 16) << 16 | (x * 32) << 8 | y * 32;
            textures[t]->UnlockRect(level);
        }
    }
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetVertexShader(fvf);
    device->SetStreamSource(0, vb, sizeof(TexturedVertex));

    auto frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < 1000; ++i) {
            D3DMATERIAL8 material{};
            material.Diffuse = {(i % 10) / 10.0f, (i % 7) / 7.0f, (i % 13) / 13.0f, 1};
            material.Ambient = {0.2f, 0.2f, (i % 5) / 5.0f, 1};
            material.Specular = {0.5f, 0.5f, 0.5f, 1};
            material.Power = static_cast<float>(i % 20);
            device->SetMaterial(&material);
            device->SetTexture(0, textures[i % textures.size()]);
            D3DMATRIX world{};
            world._11 = world._22 = world._33 = world._44 = 1;
            // 33 objects stand in a row, 0.06 apart, so the quads of 0.05 do not touch. Object 40
            // is in column 7 of row 1, at x = -0.58 and y = 0.94; the last row, 30, lies at y =
            // -0.8. Direct3D keeps the translation in the fourth row of the matrix.
            world._41 = -1.0f + 0.06f * (i % 33);
            world._42 = 1.0f - 0.06f * (i / 33);
            device->SetTransform(D3DTS_WORLD, &world);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, i % 2);  // as materials with and without alpha test
            // The texels' alpha of 255 differs from both reference values, so the test rejects no
            // pixels and the filled area stays the same while the state changes.
            device->SetRenderState(D3DRS_ALPHAREF, i % 2 ? 254 : 128);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
            // No texture stage reads this factor; it only gives every object one more state that
            // differs.
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff000000u | i);
            device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        }
        device->EndScene();
        glFinish();
    };
    // The first frame goes through all the state combinations of the scene, and the count is taken
    // after it, so programs needed once do not count.
    frame();
    korvelin::d3d::DeviceStatistics first{};
    korvelin::d3d::GetDeviceStatistics(device, &first);
    for (auto _ : state)
        frame();
    korvelin::d3d::DeviceStatistics last{};
    korvelin::d3d::GetDeviceStatistics(device, &last);
    // The sum over all timed frames, not an average per frame: a single late program is enough to
    // miss the target of 0.
    state.counters["programs_after_first_frame"] = static_cast<double>(last.programsCreated - first.programsCreated);
    state.SetItemsProcessed(state.iterations() * 1000);

    // The device still refers to the last texture and to the quad's buffer; unbinding them lets
    // the releases below free them.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    for (IDirect3DTexture8* t : textures)
        t->Release();
    vb->Release();
}

// Rendering runs on the OpenGL implementation's threads: rates are taken over wall-clock time.
BENCHMARK(MeshThroughLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// The time and clock settings become part of the benchmark's name, and main looks the rates up by
// that full name. Changing MinTime or UseRealTime here means changing the keys there.
BENCHMARK(MeshThroughOpenGl)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(MaterialSceneThroughLayer)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// Prints the rates the targets are about after the usual report.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Picks the needed counters out of the finished runs before the console report prints them. A
    // run skipped with an error has no item rate and so leaves no entry; of repeated runs with the
    // same name the last one counts.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                rates[run.benchmark_name()] = items->second.value;
            auto programs = run.counters.find("programs_after_first_frame");
            if (programs != run.counters.end())
                newPrograms = programs->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    // -1 means that the material scene has not reported, as distinct from a true count of 0.
    double newPrograms = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looking up a name that did not run inserts a rate of 0. The check below then leaves the
    // summary line out, which also avoids a division by zero when a filter selects only one side.
    const double layer = reporter.rates["MeshThroughLayer/min_time:2.000/real_time"];
    const double plain = reporter.rates["MeshThroughOpenGl/min_time:2.000/real_time"];
    if (layer > 0 && plain > 0) {
        std::printf("\ntriangles per second: layer %.3g, plain OpenGL %.3g, ratio %.3f (target >= 0.9): %s\n", layer, plain,
                    layer / plain, layer / plain >= 0.9 ? "met" : "NOT MET");
    }
    if (reporter.newPrograms >= 0)
        std::printf("programs made after the first frame of the 1,000-object scene: %.0f (target 0): %s\n",
                    reporter.newPrograms, reporter.newPrograms == 0 ? "met" : "NOT MET");
    benchmark::Shutdown();
    // A missed target shows only in the printed text; the exit code stays 0, so a script has to
    // read the output.
    return 0;
}
