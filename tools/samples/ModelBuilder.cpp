#include "tools/samples/ModelBuilder.h"

#include "engine/core/Material_.h"
#include "engine/import/ModelConstructor_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace samples {

ModelBuilder::~ModelBuilder()
{
    for (Plane& plane : m_planes)
        ReleaseMaterial(&plane.material);
}

Material_* ModelBuilder::MaterialOf(const Surface& surface, const D3DXVECTOR3& normal, float distance)
{
    constexpr float kSame = 0.001f;
    for (const Plane& plane : m_planes) {
        const D3DXVECTOR3 difference = plane.normal - normal;
        if (plane.surface == &surface && D3DXVec3Length(&difference) < kSame &&
            std::fabs(plane.distance - distance) < kSame)
            return plane.material;
    }
    MaterialDescStruct_TYP* desc = NewMaterialDesc();
    desc->color = surface.color;
    desc->ambient = surface.color;
    if (surface.texture)
        SetDescString(desc->baseTextureName, surface.texture);
    if (surface.mirror) {
        desc->categoryMaterial = 1;
        desc->categoryValue = kMirrorValue;
    }
    Material_* material = nullptr;
    const HRESULT status = CreateMaterialFromDesc(desc, &material);
    FreeMaterialDesc(&desc);
    if (status != S_OK || !material)
        throw std::runtime_error(std::string("cannot make a material") + (surface.texture ? surface.texture : ""));
    m_planes.push_back({&surface, normal, distance, material});
    return material;
}

void ModelBuilder::Face(const std::vector<D3DXVECTOR3>& corners, const Surface& surface)
{
    if (corners.size() < 3)
        return;
    D3DXVECTOR3 across = corners[1] - corners[0], normal, up;
    D3DXVECTOR3 second = corners[2] - corners[0];
    D3DXVec3Cross(&normal, &across, &second);
    D3DXVec3Normalize(&across, &across);
    D3DXVec3Normalize(&normal, &normal);
    D3DXVec3Cross(&up, &normal, &across);
    Pending face{corners, {}, MaterialOf(surface, normal, -D3DXVec3Dot(&normal, &corners[0])),
                 surface.mirror ? kMirrorCategory : surface.category};
    // Pictures are anchored in the world, so that they run on across the faces of one plane; v
    // grows downwards in a picture.
    for (const D3DXVECTOR3& corner : corners)
        face.texCoords.push_back(
            {D3DXVec3Dot(&corner, &across) / surface.repeat, -D3DXVec3Dot(&corner, &up) / surface.repeat});
    m_faces.push_back(std::move(face));
}

void ModelBuilder::Box(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const Surface& surface, bool bottom)
{
    auto p = [&](int i) { return D3DXVECTOR3(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z); };
    Face({p(0), p(1), p(5), p(4)}, surface);  // -y
    Face({p(1), p(3), p(7), p(5)}, surface);  // +x
    Face({p(3), p(2), p(6), p(7)}, surface);  // +y
    Face({p(2), p(0), p(4), p(6)}, surface);  // -x
    Face({p(4), p(5), p(7), p(6)}, surface);  // top
    if (bottom)
        Face({p(0), p(2), p(3), p(1)}, surface);
}

Model_* ModelBuilder::Build()
{
    ModelConstructor_ constructor;
    std::vector<std::pair<const Material_*, int32_t>> categories;
    for (const Pending& face : m_faces) {
        constructor.SetMaterial(face.material);
        constructor.AddPolygon(face.corners.data(), uint32_t(face.corners.size()), face.texCoords.data());
        if (face.category)
            categories.emplace_back(face.material, face.category);
    }
    Model_* model = nullptr;
    if (constructor.CreateModel(&model, false, true) != S_OK || !model)
        throw std::runtime_error("cannot build a model");

    // Mirror surfaces and the other special parts are told by their category.
    if (!categories.empty()) {
        tolmVector<PartSettings> settings;
        ModelGetPartSettings(model, &settings);
        for (UINT i = 0; i < settings.Size(); ++i) {
            Material_* material = nullptr;
            ModelGetPartMaterial(model, i, &material);
            for (const auto& [owner, category] : categories)
                if (owner == material)
                    settings.Element(i)->category = category;
            if (material)
                ReleaseMaterial(&material);
        }
        if (ModelSetPartSettings(model, &settings) != S_OK)
            throw std::runtime_error("cannot set the part categories");
    }
    return model;
}

}  // namespace samples
