/*
 * Turns an array of objects into the draw lists of one pass. SelectObjects culls each object,
 * picks its model variant and level of detail, and then either lists it alone or adds it to a
 * batch kept in the model and its leader. After the loop, Unbatch dissolves batches that cannot
 * share a draw, SelectImpostors moves large groups of small objects to the impostor list, and the
 * remaining leaders go into the pair list. Batches stay in the models and leaders until
 * PassLists::Empty clears them, which has to happen before the next selection.
 */
#include "engine/render/ObjectSelection.h"

#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Stretch.h"
#include "engine/render/Texture_.h"

#include <algorithm>

namespace {

// Batches of at least this many objects may be drawn as impostors.
constexpr size_t kImpostorBatch = 64;

// The object may show a variant or detail model with more parts than its own model. Its array is
// sized by its own model, so parts beyond that count have no override.
Material_* PartMaterialOverride(const Object_* object, uint32_t part)
{
    const uint32_t own = object->m_model ? object->m_model->m_partCount : 0;
    return object->m_partMaterials && part < own ? object->m_partMaterials[part] : nullptr;
}

bool DependsOnObject(const Model_* model)
{
    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        if (model->m_parts[k].animationTrack || model->m_parts[k].oneSided)
            return true;
    }
    return false;
}

// Compares the object with the model's leaders in order and joins the first that matches; with no
// match it becomes a leader itself. An object is thus either a leader or an instance of one
// leader.
void Batch(Object_* object, Model_* model, PassLists& lists)
{
    if (model->m_batchLeaders.empty()) {
        // Listed before it has a leader (see PassLists).
        lists.models.push_back(model);
        model->m_batchLeaders.push_back(object);
        return;
    }
    for (Object_* leader : model->m_batchLeaders) {
        if (BatchesMatch(leader, object, model)) {
            leader->m_instances.push_back(object);
            return;
        }
    }
    model->m_batchLeaders.push_back(object);
}

// Models whose parts move or cull per object cannot share a draw.
void Unbatch(PassLists& lists)
{
    // The models stay listed with no leaders left, so the later steps find nothing to do for them.
    for (Model_* model : lists.models) {
        if (!DependsOnObject(model))
            continue;
        for (Object_* leader : model->m_batchLeaders) {
            // Instances and leader each get a pair of their own, and the instance list is cleared
            // so that drawing the leader does not draw them again.
            for (Object_* instance : leader->m_instances)
                lists.pairs.emplace_back(instance, model);
            lists.pairs.emplace_back(leader, model);
            leader->m_instances.clear();
        }
        model->m_batchLeaders.clear();
    }
}

// The render mode an impostor is photographed in for a pass's mode word. The passes of a render
// with reflections carry bits that only say which pass they are (the final pass's 0x40000), and
// the mirror stencil pass has a mode of its own (6) that draws no colours: neither can photograph
// an object (RenderObject takes modes 0 to 5), so the stencil pass takes whatever atlas the
// objects have (-1) and the others the mode they draw in.
constexpr int32_t kAnyImpostor = -1;

int32_t ImpostorModeOf(uint32_t passMode)
{
    if ((passMode & RENDER_PASS_MODE_MASK) == PASS_MODE_STENCIL)
        return kAnyImpostor;
    return int32_t(passMode & ~(RENDER_FINAL_PASS | RENDER_REFLECTIONS));
}

// The impostor of the batch: the first small object's that was built for the mode, else one built
// now on the first small object. One reference for the caller, or null.
Texture_* FindImpostor(const std::vector<Object_*>& small, int32_t& mode)
{
    // The list must not be empty, since its first object is used for building. The mode goes in as
    // the wanted one and comes out as the mode of the impostor found or built.
    Texture_* found = nullptr;
    for (Object_* object : small) {
        if (object->m_impostor && (object->m_impostorMode == mode || mode == kAnyImpostor)) {
            found = object->m_impostor;
            mode = object->m_impostorMode;
            break;
        }
    }
    // Nothing was found and any mode would do, so one is built in mode 0.
    if (mode == kAnyImpostor)
        mode = 0;
    if (!found) {
        small.front()->BuildImpostor(mode);
        // Building may fail; the picture counts only if the object now records the wanted mode.
        if (small.front()->m_impostorMode == mode)
            found = small.front()->m_impostor;
    }
    if (found)
        found->AddRef();
    return found;
}

void SelectImpostors(const SelectionContext& context, PassLists& lists)
{
    const float threshold = context.params->impostorThreshold;
    const int32_t passMode = ImpostorModeOf(context.params->mode);
    for (Model_* model : lists.models) {
        std::vector<Object_*>& leaders = model->m_batchLeaders;
        for (size_t i = 0; i < leaders.size();) {
            Object_* leader = leaders[i];
            // The leader is not in its own instance list, hence the added one: 63 instances make a
            // batch of 64.
            if (leader->m_instances.size() + 1 < kImpostorBatch) {
                ++i;
                continue;
            }
            std::vector<Object_*> small, large;
            auto sort = [&](Object_* object) {
                if (object->BelowDetailThreshold(threshold, context.width, context.height, context.view))
                    small.push_back(object);
                else
                    large.push_back(object);
            };
            sort(leader);
            for (Object_* instance : leader->m_instances)
                sort(instance);
            // The limit is applied again to the small objects alone. Of 100 objects with 50 small
            // ones, the whole batch is drawn as it is.
            if (small.size() < kImpostorBatch) {
                ++i;
                continue;
            }
            int32_t mode = passMode;
            Texture_* impostor = FindImpostor(small, mode);
            if (!impostor) {
                // No picture of the object: the batch is drawn as it is.
                ++i;
                continue;
            }
            for (Object_* object : small) {
                object->SetImpostor(impostor, mode);
                lists.impostors.push_back(object);
            }
            // Drops the reference FindImpostor gave; each object has taken its own in SetImpostor.
            if (impostor)
                impostor->Release();
            // Cleared before a new leader is chosen, because the old leader may be among the small
            // objects. With 70 small and 30 large objects, the first large one takes the slot and
            // leads the other 29.
            leader->m_instances.clear();
            if (large.empty()) {
                // The next leader moves into slot i, so i is not advanced.
                leaders.erase(leaders.begin() + std::ptrdiff_t(i));
                continue;
            }
            leaders[i] = large.front();
            large.front()->m_instances.assign(large.begin() + 1, large.end());
            ++i;
        }
    }
}

}  // namespace

PassLists& PassLists::operator=(PassLists&& other) noexcept
{
    if (this != &other) {
        // Empties its own batches first. The swaps then leave the other side with empty lists, so
        // its destructor cannot clear the batches that moved here.
        Empty();
        models.swap(other.models);
        pairs.swap(other.pairs);
        impostors.swap(other.impostors);
    }
    return *this;
}

void PassLists::Empty() noexcept
{
    // The instance lists are reached only through the leaders, so they are cleared before the
    // leaders are forgotten. No object or model is released, as the lists hold no references.
    for (Model_* model : models) {
        for (Object_* leader : model->m_batchLeaders)
            leader->m_instances.clear();
        model->m_batchLeaders.clear();
    }
    models.clear();
    pairs.clear();
    impostors.clear();
}

Model_* ChooseVariant(Model_* model, const RenderParamsStruct_TYP* params)
{
    if (!params || params->variantKey == 0 || model->m_variants.empty())
        return model;
    const uint32_t key = params->variantKey;
    // An exact key wins over any masked match.
    for (const auto& variant : model->m_variants) {
        if (variant.second == key && variant.first)
            return variant.first;
    }
    // The masks are tried in list order, each against all variants. With key 0x12 and mask 0xF0, a
    // variant of key 0x15 matches, since both give 0x10.
    if (VariantKeyList* masks = params->variantKeyList) {
        for (size_t m = 0; m < masks->Size(); ++m) {
            const uint32_t mask = *masks->Element(m);
            for (const auto& variant : model->m_variants) {
                if ((variant.second & mask) == (key & mask) && variant.first)
                    return variant.first;
            }
        }
    }
    return model;
}

Model_* ChooseLevelOfDetail(Model_* model, float projectedSize)
{
    // The first level whose limit exceeds the size wins, so list order matters. With limits 50 and
    // 200, a size of 120 passes over the first and takes the second; a size of 300 keeps the
    // model.
    for (const auto& level : model->m_levelsOfDetail) {
        if (level.second > projectedSize && level.first)
            return level.first;
    }
    return model;
}

bool BatchesMatch(const Object_* leader, const Object_* object, const Model_* model)
{
    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        if (PartMaterialOverride(leader, k) != PartMaterialOverride(object, k))
            return false;
    }
    // A negative determinant mirrors the object and reverses its winding, so mirrored and
    // unmirrored objects stay apart. The negated test also refuses a NaN.
    if (!(leader->m_determinant * object->m_determinant >= 0.0f))
        return false;
    if (leader->m_colorOverride != object->m_colorOverride)
        return false;
    if (leader->m_colorOverride) {
        for (int c = 0; c < 3; ++c) {
            if (!(leader->m_overrideColor[c] == object->m_overrideColor[c]))
                return false;
        }
    }
    if (leader->m_stretches.size() != object->m_stretches.size() ||
        (!leader->m_stretches.empty() && !StretchListsEqual(leader->m_stretches, object->m_stretches)))
        return false;
    if (leader->m_transparentOverride != object->m_transparentOverride)
        return false;
    return !leader->m_transparentOverride || leader->m_alphaFactor == object->m_alphaFactor;
}

void SelectObjects(const SelectionContext& context, Object_** objects, uint32_t count, bool culled, PassLists& lists,
                   DepthRange* range)
{
    for (uint32_t i = 0; i < count && objects; ++i) {
        Object_* object = objects[i];
        // The model test here lets the later steps use the object's model unchecked.
        if (!object || !object->m_model || (culled && !object->m_selection[0]))
            continue;
        float nearest = 0.0f, farthest = 0.0f;
        const bool report = context.autoNearFar && range;
        // CullByPlanes returns true for an object to keep. When distances are asked for, it leaves
        // out the first two planes.
        if (!object->CullByPlanes(*context.frustum, context.mirror, report ? &nearest : nullptr,
                                  report ? &farthest : nullptr))
            continue;
        if (report) {
            range->nearest = std::min(range->nearest, nearest);
            range->farthest = std::max(range->farthest, farthest);
            range->found = true;
        }
        Model_* model = ChooseVariant(object->m_model, context.params);
        // The size is worked out only for models that have levels, as it needs several matrix
        // transforms.
        if (!model->m_levelsOfDetail.empty())
            model = ChooseLevelOfDetail(model, object->ProjectedSize(context.width, context.height, context.view));
        if (context.passMode >= kOutlinePassModes) {
            lists.pairs.emplace_back(object, model);
            continue;
        }
        Batch(object, model, lists);
    }
    // Runs before the impostor step, so objects of these models are already paired and cannot
    // become impostors.
    Unbatch(lists);
    if (context.params->impostorThreshold != 0.0f)
        SelectImpostors(context, lists);
    for (Model_* model : lists.models) {
        for (Object_* leader : model->m_batchLeaders)
            lists.pairs.emplace_back(leader, model);
    }
}
