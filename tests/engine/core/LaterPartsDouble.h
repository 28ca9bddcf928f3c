// Stand-ins for the material and texture-effect code the engine state calls, recording when they
// are called and which loaders were registered at that moment.
#pragma once

#include <string>
#include <vector>

namespace enginetest {

struct LaterPartEvent {
    std::string name;
    std::vector<int> loaderTypes;  // the registry's loaders, in asking order
};

std::vector<LaterPartEvent>& LaterPartEvents();
int LiveDoubleMaterials();

}  // namespace enginetest
