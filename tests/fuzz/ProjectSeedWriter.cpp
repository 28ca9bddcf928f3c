// Writes a seed for the project reader's fuzz targets with the engine and the project writer: two
// objects of one model, the second with a material of its own for a part, an object with a light
// of its own and a model whose light records each hold a light of the object (a light group).
// The sample projects have none of these. tests/fuzz/seeds/make_seeds.py runs it with the seed
// folder; the producer is the fuzz targets' test producer.
#include "MemoryDirect3D.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/Light_.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "gdiplus/Gdiplus.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const GUID kTestProducer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Two quads side by side, one part each, and the given light records.
Model_* TwoQuads(Material_* left, Material_* right, const std::vector<ModelLightInput>& lights)
{
    const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1,
                              2, 0, 0, 0, 0, 3, 0, 0, 1, 0, 3, 1, 0, 1, 1, 2, 1, 0, 0, 1};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ModelPart parts[2] = {};
    for (int p = 0; p < 2; ++p) {
        parts[p].firstFace = 2 * p;
        parts[p].faceCount = 2;
        parts[p].material = p == 0 ? left : right;
        parts[p].sourceId[0] = p;
        parts[p].sourceId[1] = -1;
        parts[p].sourceId[2] = -1;
    }
    auto* model = new Model_();
    HRESULT built = E_FAIL;
    model->BuildFromArrays(false, vertices, nullptr, 8, indices, 4, parts, 2, nullptr, &built, 0,
                           lights.empty() ? nullptr : lights.data(), static_cast<uint32_t>(lights.size()), false);
    if (built != S_OK) {
        ReleaseModel(&model);
        return nullptr;
    }
    return model;
}

Light_* PointLight(float red, float green, float blue)
{
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    desc.light.Type = D3DLIGHT_POINT;
    desc.light.Diffuse = {red, green, blue, 1};
    desc.light.Range = 50;
    desc.light.Attenuation0 = 1;
    desc.diffuseOn = 1;
    desc.intensity = 1;
    Light_* light = nullptr;
    return CreateLight(&desc, &light) == S_OK ? light : nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    Gdiplus::GdiplusStartupInput startup;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &startup, nullptr);
    rendertest::MemoryDirect3D d3d;
    if (TVStart(nullptr) != S_OK)
        return 1;

    Material_* red = nullptr;
    Material_* blue = nullptr;
    Material_* green = nullptr;
    CreateMaterialFromColor(1, 0, 0, 1, &red);
    CreateMaterialFromColor(0, 0, 1, 1, &blue);
    CreateMaterialFromColor(0, 1, 0, 0.5f, &green);
    Model_* shared = TwoQuads(red, blue, {});
    Model_* lit = TwoQuads(red, nullptr, {{{1, 0.5f, 0.25f}, {1, 1, 2}, {0, 0}}, {{0.2f, 0.2f, 1}, {3, 1, 2}, {0, 0}}});
    Light_* own = PointLight(1, 1, 0.5f);
    Light_* first = PointLight(1, 0.5f, 0.25f);
    Light_* second = PointLight(0.2f, 0.2f, 1);
    if (!red || !blue || !green || !shared || !lit || !own || !first || !second)
        return 1;

    std::vector<Object_*> objects(3, nullptr);
    D3DXMATRIX placement;
    D3DXMatrixTranslation(&placement, 5, 0, 0);
    bool ok = CreateObject(shared, &objects[0], nullptr) == S_OK && CreateObject(shared, &objects[1], &placement) == S_OK &&
              CreateObject(lit, &objects[2], nullptr) == S_OK;
    ok = ok && ObjectSetPartMaterial(objects[1], 0, green) == S_OK && ObjectSetLight(objects[0], own) == S_OK &&
         ObjectSetModelLight(objects[2], 0, first) == S_OK && ObjectSetModelLight(objects[2], 1, second) == S_OK;

    Light_* lights[] = {own, first, second};
    t3dR3EParams params = {};
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ok = ok && WriteR3E(objects.data(), static_cast<uint32_t>(objects.size()), lights, 3, &params, &block, &size,
                        nullptr, kTestProducer, nullptr) == S_OK;
    if (ok) {
        const std::string path = std::string(argv[1]) + "/objects_lights_overrides.qrb";
        FILE* file = std::fopen(path.c_str(), "wb");
        ok = file && std::fwrite(block, 1, size, file) == size;
        if (file)
            ok = std::fclose(file) == 0 && ok;
    }
    FreeR3EBuffer(&block);
    for (Object_*& object : objects)
        if (object)
            ReleaseObject(&object);
    for (Light_* light : lights)
        ReleaseLight(&light);
    ReleaseModel(&shared);
    ReleaseModel(&lit);
    ReleaseMaterial(&red);
    ReleaseMaterial(&blue);
    ReleaseMaterial(&green);
    TVStop();
    if (!ok)
        std::fprintf(stderr, "the project seed was not written\n");
    return ok ? 0 : 1;
}
