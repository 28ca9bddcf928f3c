// Object selection for one pass of the render pass: which objects are drawn, with which model
// (variant and level of detail), in which instanced batches, and which large batches of small
// objects are drawn as impostors instead.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <utility>
#include <vector>

class BackBufferPart_;
class Model_;
class Object_;
class View_;
struct RenderParamsStruct_TYP;

// Pass modes from which on objects are drawn one by one (outline modes).
constexpr uint32_t kOutlinePassModes = 0x100;

// The lists of one pass, built for every back-buffer part and emptied after it. The batch leaders
// live in the models (Model_::m_batchLeaders), each leader's instances in the leader
// (Object_::m_instances); a model with leaders is always listed, so that the lists let them go
// when they end, also where a selection ran short of memory part-way: a leader left in its model
// would keep the model out of every later pass.
struct PassLists {
    std::vector<Model_*> models;  // models with batch leaders, in the order their first object came
    std::vector<std::pair<Object_*, Model_*>> pairs;  // drawn in this order, each with its model
    std::vector<Object_*> impostors;

    PassLists() = default;
    PassLists(PassLists&&) noexcept = default;  // the leaders go with the lists
    PassLists& operator=(PassLists&& other) noexcept;  // lets its own go first
    PassLists(const PassLists&) = delete;
    PassLists& operator=(const PassLists&) = delete;
    ~PassLists() { Empty(); }

    // Empties the lists and every listed model's leaders and their instances.
    void Empty() noexcept;
};

// What selection needs of the pass.
struct SelectionContext {
    const RenderParamsStruct_TYP* params;
    View_* view;
    const std::vector<D3DXPLANE>* frustum;  // the view's six planes
    const D3DXMATRIX* mirror;               // reflection of a reflected pass, or null
    uint32_t passMode;
    float width;   // of the back buffer, for projected sizes
    float height;
    bool autoNearFar;  // report each drawn object's distances along the near plane
};

// The nearest and farthest distances of the drawn objects along the near plane (starting at 1e10
// and -1e10); `found` tells whether any object reported.
struct DepthRange {
    float nearest = 1e10f;
    float farthest = -1e10f;
    bool found = false;
};

// The model variant the record's key selects for a model, else the model itself.
Model_* ChooseVariant(Model_* model, const RenderParamsStruct_TYP* params);
// The level-of-detail model for the object's projected size (pixels), else the model itself.
Model_* ChooseLevelOfDetail(Model_* model, float projectedSize);
// Whether an object may join the batch of a leader drawn with the model.
bool BatchesMatch(const Object_* leader, const Object_* object, const Model_* model);

// Selects, batches and lists the objects (null entries skipped; with a cell culler only those it
// marked visible), then switches large batches of small objects to impostors and closes the
// selection into the pair list.
void SelectObjects(const SelectionContext& context, Object_** objects, uint32_t count, bool culled, PassLists& lists,
                   DepthRange* range);
