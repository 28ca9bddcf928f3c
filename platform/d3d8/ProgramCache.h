// Compiled fixed-function programs, one per ShaderKey, for one context.
#pragma once

#include "d3d8/DeviceState.h"
#include "d3d8/Gl.h"
#include "d3d8/ShaderGenerator.h"
#include "d3d8/UnaskedStorage.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace korvelin::d3d {

struct ProgramUniforms {
    GLint viewport, worldViewProj, worldView, normalMatrix, world, viewProj, clipPlane, texMatrix;
    GLint material, power, ambient;
    GLint lightDiffuse, lightSpecular, lightAmbient, lightPosition, lightDirection, lightAttenuation, lightSpot;
    GLint fogParams, fogColor, textureFactor, bumpMatrix, bumpLuminance, alphaRef;
};

struct Program {
    GLuint name = 0;
    ShaderKey key{};
    ProgramUniforms uniforms{};
    // Per uniform group: the state stamp last uploaded to this program.
    uint64_t uploaded[static_cast<int>(UniformGroup::Count)] = {};
};

class ProgramCache {
public:
    // A failed compile or link asks OpenGL through `errors` whether memory ran short.
    explicit ProgramCache(GlErrorQuestion& errors) : errors_(errors) {}
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The program for `key`, compiled on first use. Null when it cannot be had: with
    // *shortOfMemory false the key does not build (the compiler's reason goes to standard error)
    // and is not tried again; with *shortOfMemory true memory ran short for it (the layer's or the
    // compiler's), and the next Find builds it again. The context must be current.
    Program* Find(const ShaderKey& key, bool* shortOfMemory);
    // Deletes every program; the context must be current.
    void Clear();

    // Programs compiled since the cache was made.
    uint64_t ProgramsCreated() const { return created_; }

private:
    enum class Built { Yes, Unbuildable, ShortOfMemory };
    // The driver's part: compiles and links the sources into the program made for them.
    Built Build(const ShaderSources& sources, Program& program);
    // The shader, 0 when it does not compile; *shortOfMemory tells why.
    GLuint Compile(GLenum type, const std::string& source, bool* shortOfMemory);
    // Whether a compile or link that failed with `log` ran short of memory.
    bool FailedForMemory(const char* log);

    GlErrorQuestion& errors_;
    std::unordered_map<ShaderKey, std::unique_ptr<Program>, ShaderKeyHash> programs_;
    const ShaderKey* lastKey_ = nullptr;
    Program* last_ = nullptr;
    uint64_t created_ = 0;
};

}  // namespace korvelin::d3d
