// Tests of render passes on the memory Direct3D module: a 64 x 64 back buffer, a view from
// (0, 0, 10) down to the origin (4 x 4 units at the origin, near 1, far 100) and a record that
// holds both.
#pragma once

#include "SceneFixture.h"
#include "engine/core/View_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"

#include <vector>

namespace rendertest {

class PassFixture : public SceneFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object of the model at the point (released at the end of the test).
    Object_* Place(Model_* model, float x, float y = 0, float z = 0);
    // The x translation of a draw's world matrix: which object it drew.
    static float DrawnX(const MemoryDraw& draw) { return draw.world._41; }

    View_* m_view = nullptr;
    RenderParamsStruct_TYP m_params = {};
    std::vector<Object_*> m_placed;
};

// A model of one square part facing +z (two faces) with the material; the part may be one-sided.
MeshArrays UnitSquare();

}  // namespace rendertest
