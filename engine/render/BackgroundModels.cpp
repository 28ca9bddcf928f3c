/*
 * Builds the geometry that a background description asks for. BuildBackgroundModel picks a builder
 * by type, the builder feeds one shared constructor, and the constructor makes the model at the
 * end. Within a builder, SetLayer comes before the polygons of that layer, so that they take its
 * material. The faces of every shape are wound the same way as seen from the origin, and v falls
 * from 1 at the bottom to 0 at the top, so a change to one shape's corner order or texture
 * coordinates has to keep to both.
 */
#include "engine/render/BackgroundModels.h"

#include "engine/import/ModelConstructor_.h"
#include "engine/render/BackG_.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
// A panorama's pictures cover a full turn and 0.4 per cent more, so that neighbours overlap.
constexpr float kPanoramaTurn = 6.3083186f;

// Builders may ask for more layers than the description has: a sky box asks for six whatever
// textureCount says. Such layers, and a null texture list, give null, which SetLayer turns into
// the top colour.
Texture_* LayerTexture(const BackgroundDescStruct_TYP& desc, uint32_t layer)
{
    return layer < desc.textureCount && desc.textures ? desc.textures[layer] : nullptr;
}

// Layer i is drawn with its picture, or in the top colour when it has none.
void SetLayer(ModelConstructor_& constructor, const BackgroundDescStruct_TYP& desc, uint32_t layer)
{
    Texture_* texture = LayerTexture(desc, layer);
    D3DMATERIAL8 record = {};
    // With a black diffuse colour the ambient one carries the look: white for a picture, so that
    // it is not tinted, or else the top colour.
    record.Diffuse = {0, 0, 0, 1};
    record.Ambient = texture ? D3DCOLORVALUE{1, 1, 1, 1} : desc.topColor;
    auto* material = new Material_(&record, texture, nullptr, nullptr, false, false, false, 1.0f, 1.0f, false, 0);
    // Both the stage allocation and SetMaterial may throw. The creation reference is given up on
    // that path too, or the material would leak.
    try {
        if (texture) {
            // Pictures end at the shape's edges: clamped, so that no edge takes colour from the
            // opposite one (a material without a stage record would wrap).
            material->m_baseStage = new TextureStageStruct_TYP(DefaultTextureStage());
            material->m_baseStage->addressU = D3DTADDRESS_CLAMP;
            material->m_baseStage->addressV = D3DTADDRESS_CLAMP;
            material->m_flags |= MATERIAL_HAS_BASE_STAGE;
        }
        constructor.SetMaterial(material);
    } catch (...) {
        material->Release();
        throw;
    }
    material->Release();
}

// One quad with the texture coordinates at its corners in the order (1, 1), (1, 0), (0, 0), (0, 1)
// unless others are given.
void AddQuad(ModelConstructor_& constructor, const D3DXVECTOR3 (&corners)[4], const D3DXVECTOR2* texCoords = nullptr)
{
    // Corners go bottom, top, next top, next bottom, hence v = 1, 0, 0, 1. Callers must list their
    // positions in that order.
    static const D3DXVECTOR2 kCorners[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    constructor.AddPolygon(corners, 4, texCoords ? texCoords : kCorners);
}

void BuildPicture(ModelConstructor_& constructor, const BackgroundDescStruct_TYP& desc)
{
    SetLayer(constructor, desc, 0);
    // The quad fills the plane x = 1 for y and z from -1 to 1.
    const D3DXVECTOR3 corners[4] = {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}};
    if (desc.useTextureRect) {
        // Same corner order as AddQuad's default: a rectangle with left 0, top 0, right 1 and
        // bottom 1 gives exactly those coordinates.
        const D3DXVECTOR2 rect[4] = {{desc.rectRight, desc.rectBottom},
                                     {desc.rectRight, desc.rectTop},
                                     {desc.rectLeft, desc.rectTop},
                                     {desc.rectLeft, desc.rectBottom}};
        AddQuad(constructor, corners, rect);
    } else {
        AddQuad(constructor, corners);
    }
}

// The cap of a sphere: a ring at 7/16 of a half turn from the equator and its pole, 32 triangles.
void AddSphereCap(ModelConstructor_& constructor, bool top)
{
    // The ring is the outermost row of BuildSphere: 7/16 of pi is 78.75 degrees, its row r = 15
    // (or r = 1 below). Position and v (1 - 15/16 = 0.0625) must match that row, or a gap or a
    // seam shows.
    const float z = top ? 1.0f : -1.0f;
    const float latitude = z * 7.0f * kPi / 16.0f;
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR2> texCoords;
    // 33 points for 32 segments: the first and last share a place but need u = 1 and u = 0.
    for (int k = 0; k <= 32; ++k) {
        const float longitude = 2.0f * kPi * float(k) / 32.0f;
        positions.emplace_back(std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
                               std::sin(latitude));
        texCoords.emplace_back(1.0f - float(k) / 32.0f, top ? 0.0625f : 0.9375f);
    }
    // The pole is repeated so that each triangle has its own, with u midway between its two ring
    // points: for k = 0, between 1 and 0.96875, it is 0.984375.
    for (int k = 0; k <= 32; ++k) {
        const float u = (2.0f - float(k) / 32.0f - float(k + 1) / 32.0f) / 2.0f;
        positions.emplace_back(0.0f, 0.0f, z);
        texCoords.emplace_back(u, top ? 0.0f : 1.0f);
    }
    std::vector<uint32_t> indices;
    for (uint32_t k = 0; k < 32; ++k) {
        // Ring point k pairs with pole point 33 + k. The two caps are wound oppositely so that
        // both face the same way as seen from inside.
        if (top)
            indices.insert(indices.end(), {k, 33 + k, k + 1});
        else
            indices.insert(indices.end(), {k, k + 1, 33 + k});
    }
    constructor.AddTriangles(positions.data(), indices.data(), 32, texCoords.data());
}

void BuildSphere(ModelConstructor_& constructor, const BackgroundDescStruct_TYP& desc)
{
    SetLayer(constructor, desc, 0);
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR2> texCoords;
    // 33 columns of 15 rows make 495 points. The rows stop one step short of each pole, where
    // quads would shrink to triangles; the caps close those holes.
    for (int c = 0; c <= 32; ++c) {
        const float longitude = 2.0f * kPi * float(c) / 32.0f;
        for (int r = 1; r <= 15; ++r) {
            const float latitude = kPi * float(r) / 16.0f - kPi / 2.0f;
            positions.emplace_back(std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
                                   std::sin(latitude));
            texCoords.emplace_back(1.0f - float(c) / 32.0f, 1.0f - float(r) / 16.0f);
        }
    }
    std::vector<uint32_t> indices;
    for (uint32_t c = 0; c < 32; ++c) {
        for (uint32_t r = 1; r <= 14; ++r) {
            // Rows start at 1, so column c, row r is point 15c + r - 1, and the next column lies
            // 15 further. The first quad is 0, 1, 16, 15; the last ends within point 494.
            const uint32_t k = 15 * c + r - 1;
            indices.insert(indices.end(), {k, k + 1, k + 16, k + 15});
        }
    }
    // 448 is 32 columns times 14 rows of quads.
    constructor.AddQuads(positions.data(), indices.data(), 448, texCoords.data());
    AddSphereCap(constructor, false);
    AddSphereCap(constructor, true);
}

float PanoramaHalfHeight(const BackgroundDescStruct_TYP& desc)
{
    // On a cylinder of radius 1 the half height is the tangent of half the angle: pi/2 gives 1.
    if (desc.verticalAngle != 0.0f)
        return std::tan(desc.verticalAngle / 2.0f);
    UINT width = 0, height = 0;
    Texture_* first = LayerTexture(desc, 0);
    // The turn is 2 pi long, so keeping the picture's proportions gives a height of 2 pi * height
    // / width, halved here. A 2048 by 512 picture gives about 0.785. A zero size counts as 1,
    // which keeps the division valid.
    if (first && SUCCEEDED(first->GetSize(&width, &height)))
        return kPi * float(height ? height : 1) / float(width ? width : 1);
    return 1.0f;
}

void BuildPanorama(ModelConstructor_& constructor, const BackgroundDescStruct_TYP& desc, float h)
{
    // Without pictures there is still one layer, so the cylinder appears in the top colour.
    const uint32_t n = desc.textureCount ? desc.textureCount : 1;
    // 32 segments shared among the pictures; beyond 32 pictures each still gets one.
    const uint32_t s = std::max(32 / n, 1u);
    const float step = kPanoramaTurn / float(n);
    for (uint32_t o = 0; o < n; ++o) {
        SetLayer(constructor, desc, o);
        std::vector<D3DXVECTOR3> positions;
        std::vector<D3DXVECTOR2> texCoords;
        for (uint32_t k = 0; k <= s; ++k) {
            // Each picture starts where the one before it ends, so the surplus of about 0.025
            // radians falls where the last one runs past the start of the first.
            const float angle = step * float(o) + step * float(k) / float(s);
            const float u = 1.0f - float(k) / float(s);
            positions.emplace_back(std::cos(angle), std::sin(angle), -h);
            texCoords.emplace_back(u, 1.0f);
            positions.emplace_back(std::cos(angle), std::sin(angle), h);
            texCoords.emplace_back(u, 0.0f);
        }
        std::vector<uint32_t> quads, bottom, top;
        for (uint32_t k = 0; k < s; ++k) {
            // Points come in pairs, 2k at the bottom and 2k + 1 at the top. The cap triangles
            // below use the same numbers, with 2k + 1 standing for the centre.
            quads.insert(quads.end(), {2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2});
            bottom.insert(bottom.end(), {2 * k, 2 * k + 2, 2 * k + 1});
            top.insert(top.end(), {2 * k + 2, 2 * k, 2 * k + 1});
        }
        // The walls must be handed over before the arrays are rewritten for the caps.
        constructor.AddQuads(positions.data(), quads.data(), s, texCoords.data());
        // The caps reuse the pairs: the second point of each becomes the centre.
        auto centreU = [&](uint32_t k) { return (2.0f - float(k) / float(s) - float(k + 1) / float(s)) / 2.0f; };
        for (uint32_t k = 0; k <= s; ++k) {
            // The ring points already lie at -h with v = 1, so only the centres change. The cap
            // shows the lowest 5 per cent of the picture.
            positions[2 * k + 1] = D3DXVECTOR3(0, 0, -h);
            texCoords[2 * k + 1] = D3DXVECTOR2(centreU(k), 0.95f);
        }
        constructor.AddTriangles(positions.data(), bottom.data(), s, texCoords.data());
        for (uint32_t k = 0; k <= s; ++k) {
            // Now the ring moves up as well, with v = 0, for the top cap.
            positions[2 * k].z = h;
            texCoords[2 * k].y = 0.0f;
            positions[2 * k + 1] = D3DXVECTOR3(0, 0, h);
            texCoords[2 * k + 1] = D3DXVECTOR2(centreU(k), 0.05f);
        }
        constructor.AddTriangles(positions.data(), top.data(), s, texCoords.data());
    }
}

void BuildSkyBox(ModelConstructor_& constructor, const BackgroundDescStruct_TYP& desc)
{
    // Layer order of the faces: +x, +y, -x, -y, +z, -z.
    static const D3DXVECTOR3 kFaces[6][4] = {
        {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},     {{1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}, {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}},
        {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},     {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
    };
    for (uint32_t i = 0; i < 6; ++i) {
        SetLayer(constructor, desc, i);
        AddQuad(constructor, kFaces[i]);
    }
}

}  // namespace

Model_* BuildBackgroundModel(const BackgroundDescStruct_TYP& desc, float* halfHeight)
{
    *halfHeight = 1.0f;
    ModelConstructor_ constructor;
    switch (desc.type) {
    case BACKGROUND_PICTURE: BuildPicture(constructor, desc); break;
    case BACKGROUND_GRADIENT:
    case BACKGROUND_SPHERE: BuildSphere(constructor, desc); break;
    case BACKGROUND_PANORAMA:
        *halfHeight = PanoramaHalfHeight(desc);
        BuildPanorama(constructor, desc, *halfHeight);
        break;
    case BACKGROUND_SKYBOX: BuildSkyBox(constructor, desc); break;
    // A type without a shape yields null while *halfHeight is already 1.
    default: return nullptr;
    }
    Model_* model = nullptr;
    // A background without its model for want of memory would pass for one without pictures.
    if (constructor.CreateModel(&model, false, true) == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return model;
}
