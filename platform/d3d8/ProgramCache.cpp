#include "d3d8/ProgramCache.h"

#include <cstdio>
#include <string>

namespace korvelin::d3d {

namespace {

GLuint Compile(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d8: shader does not compile: %s\n%s\n", log, text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

Program* ProgramCache::Find(const ShaderKey& key)
{
    if (last_ && *lastKey_ == key)
        return last_;
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        // A key that does not build is remembered too (without program), so it is tried once.
        std::unique_ptr<Program> program = Build(key);
        it = programs_.emplace(key, std::move(program)).first;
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

std::unique_ptr<Program> ProgramCache::Build(const ShaderKey& key)
{
    const ShaderSources sources = GenerateShaders(key);
    GLuint vs = Compile(GL_VERTEX_SHADER, sources.vertex);
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, sources.fragment) : 0;
    if (!fs) {
        if (vs)
            glDeleteShader(vs);
        return nullptr;
    }
    GLuint name = glCreateProgram();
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
        std::fprintf(stderr, "d3d8: program does not link: %s\n", log);
        glDeleteProgram(name);
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    program->name = name;
    program->key = key;
    ProgramUniforms& u = program->uniforms;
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
        const std::string sampler = "uTexture" + std::to_string(s);
        const GLint location = at(sampler.c_str());
        if (location >= 0)
            glUniform1i(location, s);
    }
    ++created_;
    return program;
}

}  // namespace korvelin::d3d
