// Compiled fixed-function programs, one per ShaderKey, for one context.
#pragma once

#include "d3d8/DeviceState.h"
#include "d3d8/Gl.h"
#include "d3d8/ShaderGenerator.h"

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
    ProgramCache() = default;
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The program for `key`, compiled on first use; null when it does not compile (the reason
    // goes to standard error). The context must be current.
    Program* Find(const ShaderKey& key);
    // Deletes every program; the context must be current.
    void Clear();

    // Programs compiled since the cache was made.
    uint64_t ProgramsCreated() const { return created_; }

private:
    std::unique_ptr<Program> Build(const ShaderKey& key);

    std::unordered_map<ShaderKey, std::unique_ptr<Program>, ShaderKeyHash> programs_;
    const ShaderKey* lastKey_ = nullptr;
    Program* last_ = nullptr;
    uint64_t created_ = 0;
};

}  // namespace korvelin::d3d
