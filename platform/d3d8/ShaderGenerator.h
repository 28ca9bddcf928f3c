// GLSL for the fixed-function pipeline.
//
// A ShaderKey holds exactly what decides the program's code: the vertex format, the lighting
// set-up, fog, alpha test and the texture stages. Values that only feed uniforms (matrices,
// colours, the alpha reference, the texture factor) are not in it, so changing them never makes
// a new program.
#pragma once

#include "d3d8/DeviceState.h"
#include "d3d8/VertexFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvelin::d3d {

enum class StageTexture : uint8_t { None = 0, Color = 1, Bump = 2 };

enum class FogSource : uint8_t {
    None = 0,
    Table = 1,          // per pixel from depth
    Vertex = 2,         // per vertex from camera-space depth
    SpecularAlpha = 3,  // the vertex's specular alpha
};

struct StageKey {
    uint8_t colorOp;
    uint8_t colorArg[3];  // arg0, arg1, arg2
    uint8_t alphaOp;
    uint8_t alphaArg[3];
    uint8_t resultTemp;
    uint8_t texture;     // StageTexture the stage samples, None when it samples nothing
    uint8_t coordIndex;  // coordinate set read
    uint8_t coordGen;    // 0 set, 1 camera-space normal, 2 position, 3 reflection vector
    uint8_t transform;   // 0 off, else the count of components kept (1 to 4)
    uint8_t projected;
    uint8_t reserved[2];
};

struct ShaderKey {
    uint8_t pretransformed;
    uint8_t hasNormal;
    uint8_t hasDiffuse;
    uint8_t hasSpecular;
    uint8_t texCoordCount;
    uint8_t texCoordSize[8];
    uint8_t lighting;
    uint8_t localViewer;
    uint8_t normalizeNormals;
    uint8_t specularEnable;
    uint8_t diffuseSource;  // D3DMCS_ value actually used (vertex colours resolved)
    uint8_t ambientSource;
    uint8_t specularSource;
    uint8_t emissiveSource;
    uint8_t lightType[kMaxLights];  // D3DLIGHTTYPE of each enabled light, 0 for none
    uint8_t lightUnattenuated;      // bit i: positional light i has attenuation (1, 0, 0)
    uint8_t specularBlack;          // the specular colour is the material's, and black
    uint8_t fogSource;
    uint8_t fogMode;  // D3DFOGMODE
    uint8_t fogRange;
    uint8_t fogFromW;
    uint8_t flatShading;
    uint8_t alphaFunc;  // D3DCMPFUNC, 0 when alpha testing is off
    uint8_t clipPlanes;
    uint8_t stageCount;
    StageKey stages[kMaxStages];
};

bool operator==(const ShaderKey& a, const ShaderKey& b);
struct ShaderKeyHash {
    size_t operator()(const ShaderKey& key) const;
};

// The key for drawing `layout` with `state`; textures[i] tells what stage i has bound.
ShaderKey MakeShaderKey(const DeviceState& state, const VertexLayout& layout, const StageTexture textures[kMaxStages]);

struct ShaderSources {
    std::string vertex;
    std::string fragment;
};

ShaderSources GenerateShaders(const ShaderKey& key);

// Attribute locations shared by the generated programs and the vertex set-up.
constexpr int kAttribPosition = 0;
constexpr int kAttribNormal = 1;
constexpr int kAttribDiffuse = 2;
constexpr int kAttribSpecular = 3;
constexpr int kAttribTexCoord0 = 4;

}  // namespace korvelin::d3d
