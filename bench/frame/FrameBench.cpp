// korvelin-framebench [-n runs] [--pictures folder] <model file | project file | generated>...
//
// Frame time of a rotate drag: the viewer's window of 1280 x 720 orbits the camera by one degree per
// frame for 360 frames and renders each frame at once (camera, view, standard lights, the render
// pass, the picture handed to the window). Beside it, in the same program, a plain OpenGL renderer
// does the same visible work and hands its picture over the same way: the same triangles with the
// same textures, view matrices, materials (diffuse, ambient, emissive, and specular where a material
// has it), lights with their attenuation, back-face culling, global ambient, fog and background
// colour, into a framebuffer of the same size, read back once and put to an X window of its own
// (shared memory) as the viewer's picture is; without an X display both only read back. Within
// each run the sides take turns every 20 frames of the orbit, so that both meet the same load of a
// shared machine; one line per scene with the median milliseconds per frame of both, the lowest
// and highest ratio of the runs, the ratio of the program's CPU time (all threads, the waiting
// side's idle then: what other programs on the machine disturb least) and the median ratio of the
// runs last.
//
// A project file is orbited from its start view, as the player opens it; a model file from the view
// that fits it all.
//
// A scene with mirrors (the sample's pool) gets a second line without reflections: the viewer
// draws them in a stencil pass and a reflected pass of their own, which the plain renderer does
// not, so only that line compares the same picture on both sides.
//
// "generated" is a scene of 1,000 objects of 500 triangles each (ten models, a hundred copies).
// --pictures writes nine frames of the viewer's orbit per scene (every 40th, the back buffer as
// drawn, animations on a clock of 33 ms a frame) and the last frame of both sides as PPM files:
// bench/compare-pictures tells whether two builds draw the same, and the two last frames show that
// both sides draw the same scene.
#include "bench/common/GeneratedModels.h"
#include "bench/common/HeadlessViewer.h"
#include "d3d8/Statistics.h"
#include "d3d8/X11WindowImage.h"
#include "engine/core/View_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/Texture_.h"
#include "projectfile/ReadR3E.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Gdi.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "win32/backend/select/BackendSelection.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 360;
// Frames of one side before the other side takes over.
constexpr int kBlock = 20;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Wall time and the CPU time of the whole program, in milliseconds.
struct Times {
    double wallMs = 0;
    double cpuMs = 0;
    Times& operator+=(const Times& other)
    {
        wallMs += other.wallMs;
        cpuMs += other.cpuMs;
        return *this;
    }
};

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

class Stopwatch {
public:
    Times Elapsed() const
    {
        return {std::chrono::duration<double, std::milli>(Clock::now() - m_wall).count(), ProcessCpuMs() - m_cpu};
    }

private:
    Clock::time_point m_wall = Clock::now();
    double m_cpu = ProcessCpuMs();
};

// ---- What the plain renderer draws: copied out of the engine's meshes and textures ----

struct PlainTexture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

struct PlainBatch {
    int mesh = 0;  // index into PlainScene::meshes
    uint32_t firstIndex = 0, indexCount = 0;
    float diffuse[4] = {1, 1, 1, 1};
    float ambient[4] = {1, 1, 1, 1};
    float specular[4] = {0, 0, 0, 0};
    float emissive[4] = {0, 0, 0, 0};
    float power = 0;
    bool twoSided = false;
    int texture = -1;  // index into PlainScene::textures
};

struct PlainMesh {
    std::vector<float> vertices;  // position, normal, texture coordinates: 8 floats
    std::vector<uint16_t> indices;
};

struct PlainObject {
    float world[16];
    std::vector<PlainBatch> batches;
};

constexpr int kMaxPlainLights = 8;

// What the viewer's frames are lit and fogged with, read from the device after a frame.
struct PlainLighting {
    int count = 0;
    float position[kMaxPlainLights][4] = {};   // w 0: a directional light, xyz its direction
    float diffuse[kMaxPlainLights][4] = {};
    float specular[kMaxPlainLights][4] = {};
    float ambient[kMaxPlainLights][4] = {};
    float attenuation[kMaxPlainLights][4] = {};  // constant, linear, quadratic, range
    float globalAmbient[4] = {};
    bool localViewer = true;
    bool fog = false;
    float fogColour[4] = {};
    float fogStartEnd[2] = {};
    float background[4] = {58 / 255.0f, 110 / 255.0f, 165 / 255.0f, 1.0f};
};

struct PlainScene {
    std::vector<PlainMesh> meshes;
    std::vector<PlainTexture> textures;
    std::vector<PlainObject> objects;
    PlainLighting lighting;
    std::vector<std::array<float, 16>> viewProjections;  // one per frame, Direct3D conventions
    std::vector<std::array<float, 3>> eyes;              // one per frame
    std::vector<std::array<float, 3>> viewDirections;    // one per frame, unit length
};

void ColourOf(const D3DCOLORVALUE& c, float out[4])
{
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

void ColourOf(D3DCOLOR c, float out[4])
{
    out[0] = float((c >> 16) & 0xff) / 255.0f, out[1] = float((c >> 8) & 0xff) / 255.0f;
    out[2] = float(c & 0xff) / 255.0f, out[3] = float(c >> 24) / 255.0f;
}

float FloatState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    device->GetRenderState(state, &value);
    float f = 0;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

// The lights, ambient and fog the device was left with by the viewer's last frame. The pass puts
// its `lightCount` lights into the first slots (enabled around each object's draw when cells
// choose the lights, so they are read whether enabled now or not).
void CopyLighting(IDirect3DDevice8* device, DWORD lightCount, PlainLighting& lighting)
{
    for (DWORD i = 0; i < lightCount && lighting.count < kMaxPlainLights; ++i) {
        D3DLIGHT8 light{};
        if (FAILED(device->GetLight(i, &light)))
            continue;
        const int n = lighting.count++;
        const bool directional = light.Type == D3DLIGHT_DIRECTIONAL;
        const D3DVECTOR& v = directional ? light.Direction : light.Position;
        lighting.position[n][0] = v.x, lighting.position[n][1] = v.y, lighting.position[n][2] = v.z;
        lighting.position[n][3] = directional ? 0.0f : 1.0f;
        ColourOf(light.Diffuse, lighting.diffuse[n]);
        ColourOf(light.Specular, lighting.specular[n]);
        ColourOf(light.Ambient, lighting.ambient[n]);
        lighting.attenuation[n][0] = light.Attenuation0, lighting.attenuation[n][1] = light.Attenuation1;
        lighting.attenuation[n][2] = light.Attenuation2, lighting.attenuation[n][3] = light.Range;
    }
    DWORD value = 0;
    device->GetRenderState(D3DRS_AMBIENT, &value);
    ColourOf(D3DCOLOR(value), lighting.globalAmbient);
    device->GetRenderState(D3DRS_LOCALVIEWER, &value);
    lighting.localViewer = value != 0;
    device->GetRenderState(D3DRS_FOGENABLE, &value);
    lighting.fog = value != 0;
    device->GetRenderState(D3DRS_FOGCOLOR, &value);
    ColourOf(D3DCOLOR(value), lighting.fogColour);
    lighting.fogStartEnd[0] = FloatState(device, D3DRS_FOGSTART);
    lighting.fogStartEnd[1] = FloatState(device, D3DRS_FOGEND);
}

int CopyTexture(Texture_* texture, std::map<Texture_*, int>& known, PlainScene& scene)
{
    if (!texture)
        return -1;
    if (auto it = known.find(texture); it != known.end())
        return it->second;
    int index = -1;
    IDirect3DTexture8* source = texture->GetSourceTexture();
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    if (source && SUCCEEDED(source->GetLevelDesc(0, &desc)) &&
        (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) &&
        SUCCEEDED(source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        PlainTexture copy;
        copy.width = int(desc.Width);
        copy.height = int(desc.Height);
        copy.bgra.resize(size_t(desc.Width) * desc.Height * 4);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(copy.bgra.data() + size_t(y) * desc.Width * 4,
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, desc.Width * 4);
        source->UnlockRect(0);
        index = int(scene.textures.size());
        scene.textures.push_back(std::move(copy));
    }
    known[texture] = index;
    return index;
}

void CopyScene(const std::vector<Object_*>& objects, PlainScene& scene)
{
    std::map<TLXMesh_*, int> meshes;
    std::map<Texture_*, int> textures;
    for (Object_* object : objects) {
        Model_* model = nullptr;
        if (ObjectGetModel(object, &model) < 0 || !model)
            continue;
        PlainObject plain;
        D3DXMATRIX world;
        ObjectGetWorldMatrix(object, &world);
        std::memcpy(plain.world, &world, sizeof plain.world);
        auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
        for (uint32_t p = 0; data && p < model->m_partCount; ++p) {
            const ModelPart& part = model->m_parts[p];
            if (part.faceCount <= 0 || part.meshIndex < 0 || uint32_t(part.meshIndex) >= data->m_meshCount)
                continue;
            TLXMesh_* mesh = data->m_meshes[part.meshIndex];
            if (!mesh || !mesh->m_mesh)
                continue;
            auto found = meshes.find(mesh);
            if (found == meshes.end()) {
                PlainMesh copy;
                ID3DXMesh* d3dx = mesh->m_mesh;
                const UINT stride = model->m_vertexSize;
                BYTE* vertices = nullptr;
                BYTE* indices = nullptr;
                if (stride >= 32 && SUCCEEDED(d3dx->LockVertexBuffer(D3DLOCK_READONLY, &vertices))) {
                    for (DWORD v = 0; v < d3dx->GetNumVertices(); ++v) {
                        float values[8];
                        std::memcpy(values, vertices + size_t(v) * stride, sizeof values);
                        copy.vertices.insert(copy.vertices.end(), values, values + 8);
                    }
                    d3dx->UnlockVertexBuffer();
                }
                if (SUCCEEDED(d3dx->LockIndexBuffer(D3DLOCK_READONLY, &indices))) {
                    const auto* words = reinterpret_cast<const uint16_t*>(indices);
                    copy.indices.assign(words, words + size_t(d3dx->GetNumFaces()) * 3);
                    d3dx->UnlockIndexBuffer();
                }
                found = meshes.emplace(mesh, int(scene.meshes.size())).first;
                scene.meshes.push_back(std::move(copy));
            }
            PlainBatch batch;
            batch.mesh = found->second;
            batch.firstIndex = uint32_t(part.firstFace) * 3;
            batch.indexCount = uint32_t(part.faceCount) * 3;
            if (Material_* material = part.material) {
                ColourOf(material->m_d3d.Diffuse, batch.diffuse);
                ColourOf(material->m_d3d.Ambient, batch.ambient);
                ColourOf(material->m_d3d.Specular, batch.specular);
                ColourOf(material->m_d3d.Emissive, batch.emissive);
                batch.power = material->m_d3d.Power;
                batch.twoSided = (material->m_flags & MATERIAL_TWO_SIDED) != 0;
                batch.texture = CopyTexture(material->GetTexture(), textures, scene);
            }
            plain.batches.push_back(batch);
        }
        ReleaseModel(&model);
        scene.objects.push_back(std::move(plain));
    }
}

// ---- The plain OpenGL renderer, on a thread and context of its own ----

// Per-vertex lighting as the fixed-function pipeline does it: lights in world space with their
// attenuation, specular only for materials that have it, then texture, specular and linear fog
// per pixel. The recorded matrices put the picture's top row first in OpenGL's memory, as the
// viewer's back buffer holds it.
// The lights' code is written out when the program is made (@LIGHTS@, one block per light with its
// kind and attenuation known), as any renderer made for this scene's lights would.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uWorld;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform vec3 uViewDirection;
uniform bool uLocalViewer;
uniform vec4 uLightPosition[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightAttenuation[8];
uniform vec4 uGlobalAmbient;
uniform vec4 uDiffuse;
uniform vec4 uAmbient;
uniform vec4 uSpecular;
uniform vec4 uEmissive;
uniform float uPower;
uniform bool uSpecularOn;
out vec4 vColour;
out vec3 vSpecular;
out vec2 vTexCoord;
out float vDepth;
void main() {
    vec3 world = (uWorld * vec4(aPosition, 1.0)).xyz;
    vec3 normal = normalize(mat3(uWorld) * aNormal);
    vec3 toEye = uLocalViewer ? normalize(uEye - world) : -uViewDirection;
    vec3 ambient = uGlobalAmbient.rgb;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
@LIGHTS@    vColour = vec4(clamp(uEmissive.rgb + uAmbient.rgb * ambient + uDiffuse.rgb * diffuse, 0.0, 1.0), uDiffuse.a);
    vSpecular = clamp(uSpecular.rgb * specular, 0.0, 1.0);
    vTexCoord = aTexCoord;
    gl_Position = uViewProj * vec4(world, 1.0);
    vDepth = gl_Position.w;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec4 vColour;
in vec3 vSpecular;
in vec2 vTexCoord;
in float vDepth;
uniform sampler2D uTexture;
uniform bool uTextured;
uniform bool uFog;
uniform vec4 uFogColour;
uniform vec2 uFogStartEnd;
out vec4 fragColour;
void main() {
    vec4 colour = vColour;
    if (uTextured)
        colour *= texture(uTexture, vTexCoord);
    colour.rgb = clamp(colour.rgb + vSpecular, 0.0, 1.0);
    if (uFog) {
        float f = clamp((uFogStartEnd.y - vDepth) / (uFogStartEnd.y - uFogStartEnd.x), 0.0, 1.0);
        colour.rgb = mix(uFogColour.rgb, colour.rgb, f);
    }
    fragColour = colour;
}
)";

std::string LightCode(const PlainLighting& lighting)
{
    std::string code;
    for (int i = 0; i < lighting.count; ++i) {
        const std::string n = std::to_string(i);
        code += "    {\n";
        if (lighting.position[i][3] == 0.0f) {
            code += "        vec3 L = -uLightPosition[" + n + "].xyz;\n        float scale = 1.0;\n";
        } else {
            code += "        vec3 toLight = uLightPosition[" + n + "].xyz - world;\n";
            code += "        float d = length(toLight);\n        vec3 L = toLight / d;\n";
            code += "        vec4 a = uLightAttenuation[" + n + "];\n";
            const float* a = lighting.attenuation[i];
            if (a[0] == 1.0f && a[1] == 0.0f && a[2] == 0.0f)
                code += "        float scale = d <= a.w ? 1.0 : 0.0;\n";
            else
                code += "        float scale = d <= a.w ? 1.0 / (a.x + a.y * d + a.z * d * d) : 0.0;\n";
        }
        code += "        ambient += uLightAmbient[" + n + "].rgb * scale;\n";
        code += "        float NdotL = dot(normal, L);\n";
        code += "        if (NdotL > 0.0) {\n";
        code += "            diffuse += uLightDiffuse[" + n + "].rgb * NdotL * scale;\n";
        code += "            if (uSpecularOn) {\n";
        code += "                float NdotH = dot(normal, normalize(toEye + L));\n";
        code += "                if (NdotH > 0.0)\n";
        code += "                    specular += uLightSpecular[" + n + "].rgb * pow(NdotH, uPower) * scale;\n";
        code += "            }\n        }\n    }\n";
    }
    return code;
}

// The picture handed to an X window of its own, as the viewer's is: read back once into the same
// kind of shared-memory image and put to the window.
class PlainWindow {
public:
    ~PlainWindow()
    {
        if (m_images && m_target)
            m_images->Forget(m_target);
        m_images.reset();
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    bool Open(int width, int height)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XSelectInput(m_display, m_window, StructureNotifyMask);
        XMapWindow(m_display, m_window);
        for (XEvent event{}; event.type != MapNotify;)
            XNextEvent(m_display, &event);
        m_images = std::make_unique<korvelin::d3d::X11WindowImage>(m_display);
        m_target = m_images->Describe(m_window);
        Lower();
        return m_target != nullptr;
    }

    // Memory for the picture, and putting it to the window.
    uint8_t* Pixels(int width, int height) { return m_images->Pixels(m_target, width, height); }
    int Pitch() const { return m_images->Pitch(); }
    void Put(int width, int height) { m_images->Put(m_target, 0, 0, width, height, true); }

    // The window on top while its side is measured, at the bottom while the viewer's is.
    void Raise()
    {
        XRaiseWindow(m_display, m_window);
        XSync(m_display, False);
    }
    void Lower()
    {
        XLowerWindow(m_display, m_window);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    std::unique_ptr<korvelin::d3d::X11WindowImage> m_images;
    korvelin::d3d::X11WindowImage::Window* m_target = nullptr;
};

class PlainRenderer {
public:
    explicit PlainRenderer(const PlainScene& scene) : m_scene(scene) {}

    bool Create()
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return false;
        m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (!eglInitialize(m_display, nullptr, nullptr))
            return false;
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT ||
            !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return false;
        GLuint colour = 0, depth = 0, framebuffer = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);

        if (std::getenv("DISPLAY") && !m_window.Open(kWidth, kHeight))
            return false;
        m_handOver = std::getenv("DISPLAY") != nullptr;

        m_program = glCreateProgram();
        std::string vertexSource = kVertexShader;
        vertexSource.replace(vertexSource.find("@LIGHTS@"), 8, LightCode(m_scene.lighting));
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertexSource.c_str()},
                                    std::pair{GL_FRAGMENT_SHADER, kFragmentShader}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(m_program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(m_program);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        if (!linked)
            return false;
        glUseProgram(m_program);
        const auto at = [this](const char* name) { return glGetUniformLocation(m_program, name); };
        m_world = at("uWorld");
        m_viewProj = at("uViewProj");
        m_eye = at("uEye");
        m_viewDirection = at("uViewDirection");
        m_diffuse = at("uDiffuse");
        m_ambient = at("uAmbient");
        m_specular = at("uSpecular");
        m_emissive = at("uEmissive");
        m_power = at("uPower");
        m_specularOn = at("uSpecularOn");
        m_textured = at("uTextured");
        const PlainLighting& l = m_scene.lighting;
        glUniform4fv(at("uLightPosition"), kMaxPlainLights, &l.position[0][0]);
        glUniform4fv(at("uLightDiffuse"), kMaxPlainLights, &l.diffuse[0][0]);
        glUniform4fv(at("uLightSpecular"), kMaxPlainLights, &l.specular[0][0]);
        glUniform4fv(at("uLightAmbient"), kMaxPlainLights, &l.ambient[0][0]);
        glUniform4fv(at("uLightAttenuation"), kMaxPlainLights, &l.attenuation[0][0]);
        glUniform4fv(at("uGlobalAmbient"), 1, l.globalAmbient);
        glUniform1i(at("uLocalViewer"), l.localViewer);
        glUniform1i(at("uFog"), l.fog);
        glUniform4fv(at("uFogColour"), 1, l.fogColour);
        glUniform2fv(at("uFogStartEnd"), 1, l.fogStartEnd);
        glUniform1i(at("uTexture"), 0);

        for (const PlainMesh& mesh : m_scene.meshes) {
            GLuint vertexArray = 0, buffers[2] = {};
            glGenVertexArrays(1, &vertexArray);
            glBindVertexArray(vertexArray);
            glGenBuffers(2, buffers);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(float)), mesh.vertices.data(),
                         GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint16_t)),
                         mesh.indices.data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
            m_vertexArrays.push_back(vertexArray);
        }
        for (const PlainTexture& texture : m_scene.textures) {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         texture.bgra.data());
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            m_textures.push_back(name);
        }
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // The recorded matrices turn the picture upside down against OpenGL's window: its front
        // faces wind the other way.
        glCullFace(GL_FRONT);
        m_pixels.resize(size_t(kWidth) * kHeight * 4);
        return true;
    }

    void Frame(int index)
    {
        const float* background = m_scene.lighting.background;
        glClearColor(background[0], background[1], background[2], background[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUniformMatrix4fv(m_viewProj, 1, GL_FALSE, m_scene.viewProjections[size_t(index)].data());
        const std::array<float, 3>& eye = m_scene.eyes[size_t(index)];
        glUniform3fv(m_eye, 1, eye.data());
        glUniform3fv(m_viewDirection, 1, m_scene.viewDirections[size_t(index)].data());
        bool culling = false;
        for (const PlainObject& object : m_scene.objects) {
            glUniformMatrix4fv(m_world, 1, GL_FALSE, object.world);
            for (const PlainBatch& batch : object.batches) {
                glBindVertexArray(m_vertexArrays[size_t(batch.mesh)]);
                glUniform4fv(m_diffuse, 1, batch.diffuse);
                glUniform4fv(m_ambient, 1, batch.ambient);
                glUniform4fv(m_specular, 1, batch.specular);
                glUniform4fv(m_emissive, 1, batch.emissive);
                glUniform1f(m_power, batch.power);
                glUniform1i(m_specularOn, batch.specular[0] != 0 || batch.specular[1] != 0 || batch.specular[2] != 0);
                glUniform1i(m_textured, batch.texture >= 0);
                if (batch.twoSided == culling) {
                    culling = !batch.twoSided;
                    if (culling)
                        glEnable(GL_CULL_FACE);
                    else
                        glDisable(GL_CULL_FACE);
                }
                if (batch.texture >= 0)
                    glBindTexture(GL_TEXTURE_2D, m_textures[size_t(batch.texture)]);
                glDrawElements(GL_TRIANGLES, GLsizei(batch.indexCount), GL_UNSIGNED_SHORT,
                               reinterpret_cast<void*>(uintptr_t(batch.firstIndex) * 2));
            }
        }
        // Rows top first in OpenGL's memory, as the picture is drawn: one read, straight into the
        // window's image.
        uint8_t* pixels = m_handOver ? m_window.Pixels(kWidth, kHeight) : m_pixels.data();
        if (m_handOver)
            glPixelStorei(GL_PACK_ROW_LENGTH, m_window.Pitch() / 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (m_handOver)
            m_window.Put(kWidth, kHeight);
        m_last = pixels;
    }

    // The last frame: rows top first, 4 bytes per pixel (blue, green, red, alpha).
    const uint8_t* Pixels() const { return m_last; }
    int Pitch() const { return m_handOver ? m_window.Pitch() : kWidth * 4; }

    void Raise()
    {
        if (m_handOver)
            m_window.Raise();
    }
    void Lower()
    {
        if (m_handOver)
            m_window.Lower();
    }

    ~PlainRenderer()
    {
        if (m_context != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
    }

private:
    const PlainScene& m_scene;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_program = 0;
    GLint m_world = -1, m_viewProj = -1, m_eye = -1, m_viewDirection = -1;
    GLint m_diffuse = -1, m_ambient = -1, m_specular = -1, m_emissive = -1, m_power = -1, m_specularOn = -1;
    GLint m_textured = -1;
    std::vector<GLuint> m_vertexArrays;
    std::vector<GLuint> m_textures;
    std::vector<uint8_t> m_pixels;
    PlainWindow m_window;
    bool m_handOver = false;
    const uint8_t* m_last = nullptr;
};

// Runs jobs on one thread of its own, so that its OpenGL context never meets the engine's.
class Worker {
public:
    Worker() : m_thread([this] { Loop(); }) {}
    ~Worker()
    {
        Run(nullptr);
        m_thread.join();
    }
    // Runs the job there and waits for it; null ends the thread.
    void Run(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        m_job = std::move(job);
        m_quit = !m_job;
        m_pending = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_pending; });
    }

private:
    void Loop()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_pending; });
            if (m_quit) {
                m_pending = false;
                m_changed.notify_all();
                return;
            }
            lock.unlock();
            m_job();
            lock.lock();
            m_pending = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_pending = false;
    bool m_quit = false;
    std::thread m_thread;
};

// ---- The scenes ----

// Ten models of 500 triangles, a hundred copies each on a grid.
bool AddGeneratedScene(tolm3DViewerImpl& viewer)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvelin-framebench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<Object_*> objects;
    bool ok = true;
    for (int m = 0; m < 10 && ok; ++m) {
        const std::string path = (folder / ("part" + std::to_string(m) + ".3ds")).string();
        const uint8_t shade = uint8_t(100 + 15 * m);
        ok = benchmodels::WriteFile(path, benchmodels::Grid3DS(25, 10, 1, {shade, uint8_t(255 - shade), 160}));
        Model_* model = nullptr;
        if (!ok || LoadModelEx(path.c_str(), 0, 1, 1, 1, 0, &model, 0, 0) < 0 || !model) {
            ok = false;
            break;
        }
        for (int k = 0; k < 100; ++k) {
            const int n = m * 100 + k;
            D3DXMATRIX rotation, placement;
            D3DXMatrixRotationZ(&rotation, 0.3f * float(n % 7));
            D3DXMatrixTranslation(&placement, 2.5f * float(n % 40), 1.8f * float(n / 40), 0.4f * float(n % 3));
            D3DXMatrixMultiply(&placement, &rotation, &placement);
            Object_* object = nullptr;
            if (CreateObject(model, &object, &placement) >= 0 && object)
                objects.push_back(object);
        }
        ReleaseModel(&model);
    }
    std::filesystem::remove_all(folder);
    if (ok)
        ok = viewer.AddObjects(objects.data(), uint32_t(objects.size()), nullptr);
    for (Object_*& object : objects)
        ReleaseObject(&object);
    return ok;
}

// Draw calls of one frame of the viewer.
uint64_t DrawCallsOfOneFrame(tolm3DViewerImpl& viewer)
{
    korvelin::d3d::DeviceStatistics before, after;
    IDirect3DDevice8* device = GetPrimaryDevice();
    if (!device || !korvelin::d3d::GetDeviceStatistics(device, &before))
        return 0;
    viewer.RenderNow();
    korvelin::d3d::GetDeviceStatistics(device, &after);
    return after.drawCalls - before.drawCalls;
}

// A picture as a binary PPM file; pixels are 0x00RRGGBB, rows top first.
void WritePpm(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (uint32_t pixel : pixels) {
        const unsigned char rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

// The start view a project file stores, as the player opens the project with it; false for a model
// file or a project without one.
bool ProjectStartView(const std::string& path, R3EStartView* start)
{
    *start = {};
    auto* objects = new tolmVector<Object_*>();
    const HRESULT read = ReadR3EFile(path.c_str(), objects, nullptr, start, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, benchviewer::kAcceptedProducers);
    ReleaseObjectVector(objects);
    return SUCCEEDED(read) && start->present;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A clock that moves by one frame of the viewer's cycle each time it is told: the orbit frames then
// show every animation at the same moment in every run.
class FrameClock final : public IViewerClock {
public:
    DWORD GetTickCount() override { return m_ticks; }
    void Sleep(DWORD milliseconds) override { m_ticks += milliseconds; }
    void Advance() { m_ticks += 33; }

private:
    DWORD m_ticks = 1000;
};

// The viewer's picture as drawn into its back buffer (its window's part): 0x00RRGGBB, rows top first.
std::vector<uint32_t> BackBufferPicture()
{
    std::vector<uint32_t> pixels;
    IDirect3DDevice8* device = GetPrimaryDevice();
    IDirect3DSurface8* surface = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)))
        return pixels;
    const RECT whole = {0, 0, kWidth, kHeight};
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(surface->LockRect(&locked, &whole, D3DLOCK_READONLY))) {
        pixels.resize(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t p;
                std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + size_t(x) * 4, 4);
                pixels[size_t(y) * kWidth + x] = p & 0xffffff;
            }
        surface->UnlockRect();
    }
    surface->Release();
    return pixels;
}

// The window layer: the X server's when there is one, as the player uses it, else the headless
// one with the bench's screen size.
std::shared_ptr<korvelin::headless::HeadlessBackend> InstallWindowLayer()
{
    if (std::getenv("DISPLAY")) {
        std::string error;
        if (korvelin::backend::InstallBackend(&error)) {
            korvelin::backend::InstallD3DWindowSystem();
            return nullptr;
        }
        std::fprintf(stderr, "korvelin-framebench: %s; drawing headless\n", error.c_str());
        ::unsetenv("DISPLAY");
    }
    return benchviewer::InstallHeadless(1600, 1000);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Both sides share one allocator. With glibc's sliding thresholds one side's large blocks
    // decide how often the other's freed memory goes back to the system and is faulted in again
    // on the next draw (the software renderer allocates per draw); fixed thresholds keep each
    // side's time its own.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    int runs = 5;
    int first = 1;
    std::string pictures;
    for (;;) {
        if (first + 1 < argc && std::strcmp(argv[first], "-n") == 0)
            runs = std::max(1, std::atoi(argv[first + 1]));
        else if (first + 1 < argc && std::strcmp(argv[first], "--pictures") == 0)
            pictures = argv[first + 1];
        else
            break;
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: korvelin-framebench [-n runs] <model | project | generated>...\n");
        return 2;
    }
    auto backend = InstallWindowLayer();
    Worker worker;
    int status = 0;
    for (int a = first; a < argc; ++a) {
        const std::string name = argv[a];
        benchviewer::HeadlessViewer viewer;
        if (!viewer.Create(kWidth, kHeight)) {
            std::fprintf(stderr, "korvelin-framebench: %s\n", viewer.Why());
            return 1;
        }
        const bool loaded = name == "generated" ? AddGeneratedScene(*viewer) : viewer->LoadFile(name.c_str(), nullptr);
        benchviewer::Pump();
        ViewerScene* scene = viewer->GetCurrentScene();
        if (!loaded || !scene) {
            std::printf("frame  %-32s not loaded\n", BaseName(name).c_str());
            status = 1;
        } else {
            // A project orbits from the start view the player opens it with (its house and pool in
            // the picture); a model file from the view that fits it all.
            R3EStartView startView;
            if (name != "generated" && ProjectStartView(name, &startView)) {
                scene->startView = std::make_unique<R3EStartView>(startView);
                viewer->GoToStartPosition();
            }
            // The orbit, once through the viewer to record the matrices the plain renderer uses.
            PlainScene plain;
            const auto orbit = [&](int frame) {
                (void)frame;
                scene->camera.Orbit(scene->centre, 200.0f * 3.14159265f / 180.0f, 0.0f);
                scene->viewUpdateNeeded = 1;
                viewer->RenderNow();
            };
            viewer->RenderNow();
            const ViewerCamera start = scene->camera;
            for (int f = 0; f < kFrames; ++f) {
                orbit(f);
                View_* view = nullptr;
                viewer->GetView(&view);
                D3DXMATRIX viewProjection;
                view->GetViewProjection(&viewProjection);
                std::array<float, 16> m;
                std::memcpy(m.data(), &viewProjection, sizeof viewProjection);
                plain.viewProjections.push_back(m);
                ViewParamsStruct_TYP camera{};
                view->GetParams(&camera);
                plain.eyes.push_back({camera.eye.x, camera.eye.y, camera.eye.z});
                D3DXVECTOR3 direction(camera.lookAt.x - camera.eye.x, camera.lookAt.y - camera.eye.y,
                                      camera.lookAt.z - camera.eye.z);
                D3DXVec3Normalize(&direction, &direction);
                plain.viewDirections.push_back({direction.x, direction.y, direction.z});
                ReleaseView(&view);
            }
            CopyScene(scene->objects, plain);
            // The viewer's four standard lights, or the scene's own when it has some and asks for them.
            const DWORD lightCount =
                scene->standardLight || scene->lights.empty() ? 4 : DWORD(scene->lights.size());
            CopyLighting(GetPrimaryDevice(), lightCount, plain.lighting);
            PlainRenderer* renderer = nullptr;
            bool created = false;
            worker.Run([&] {
                renderer = new PlainRenderer(plain);
                created = renderer->Create();
                if (created)
                    renderer->Frame(0);
            });
            if (!created) {
                std::printf("frame  %-32s no plain OpenGL context\n", BaseName(name).c_str());
                status = 1;
            } else {
                // Each repetition alternates the sides every kBlock frames of the orbit (the side
                // that starts alternates too), so that both see the same load of the machine. Both
                // wall time and the CPU time of the program (every thread: the other side's sleep
                // then) are taken; the ratios are the medians of the repetitions' ratios.
                const auto measure = [&](const std::string& label) {
                    std::vector<double> ours, theirs, ratios, cpuRatios;
                    for (int r = 0; r < runs; ++r) {
                        scene->camera = start;
                        scene->viewUpdateNeeded = 1;
                        Times oursTime, theirsTime;
                        for (int block = 0; block < kFrames; block += kBlock) {
                            const int end = std::min(kFrames, block + kBlock);
                            const auto drawOurs = [&] {
                                const Stopwatch watch;
                                for (int f = block; f < end; ++f)
                                    orbit(f);
                                oursTime += watch.Elapsed();
                            };
                            const auto drawTheirs = [&] {
                                worker.Run([&] {
                                    renderer->Raise();
                                    const Stopwatch watch;
                                    for (int f = block; f < end; ++f)
                                        renderer->Frame(f);
                                    theirsTime += watch.Elapsed();
                                    renderer->Lower();
                                });
                            };
                            if ((r + block / kBlock) % 2 == 0) {
                                drawOurs();
                                drawTheirs();
                            } else {
                                drawTheirs();
                                drawOurs();
                            }
                        }
                        ours.push_back(oursTime.wallMs / kFrames);
                        theirs.push_back(theirsTime.wallMs / kFrames);
                        ratios.push_back(oursTime.wallMs / theirsTime.wallMs);
                        cpuRatios.push_back(oursTime.cpuMs / theirsTime.cpuMs);
                    }
                    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
                    std::printf("frame  %-32s ours %8.2f ms  plain OpenGL %8.2f ms  spread %.2f-%.2f  cpu ratio %.2f  "
                                "ratio %.2f\n",
                                label.c_str(), Median(ours), Median(theirs), *low, *high, Median(cpuRatios),
                                Median(ratios));
                    std::fflush(stdout);
                };
                measure(BaseName(name));
                // Mirrors (the sample's pool) cost the viewer a stencil pass and a reflected pass
                // of their own, which the plain renderer does not draw: such a scene is measured
                // once more without reflections, where both sides draw the same.
                uint32_t flags = 0;
                viewer->GetRenderFlags(&flags);
                if (flags & RENDER_REFLECTIONS) {
                    const uint64_t withMirrors = DrawCallsOfOneFrame(*viewer);
                    viewer->SetRenderFlags(flags & ~RENDER_REFLECTIONS);
                    if (DrawCallsOfOneFrame(*viewer) != withMirrors)
                        measure(BaseName(name) + " without reflections");
                    viewer->SetRenderFlags(flags);
                    viewer->RenderNow();
                }
                if (!pictures.empty()) {
                    // Nine frames of the orbit as the viewer draws them, and the last of both sides.
                    const std::string base = pictures + "/" + BaseName(name);
                    FrameClock clock;
                    SetViewerClock(&clock);
                    viewer->RestartAnimationClock();
                    scene->camera = start;
                    scene->viewUpdateNeeded = 1;
                    for (int f = 0; f < kFrames; ++f) {
                        clock.Advance();
                        orbit(f);
                        if (f % 40 == 0)
                            WritePpm(base + ".ours." + std::to_string(f) + ".ppm", kWidth, kHeight, BackBufferPicture());
                    }
                    WritePpm(base + ".ours.ppm", kWidth, kHeight, BackBufferPicture());
                    SetViewerClock(nullptr);
                    worker.Run([&] {
                        std::vector<uint32_t> plainPixels(size_t(kWidth) * kHeight);
                        const uint8_t* bgra = renderer->Pixels();
                        for (int y = 0; y < kHeight; ++y)
                            for (int x = 0; x < kWidth; ++x) {
                                const uint8_t* p = bgra + size_t(y) * size_t(renderer->Pitch()) + size_t(x) * 4;
                                plainPixels[size_t(y) * kWidth + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                            }
                        WritePpm(base + ".plain.ppm", kWidth, kHeight, plainPixels);
                    });
                }
            }
            worker.Run([&] { delete renderer; });
        }
    }
    benchviewer::StopEngine();
    return status;
}
