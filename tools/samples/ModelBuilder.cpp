#include "tools/samples/ModelBuilder.h"

#include "engine/core/Material_.h"
#include "engine/import/ModelConstructor_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <stdexcept>

namespace samples {

ModelBuilder::~ModelBuilder()
{
    for (Pending& face : m_faces)
        if (face.material)
            ReleaseMaterial(&face.material);
}

Material_* ModelBuilder::MaterialOf(const Surface& surface)
{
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
    Pending face{corners, {}, MaterialOf(surface), surface.mirror};
    for (const D3DXVECTOR3& corner : corners) {
        const D3DXVECTOR3 offset = corner - corners[0];
        // v grows downwards in a picture.
        face.texCoords.push_back(
            {D3DXVec3Dot(&offset, &across) / surface.repeat, -D3DXVec3Dot(&offset, &up) / surface.repeat});
    }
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
    std::vector<const Material_*> mirrors;
    for (const Pending& face : m_faces) {
        constructor.SetMaterial(face.material);
        constructor.AddPolygon(face.corners.data(), uint32_t(face.corners.size()), face.texCoords.data());
        if (face.mirror)
            mirrors.push_back(face.material);
    }
    Model_* model = nullptr;
    if (constructor.CreateModel(&model, false, true) != S_OK || !model)
        throw std::runtime_error("cannot build a model");

    // Mirror surfaces are told by their part category.
    if (!mirrors.empty()) {
        tolmVector<PartSettings> settings;
        ModelGetPartSettings(model, &settings);
        for (UINT i = 0; i < settings.Size(); ++i) {
            Material_* material = nullptr;
            ModelGetPartMaterial(model, i, &material);
            if (std::find(mirrors.begin(), mirrors.end(), material) != mirrors.end())
                settings.Element(i)->category = kMirrorCategory;
            if (material)
                ReleaseMaterial(&material);
        }
        if (ModelSetPartSettings(model, &settings) != S_OK)
            throw std::runtime_error("cannot set the part categories");
    }
    return model;
}

}  // namespace samples
