#include "d3d8/ProgramCache.h"

#include "d3d8/DriverBoundary.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <string>

namespace korvelin::d3d {

namespace {

// The samplers' names, without making them: the driver's part of a build allocates nothing.
constexpr const char* kSamplerNames[] = {"uTexture0", "uTexture1", "uTexture2", "uTexture3",
                                         "uTexture4", "uTexture5", "uTexture6", "uTexture7"};
static_assert(std::size(kSamplerNames) == kMaxStages);

}  // namespace

// A compile or link that failed for want of memory names no error in its log (or OpenGL says it
// ran out): it is no fault of the source, and is tried again. The errors are the device's to take:
// one taken here would never reach the storage that waits for it.
bool ProgramCache::FailedForMemory(const char* log)
{
    const bool told = errors_.AskGlForMemoryErrors();
    return told || log[0] == 0;
}

GLuint ProgramCache::Compile(GLenum type, const std::string& source, bool* shortOfMemory)
{
    GLuint shader = glCreateShader(type);
    if (!shader) {
        *shortOfMemory = true;
        return 0;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        *shortOfMemory = FailedForMemory(log);
        if (*shortOfMemory)
            std::fprintf(stderr, "d3d8: memory ran short for compiling a shader; it is compiled again when next drawn\n");
        else
            std::fprintf(stderr, "d3d8: shader does not compile: %s\n%s\n", log, text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

Program* ProgramCache::Find(const ShaderKey& key, bool* shortOfMemory)
{
    *shortOfMemory = false;
    if (last_ && *lastKey_ == key)
        return last_;
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        // The layer's memory first, the cache's entry, the program's record and its sources, so
        // that the driver's work is never left half done for want of it.
        std::unique_ptr<Program> program;
        ShaderSources sources;
        try {
            it = programs_.try_emplace(key).first;
            program = std::make_unique<Program>();
            sources = GenerateShaders(key);
        } catch (const std::bad_alloc&) {
            if (it != programs_.end())
                programs_.erase(it);
            *shortOfMemory = true;
            return nullptr;
        }
        program->key = key;
        switch (BehindDriverBoundary("compiling a program", [&] { return Build(sources, *program); })) {
        case Built::Yes:
            it->second = std::move(program);
            ++created_;
            break;
        case Built::Unbuildable:
            break;  // remembered without a program, so that it is tried once
        case Built::ShortOfMemory:
            programs_.erase(it);
            *shortOfMemory = true;
            return nullptr;
        }
    }
    if (!it->second)
        return nullptr;
    last_ = it->second.get();
    lastKey_ = &it->first;
    return last_;
}

void ProgramCache::Clear()
{
    for (auto& [key, program] : programs_)
        if (program)
            glDeleteProgram(program->name);
    programs_.clear();
    last_ = nullptr;
    lastKey_ = nullptr;
}

ProgramCache::Built ProgramCache::Build(const ShaderSources& sources, Program& program)
{
    bool shortOfMemory = false;
    GLuint vs = Compile(GL_VERTEX_SHADER, sources.vertex, &shortOfMemory);
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, sources.fragment, &shortOfMemory) : 0;
    if (!fs) {
        if (vs)
            glDeleteShader(vs);
        return shortOfMemory ? Built::ShortOfMemory : Built::Unbuildable;
    }
    GLuint name = glCreateProgram();
    if (!name) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return Built::ShortOfMemory;
    }
    glAttachShader(name, vs);
    glAttachShader(name, fs);
    glLinkProgram(name);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(name, sizeof log, nullptr, log);
        glDeleteProgram(name);
        if (FailedForMemory(log)) {
            std::fprintf(stderr, "d3d8: memory ran short for linking a program; it is linked again when next drawn\n");
            return Built::ShortOfMemory;
        }
        std::fprintf(stderr, "d3d8: program does not link: %s\n", log);
        return Built::Unbuildable;
    }
    program.name = name;
    ProgramUniforms& u = program.uniforms;
    auto at = [name](const char* uniform) { return glGetUniformLocation(name, uniform); };
    u.viewport = at("uViewport");
    u.worldViewProj = at("uWorldViewProj");
    u.worldView = at("uWorldView");
    u.normalMatrix = at("uNormalMatrix");
    u.world = at("uWorld");
    u.viewProj = at("uViewProj");
    u.clipPlane = at("uClipPlane");
    u.texMatrix = at("uTexMatrix");
    u.material = at("uMaterial");
    u.power = at("uPower");
    u.ambient = at("uAmbient");
    u.lightDiffuse = at("uLightDiffuse");
    u.lightSpecular = at("uLightSpecular");
    u.lightAmbient = at("uLightAmbient");
    u.lightPosition = at("uLightPosition");
    u.lightDirection = at("uLightDirection");
    u.lightAttenuation = at("uLightAttenuation");
    u.lightSpot = at("uLightSpot");
    u.fogParams = at("uFogParams");
    u.fogColor = at("uFogColor");
    u.textureFactor = at("uTextureFactor");
    u.bumpMatrix = at("uBumpMatrix");
    u.bumpLuminance = at("uBumpLuminance");
    u.alphaRef = at("uAlphaRef");
    // Stage i samples texture unit i.
    glUseProgram(name);
    for (int s = 0; s < static_cast<int>(kMaxStages); ++s) {
        const GLint location = at(kSamplerNames[s]);
        if (location >= 0)
            glUniform1i(location, s);
    }
    return Built::Yes;
}

}  // namespace korvelin::d3d
