// Stand-ins for the material and texture-effect code the engine state calls, recording when they
// are called and which loaders were registered at that moment.
#pragma once

class Texture_;

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

struct LaterPartEvent {
    std::string name;
    std::vector<int> loaderTypes;  // the registry's loaders, in asking order
};

std::vector<LaterPartEvent>& LaterPartEvents();
int LiveDoubleMaterials();

// Textures made by the stand-in for CreateTextureFromMemory.
struct DoubleTexture {
    std::string bytes;
    uint32_t format, filter, mipFilter, colorKey;
};
int LiveDoubleTextures();
const DoubleTexture* AsDoubleTexture(const class ::Texture_* texture);

}  // namespace enginetest
