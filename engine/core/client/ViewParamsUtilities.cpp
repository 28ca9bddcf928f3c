/*
 * Fills, repairs and fits view records in place. InitDefaultViewParams writes a whole record, and
 * SanitizeViewParams replaces the parts that are out of range. FitNearFarToBox projects the box
 * corners onto the viewing direction, turns the extent into depths from the eye and passes them to
 * ClampNearFar. Nothing is kept between calls except the constant default direction, which is
 * built on first use.
 */
#include "engine/core/client/ViewParamsUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kVectorLimit = 10000.0f;
constexpr float kWindowLimit = 100000.0f;

bool InRange(float value, float limit)
{
    // Also false for NaN.
    return value > -limit && value < limit;
}

}  // namespace

const D3DXVECTOR3& DefaultViewDirection()
{
    static const D3DXVECTOR3 direction = [] {
        D3DXVECTOR3 v(-1.0f, -2.0f, 1.0f);
        D3DXVec3Normalize(&v, &v);
        return v;
    }();
    return direction;
}

bool IsVectorInRange(const D3DVECTOR& v)
{
    return InRange(v.x, kVectorLimit) && InRange(v.y, kVectorLimit) && InRange(v.z, kVectorLimit);
}

void InitDefaultViewParams(ViewParamsStruct_TYP* record, bool parallel, bool autoNearFar)
{
    // Fields that are not assigned below stay zero.
    std::memset(record, 0, sizeof *record);
    record->lookAt = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (parallel) {
        record->eye = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        record->up = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        record->nearPlane = 0.0f;
    } else {
        // The default direction has length 1, so the eye starts one unit from the look-at point,
        // between the near plane at 0.1 and the far plane at 2.
        record->eye = D3DXVECTOR3(record->lookAt) + DefaultViewDirection();
        record->up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        record->nearPlane = 0.1f;
    }
    record->windowLeft = record->secondLeft = -1.0f;
    record->windowRight = record->secondRight = 1.0f;
    record->windowTop = record->secondTop = 1.0f;
    record->windowBottom = record->secondBottom = -1.0f;
    record->farPlane = 2.0f;
    record->parallel = parallel ? 1 : 0;
    record->autoNearFar = autoNearFar ? 1 : 0;
}

bool SanitizeViewParams(ViewParamsStruct_TYP* record)
{
    // One bad component replaces all three vectors, because a default eye next to a kept look-at
    // point could make the two coincide.
    if (!IsVectorInRange(record->eye) || !IsVectorInRange(record->lookAt) || !IsVectorInRange(record->up)) {
        record->eye = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        record->lookAt = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        record->up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    }
    const float window[8] = {record->windowLeft,  record->windowRight,  record->windowTop,  record->windowBottom,
                             record->secondLeft, record->secondRight, record->secondTop, record->secondBottom};
    if (!std::all_of(std::begin(window), std::end(window), [](float v) { return InRange(v, kWindowLimit); })) {
        // The window of a new camera: top above bottom, so the picture stays upright.
        record->windowLeft = record->secondLeft = -1.0f;
        record->windowRight = record->secondRight = 1.0f;
        record->windowTop = record->secondTop = 1.0f;
        record->windowBottom = record->secondBottom = -1.0f;
    }
    // Only magnitude and NaN are tested; how near relates to far is not examined here.
    if (!InRange(record->nearPlane, kWindowLimit))
        record->nearPlane = 0.1f;
    if (!InRange(record->farPlane, kWindowLimit))
        record->farPlane = 100.0f;
    return true;
}

bool BoxExtentAlong(const BoundingBox& box, const D3DXVECTOR3& direction, float* minimum, float* maximum)
{
    if (!BoundingBox::IsValid(box))
        return false;
    D3DXVECTOR3 corners[8];
    BoundingBox::Corners(box, corners);
    // Starting both bounds at a real corner keeps them right when all projections lie on one side
    // of 0. The values are measured from the origin, not from the eye.
    float low = D3DXVec3Dot(&corners[0], &direction), high = low;
    for (const D3DXVECTOR3& corner : corners) {
        const float d = D3DXVec3Dot(&corner, &direction);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    *minimum = low;
    *maximum = high;
    return true;
}

void ClampNearFar(float distance, float* nearPlane, float* farPlane)
{
    float n = *nearPlane;
    if (n > 0.95f * distance)
        n = 0.95f * distance;
    // A near plane behind the eye or too close to it ends up here, for example a negative depth
    // from a box around the eye. This floor wins over the distance limit above.
    if (n < 0.075f) {
        n = 0.075f;
    } else {
        // Compresses larger values without a jump, as 0.75 maps to itself. With distance 10, near
        // 4 and far 2, near becomes (4 + 1.5) / 3 = 1.83 and far is raised to 2.33.
        if (n > 0.75f)
            n = (n + 1.5f) / 3.0f;
        if (n > 10.0f)
            n = 10.0f;
    }
    if (*farPlane < n + 0.5f)
        *farPlane = n + 0.5f;
    *nearPlane = n;
}

void FitNearFarToBox(const BoundingBox& box, ViewParamsStruct_TYP* record)
{
    const D3DXVECTOR3 eye(record->eye), lookAt(record->lookAt);
    D3DXVECTOR3 direction = lookAt - eye;
    D3DXVec3Normalize(&direction, &direction);
    float low = 0.0f, high = 0.0f;
    if (BoxExtentAlong(box, direction, &low, &high)) {
        // Subtracting the eye's own projection turns the extent into depths. Corners from 4 to 8
        // with the eye at -2 give 6 * 0.95 = 5.7 and 10 * 1.05 = 10.5, a margin of 5 percent
        // before clamping.
        const float e = D3DXVec3Dot(&eye, &direction);
        record->nearPlane = (low - e) * 0.95f;
        record->farPlane = (high - e) * 1.05f;
    }
    // This runs for an invalid box as well: the record's planes are then kept and only clamped.
    const D3DXVECTOR3 offset = eye - lookAt;
    ClampNearFar(D3DXVec3Length(&offset), &record->nearPlane, &record->farPlane);
}
