#include "engine/render/ScreenArea.h"

#include "engine/render/AnimationFunctions.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectSelection.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels added on every side: pixel centres, edges rounded outwards and lines a pixel wide.
constexpr LONG kMargin = 2;
// Homogeneous w at or below which a corner counts as at the eye's plane.
constexpr float kNearestW = 1e-4f;

// The model the pass draws for the object (the one selection chose, when the object's part arrays
// can hold its parts).
const Model_* DrawnModel(const Object_* object, const Model_* chosen)
{
    const Model_* own = object->m_model;
    return chosen && own && chosen->m_partCount <= own->m_partCount ? chosen : own;
}

bool HasAnimatedParts(const Model_* model)
{
    if (!model || !model->m_animation)
        return false;
    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        if (model->m_parts[k].animationTrack && model->m_parts[k].faceCount > 0)
            return true;
    }
    return false;
}

}  // namespace

bool AddBoxArea(const float box[6], const D3DXMATRIX& toClip, const D3DVIEWPORT8& viewport, RECT* area)
{
    if (box[0] > box[3] || box[1] > box[4] || box[2] > box[5])
        return true;  // a part without vertices
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int corner = 0; corner < 8; ++corner) {
        const D3DXVECTOR3 point(box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]);
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &point, &toClip);
        if (!(clip.w > kNearestW))
            return false;
        const float x = float(viewport.X) + (clip.x / clip.w + 1.0f) * 0.5f * float(viewport.Width);
        const float y = float(viewport.Y) + (1.0f - clip.y / clip.w) * 0.5f * float(viewport.Height);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const RECT bounds = {LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
                         LONG(viewport.Y + viewport.Height)};
    // Far outside the viewport the float coordinates are cut before they become integers.
    const auto pixel = [](float value, LONG low, LONG high) {
        return LONG(std::clamp(value, float(low - 2 * kMargin), float(high + 2 * kMargin)));
    };
    const RECT covered = {pixel(std::floor(minX), bounds.left, bounds.right) - kMargin,
                          pixel(std::floor(minY), bounds.top, bounds.bottom) - kMargin,
                          pixel(std::ceil(maxX), bounds.left, bounds.right) + kMargin,
                          pixel(std::ceil(maxY), bounds.top, bounds.bottom) + kMargin};
    UniteArea(area, CutArea(covered, bounds));
    return true;
}

bool AddAnimatedArea(const PassLists& lists, const D3DXMATRIX& viewProjection, const D3DVIEWPORT8& viewport,
                     RECT* area)
{
    for (const Object_* object : lists.impostors) {
        if (object && HasAnimatedParts(object->m_model))
            return false;
    }
    for (const auto& [object, chosen] : lists.pairs) {
        if (!object || !object->m_world)
            continue;
        const Model_* model = DrawnModel(object, chosen);
        if (!HasAnimatedParts(model))
            continue;
        AnimationSequence* sequence = AnimationGetSequence(model->m_animation, object->m_animationVariant);
        for (uint32_t k = 0; k < model->m_partCount; ++k) {
            const ModelPart& part = model->m_parts[k];
            if (!part.animationTrack || part.faceCount <= 0)
                continue;
            // As the model drawing places the part: its node's matrix, then the object's placement.
            D3DXMATRIX* node = nullptr;
            AnimationGetNodeMatrix(part.animationTrack, sequence, object->m_animationTime, &node);
            D3DXMATRIX toClip = *object->m_world;
            if (node)
                toClip = *node * toClip;
            toClip = toClip * viewProjection;
            // The object's own group's box: the current one belongs to whichever object was drawn last.
            const float* box = model->PartBoxOf(object, k);
            if (!box || !AddBoxArea(box, toClip, viewport, area))
                return false;
        }
    }
    return true;
}

bool IsEmptyArea(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

void UniteArea(RECT* into, const RECT& other)
{
    if (IsEmptyArea(other))
        return;
    if (IsEmptyArea(*into)) {
        *into = other;
        return;
    }
    into->left = std::min(into->left, other.left);
    into->top = std::min(into->top, other.top);
    into->right = std::max(into->right, other.right);
    into->bottom = std::max(into->bottom, other.bottom);
}

RECT CutArea(const RECT& rect, const RECT& bounds)
{
    RECT cut = {std::max(rect.left, bounds.left), std::max(rect.top, bounds.top), std::min(rect.right, bounds.right),
                std::min(rect.bottom, bounds.bottom)};
    if (IsEmptyArea(cut))
        cut = RECT{};
    return cut;
}

RECT MoveArea(const RECT& rect, LONG dx, LONG dy)
{
    return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}
