// What the tests can see of the stand-ins for engine services that are not there yet.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class Material_;
class Model_;
class Texture_;

namespace projectfiletest {

struct FakeAnimation {
    FakeAnimation();
    ~FakeAnimation();
    int refs = 1;
    bool embedded = false;  // made from a tagged block
    std::vector<uint8_t> bytes;
};

struct FakeFog {
    FakeFog();
    ~FakeFog();
    int refs = 1;
    float start = 0, end = 0;
    float color[4] = {};
    uint8_t fill = 0;
};

struct FakeBackground {
    FakeBackground();
    ~FakeBackground();
    int refs = 1;
    uint32_t type = 0;
    std::vector<Texture_*> textures;  // counted
    Model_* ground = nullptr;         // counted
    Material_* groundMaterial = nullptr;
};

// The animation each model was given.
std::map<Model_*, FakeAnimation*>& ModelAnimations();
// Fogs, backgrounds, animations and stage wings alive.
int& LiveStandIns();
// Releases the animations the models still hold (models die without telling the stand-ins).
void ForgetModelAnimations();

}  // namespace projectfiletest
