/*
 * Computes light buffers for a list of objects with two helper models, a fine grid and a single
 * quad, both over the unit square. ComputeLightBuffers builds the helpers and a visibility query
 * once, lends them to each object in turn, and frees them after the loop however it ended.
 * ResetLightBuffers drops the buffers of a list of objects.
 */
#include "engine/render/ComputeLightBuffers.h"

#include "engine/core/AllGlobals_.h"
#include "engine/render/LightBufferTextureCache.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/VisibilityQuery.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kGridSide = 360;

// A vertex is five floats, x, y, z, u, v, hence the division by 5. One part spans all the faces.
Model_* BuildModel(const std::vector<float>& vertices, const std::vector<uint32_t>& indices)
{
    ModelPart part;
    std::memset(&part, 0, sizeof part);
    part.faceCount = int32_t(indices.size() / 3);
    part.sourceId[1] = part.sourceId[2] = -1;
    // The constructor reports through status, which starts as a failure, so a model counts as good
    // only once success has been written there.
    HRESULT status = E_FAIL;
    auto* model = new (std::nothrow) Model_(false, vertices.data(), nullptr, uint32_t(vertices.size() / 5),
                                            indices.data(), uint32_t(indices.size() / 3), &part, 1, nullptr, nullptr,
                                            &status, false, 0, 0, nullptr, false);
    if (model && FAILED(status)) {
        model->Release();
        model = nullptr;
    }
    return model;
}

}  // namespace

HRESULT CreateLightBufferHelperModels(Model_** grid, Model_** quad)
{
    if (!grid || !quad)
        return E_INVALIDARG;
    *grid = *quad = nullptr;
    if (!GetStartedEngine())
        return E_FAIL;
    // The grid's lists are made whole first; where memory runs short for them nothing is built.
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    std::vector<float> quadVertices;
    std::vector<uint32_t> quadIndices;
    try {
        // Reserving the full size inside the try means that the inserts below need no further
        // memory and cannot throw outside it.
        vertices.reserve(kGridSide * kGridSide * 5);
        indices.reserve((kGridSide - 1) * (kGridSide - 1) * 6);
        // Four corners (0,0), (1,0), (0,1), (1,1) with u, v equal to x, y, wound like the grid's
        // cells.
        quadVertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1};
        quadIndices = {0, 1, 2, 1, 3, 2};
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const float last = float(kGridSide - 1);
    for (uint32_t i = 0; i < kGridSide; ++i) {
        // Dividing by 359 rather than 360 puts the last row and column exactly at 1.
        for (uint32_t j = 0; j < kGridSide; ++j)
            vertices.insert(vertices.end(), {float(j) / last, float(i) / last, 0.0f, float(j) / last, float(i) / last});
    }
    for (uint32_t i = 1; i < kGridSide; ++i) {
        for (uint32_t j = 0; j + 1 < kGridSide; ++j) {
            // a lies in the row before and b in the next one: for i = 1, j = 0 the triangles are
            // 0, 1, 360 and 1, 361, 360. In all there are 359 * 359 * 2 = 257762.
            const uint32_t a = (i - 1) * kGridSide + j, b = i * kGridSide + j;
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
    *grid = BuildModel(vertices, indices);
    *quad = BuildModel(quadVertices, quadIndices);
    // The caller gets both models or neither; a lone one is released.
    if (*grid && *quad)
        return S_OK;
    if (*grid)
        (*grid)->Release();
    if (*quad)
        (*quad)->Release();
    *grid = *quad = nullptr;
    return E_OUTOFMEMORY;
}

HRESULT ComputeLightBuffers(LightBufferParamsStruct_TYP params)
{
    if (params.objectCount == 0)
        return S_OK;
    if (!params.objects)
        return E_INVALIDARG;
    if (!GetStartedEngine())
        return E_FAIL;
    LightSettingsStruct_TYP defaults;
    LightSettingsSetDefaults(&defaults);
    // Refers to the caller's settings or to the local defaults, so the defaults must live as long
    // as the loop.
    const LightSettingsStruct_TYP& settings = params.settings ? *params.settings : defaults;
    const float origin[3] = {0, 0, 0};
    const float* scenePoint = params.shadowLightOrigin ? params.shadowLightOrigin : origin;

    Model_* grid = nullptr;
    Model_* quad = nullptr;
    const HRESULT built = CreateLightBufferHelperModels(&grid, &quad);
    if (FAILED(built))
        return built;
    VisibilityQuery* query = CreateVisibilityQuery(settings, params.objectCount, params.objects, params.filter);
    bool shortOfMemory = false;
    for (uint32_t i = 0; i < params.objectCount; ++i) {
        Object_* object = params.objects[i];
        if (!object)
            continue;
        bool goOn;
        // A hidden object is not computed, but its progress is still reported, so the caller can
        // stop there too. The fraction is objects done before this one: index 3 of 12 reports
        // 0.25. Without a query every object is computed.
        if (query && query->IsObjectHidden(object, i)) {
            goOn = !params.progress ||
                   params.progress(int32_t(params.objectCount), float(i) / float(params.objectCount),
                                   params.progressUser);
        } else {
            goOn = object->ComputeLightBuffers(grid, quad, i, params.objectCount, params.objects, params.lightCount,
                                               params.lights, params.lightFactor, params.brightness, settings,
                                               scenePoint, query, params.progress, params.progressUser,
                                               &shortOfMemory);
        }
        // A stop leaves only the loop: the clean-up below still runs, and the result is S_OK
        // unless memory ran short.
        if (!goOn)
            break;
    }
    delete query;
    ClearLightBufferTextureCache();
    grid->Release();
    quad->Release();
    // The objects before keep their buffers, as with a stop; the caller decides whether to keep them.
    return shortOfMemory ? E_OUTOFMEMORY : S_OK;
}

HRESULT ResetLightBuffers(uint32_t objectCount, Object_** objects)
{
    if (!GetStartedEngine())
        return E_FAIL;
    // A null list is accepted when the count is 0; null entries within a list are skipped.
    if (!objects && objectCount)
        return E_INVALIDARG;
    for (uint32_t i = 0; i < objectCount; ++i) {
        if (objects[i])
            objects[i]->ReleaseLightBuffers();
    }
    return S_OK;
}
