// The model constructor on a started engine: welding, one part per material, flat parts and the
// argument and range limits.
#include "RenderFixture.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/import/ModelConstructor_.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"

#include <cstring>
#include <vector>

namespace importtest {
namespace {

// Lets a unique_ptr give back its reference through Release instead of deleting the object. A
// unique_ptr skips its deleter for null, so the null result of a failed build needs no special
// case.
struct ModelDeleter {
    void operator()(Model_* model) const { model->Release(); }
};
using ModelPtr = std::unique_ptr<Model_, ModelDeleter>;

// Owns one material for the length of a scope. Only the red channel varies, so 1.0 and 0.0 give
// two materials of different colour.
struct MaterialHolder {
    explicit MaterialHolder(float red)
    {
        EXPECT_EQ(S_OK, CreateMaterialFromColor(red, 0.5f, 0.5f, 1.0f, &material));
    }
    ~MaterialHolder() { ReleaseMaterial(&material); }
    Material_* material = nullptr;
};

// The 40-byte vertex of the model's meshes: position, normal, two texture coordinate pairs.
struct MeshVertex {
    float position[3], normal[3], uv[2], uv2[2];
};

class ModelConstructorTest : public rendertest::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
    }

    // Runs CreateModel and hands the result to an owning pointer. The checks here don't stop the
    // test, so a caller that goes on to read the model must first assert that the pointer is set.
    ModelPtr Build(ModelConstructor_& constructor, HRESULT expected = S_OK)
    {
        // A non-null junk address: the null check below passes only if a failing CreateModel
        // clears the output itself.
        Model_* model = reinterpret_cast<Model_*>(1);
        EXPECT_EQ(expected, constructor.CreateModel(&model, false, false));
        if (expected != S_OK) {
            EXPECT_EQ(nullptr, model);
        }
        EXPECT_EQ(0u, constructor.GetTriangleCount());  // emptied either way
        return ModelPtr(model);
    }

    static ModelStatistics Info(Model_* model)
    {
        ModelStatistics s{};
        EXPECT_EQ(S_OK, ModelGetInfo(model, &s, nullptr));
        return s;
    }

    // Reads the three corners of one face. The face number counts from the start of the part, so
    // firstFace is added to get the model-wide number. The buffer receives 3 * 40 bytes, which is
    // why MeshVertex must match the mesh layout exactly.
    static std::vector<MeshVertex> Triangle(Model_* model, uint32_t part, uint32_t face)
    {
        std::vector<MeshVertex> corners(3);
        EXPECT_EQ(S_OK, model->GetPartTriangle(part, model->m_parts[part].firstFace + face, false,
                                               reinterpret_cast<uint8_t*>(corners.data())));
        return corners;
    }
};

// Sides of 2 and 1, so that the longest side has a definite direction along x.
const D3DXVECTOR3 kSquare[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
const uint32_t kQuad[] = {0, 1, 2, 3};

TEST_F(ModelConstructorTest, RepeatedQuadWeldsIntoOnePartWithItsPlane)
{
    MaterialHolder red(1.0f);
    ModelConstructor_ constructor;
    constructor.SetMaterial(red.material);
    ASSERT_EQ(S_OK, constructor.AddQuads(kSquare, kQuad, 1, nullptr));
    ASSERT_EQ(S_OK, constructor.AddQuads(kSquare, kQuad, 1, nullptr));
    EXPECT_EQ(4u, constructor.GetTriangleCount());
    ModelPtr model = Build(constructor);
    ASSERT_TRUE(model);
    const ModelStatistics s = Info(model.get());
    // The eight quad corners weld to four vertices, but the repeated faces stay: two quads of two
    // triangles each still count as four.
    EXPECT_EQ(4u, s.vertexCount);
    EXPECT_EQ(4u, s.faceCount);
    ASSERT_EQ(1u, model->m_partCount);
    const ModelPart& part = model->m_parts[0];
    EXPECT_EQ(4, part.faceCount);
    EXPECT_EQ(red.material, part.material);
    EXPECT_EQ(0, part.sourceId[0]);
    EXPECT_EQ(-1, part.sourceId[1]);
    EXPECT_EQ(-1, part.sourceId[2]);
    // Flat and facing +z (the quad runs counter-clockwise seen from above): one-sided.
    EXPECT_EQ(1, part.oneSided);
    EXPECT_EQ(1, part.lightBufferFlag);
    const float up[3] = {0, 0, 1};
    // A bytewise comparison, so the values must be exact; even -0.0 in place of 0.0 would fail.
    EXPECT_EQ(0, std::memcmp(up, part.plane, sizeof up));
    EXPECT_EQ(0.0f, part.plane[3]);
    EXPECT_EQ(0, std::memcmp(up, part.preferredDirection, sizeof up));
    EXPECT_EQ(0, std::memcmp(up, part.alternativeDirection, sizeof up));
    // The longest edge tracked is the first 2-unit side.
    const float x[3] = {1, 0, 0};
    // The edge (0,0,0) to (2,0,0) scaled to unit length. The opposite side is just as long but
    // runs towards -x and must not replace it, and the quad's diagonal, about 2.24 long, must not
    // count.
    EXPECT_EQ(0, std::memcmp(x, part.secondAxis, sizeof x));
    // Without texture coordinates a corner takes (x, 1 - y); winding is kept.
    const std::vector<MeshVertex> t = Triangle(model.get(), 0, 0);
    for (const MeshVertex& v : t) {
        // For example, the corner (2, 1, 0) gets the coordinates (2, 0).
        EXPECT_EQ(v.position[0], v.uv[0]);
        EXPECT_EQ(1.0f - v.position[1], v.uv[1]);
    }
    const D3DXVECTOR3 e1(t[1].position[0] - t[0].position[0], t[1].position[1] - t[0].position[1], 0);
    const D3DXVECTOR3 e2(t[2].position[0] - t[0].position[0], t[2].position[1] - t[0].position[1], 0);
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    EXPECT_GT(n.z, 0.0f);
}

TEST_F(ModelConstructorTest, MaterialsSeparateCornersAndTheToleranceJoinsThem)
{
    MaterialHolder red(1.0f), blue(0.0f);
    // Counts are compared with this baseline, taken while the holder already has its reference.
    const int32_t redBefore = red.material->m_refCount;
    {
        ModelConstructor_ constructor;
        const D3DXVECTOR3 a[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const D3DXVECTOR3 b[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        constructor.SetMaterial(red.material);
        constructor.AddPolygon(a, 3, nullptr);
        EXPECT_EQ(redBefore + 2, red.material->m_refCount);  // the constructor's and the face's
        constructor.SetMaterial(blue.material);
        constructor.AddPolygon(b, 3, nullptr);
        // Switching to blue drops the constructor's own reference to red; the stored face keeps
        // the other.
        EXPECT_EQ(redBefore + 1, red.material->m_refCount);
        ModelPtr model = Build(constructor);
        ASSERT_TRUE(model);
        // Positions (1,0,0) and (0,1,0) occur in both triangles, so welding without regard to
        // material would give four.
        EXPECT_EQ(6u, Info(model.get()).vertexCount);  // shared corners of two materials stay apart
        ASSERT_EQ(2u, model->m_partCount);
        EXPECT_EQ(1, model->m_parts[0].faceCount);
        EXPECT_EQ(1, model->m_parts[1].faceCount);
        EXPECT_NE(model->m_parts[0].material, model->m_parts[1].material);
        EXPECT_EQ(redBefore + 1, red.material->m_refCount);  // the model's part
    }
    // Model and constructor both ended with the block above, so no reference to red may remain
    // from either.
    EXPECT_EQ(redBefore, red.material->m_refCount);

    struct Case {
        float offset;
        // The two offsets lie on either side of the welding tolerance: at 0.000005 two corner
        // pairs join, 6 - 2 = 4, and at 0.00002 none do.
        uint32_t vertices;
    } cases[] = {{0.000005f, 4}, {0.00002f, 6}};
    for (const Case& c : cases) {
        ModelConstructor_ constructor;
        const D3DXVECTOR3 a[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const D3DXVECTOR3 b[] = {{1 + c.offset, c.offset, 0}, {1, 1, 0}, {c.offset, 1 - c.offset, 0}};
        // Texture coordinates given, so that only the positions differ.
        const D3DXVECTOR2 uv[] = {{0, 0}, {0, 0}, {0, 0}};
        constructor.AddPolygon(a, 3, uv);
        constructor.AddPolygon(b, 3, uv);
        ModelPtr model = Build(constructor);
        ASSERT_TRUE(model);
        EXPECT_EQ(c.vertices, Info(model.get()).vertexCount) << c.offset;
        EXPECT_EQ(1u, model->m_partCount);
        EXPECT_EQ(nullptr, model->m_parts[0].material);
    }
}

TEST_F(ModelConstructorTest, FacesOfABoxAreNotPlanar)
{
    ModelConstructor_ constructor;
    const D3DXVECTOR3 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    // The quads' normals are (0,0,-1) and (0,-1,0), so no single plane fits the part.
    const uint32_t faces[] = {3, 2, 1, 0, 0, 1, 5, 4};  // bottom (facing down) and front
    ASSERT_EQ(S_OK, constructor.AddQuads(corners, faces, 2, nullptr));
    ModelPtr model = Build(constructor);
    ASSERT_TRUE(model);
    ASSERT_EQ(1u, model->m_partCount);
    EXPECT_EQ(0, model->m_parts[0].oneSided);
    EXPECT_EQ(0, model->m_parts[0].lightBufferFlag);
    EXPECT_EQ(0.0f, model->m_parts[0].plane[2]);
    // The quads share corners 0 and 1. These weld although the faces point different ways;
    // splitting by facing would give eight.
    EXPECT_EQ(6u, Info(model.get()).vertexCount);

    // A flat part seen from below: the plane faces down and sits at its height.
    ModelConstructor_ lifted;
    const D3DXVECTOR3 high[] = {{0, 0, 3}, {0, 1, 3}, {1, 1, 3}, {1, 0, 3}};
    lifted.AddPolygon(high, 4, nullptr);
    model = Build(lifted);
    ASSERT_TRUE(model);
    const ModelPart& part = model->m_parts[0];
    EXPECT_EQ(1, part.oneSided);
    EXPECT_EQ(-1.0f, part.plane[2]);
    // The plane satisfies ax + by + cz + d = 0: with normal (0,0,-1) at z = 3, d is 3.
    EXPECT_EQ(3.0f, part.plane[3]);
    float setting;
    std::memcpy(&setting, part.settingValue, 4);
    EXPECT_EQ(3.0f, setting);
}

TEST_F(ModelConstructorTest, ArgumentsRangesAndTooLittleGeometry)
{
    ModelConstructor_ constructor;
    // Two points form no triangle; the call succeeds but adds nothing, as the count below
    // confirms.
    EXPECT_EQ(S_OK, constructor.AddPolygon(kSquare, 2, nullptr));
    EXPECT_EQ(E_FAIL, constructor.AddPolygon(nullptr, 3, nullptr));
    EXPECT_EQ(E_INVALIDARG, constructor.AddTriangles(nullptr, kQuad, 1, nullptr));
    EXPECT_EQ(E_INVALIDARG, constructor.AddQuads(kSquare, nullptr, 1, nullptr));
    EXPECT_EQ(S_OK, constructor.AddTriangles(kSquare, kQuad, 0, nullptr));
    EXPECT_EQ(0u, constructor.GetTriangleCount());
    Build(constructor, E_FAIL);  // no corners

    // The indices of one call may spread over 0x100000, not more.
    std::vector<D3DXVECTOR3> positions(ModelConstructor_::kMaxIndexRange + 2, D3DXVECTOR3(0, 0, 0));
    positions[1] = D3DXVECTOR3(1, 0, 0);
    positions[ModelConstructor_::kMaxIndexRange] = D3DXVECTOR3(0, 1, 0);
    positions[ModelConstructor_::kMaxIndexRange + 1] = D3DXVECTOR3(0, 2, 0);
    const uint32_t tooFar[] = {0, 1, ModelConstructor_::kMaxIndexRange + 1};
    EXPECT_EQ(E_FAIL, constructor.AddTriangles(positions.data(), tooFar, 1, nullptr));
    // A rejected call must leave no triangle behind, or the count of one after the next call would
    // be wrong.
    EXPECT_EQ(0u, constructor.GetTriangleCount());
    const uint32_t justFits[] = {0, 1, ModelConstructor_::kMaxIndexRange};
    EXPECT_EQ(S_OK, constructor.AddTriangles(positions.data(), justFits, 1, nullptr));
    EXPECT_EQ(1u, constructor.GetTriangleCount());
    EXPECT_TRUE(Build(constructor));

    // Corners that weld into fewer than three vertices make no model.
    const D3DXVECTOR3 point[] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    // Relies on the previous build having emptied the constructor: a leftover triangle would
    // supply enough vertices for a model. These three corners weld into one.
    constructor.AddPolygon(point, 3, nullptr);
    Build(constructor, E_FAIL);
}

}  // namespace
}  // namespace importtest
