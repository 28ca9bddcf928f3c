/*
 * Works out where a picture lies in the view window and stores the settings that decide it. Each
 * axis is laid out by itself, either from a position and size or from two edges, and Lay then
 * corrects the proportions across both. Compute returns the resulting rectangle, while ComputeView
 * turns it into a view that maps the rectangle to the square from -1 to 1. The blob functions
 * write and read both axes in one fixed byte order.
 */
#include "engine/core/client/StageWingPlacement.h"

#include "engine/core/client/RecordLoader.h"
#include "engine/core/client/RecordSaver.h"

#include <cmath>
#include <utility>

using tolmVisEx::persistence::AppendF32;
using tolmVisEx::persistence::AppendU32;
using tolmVisEx::persistence::CtvxLoader;
using tolmVisEx::persistence::CtvxSaver;
using tolmVisEx::persistence::ReadF32;
using tolmVisEx::persistence::ReadU32;

// Turns a setting into a coordinate on the axis from a to b, where `pixels` is that span's length
// in pixels and `eye` the eye's distance. With a -1, b 1 and 800 pixels, 100 pixels from the end
// give 100 * 2 / 800 + 1 = 1.25.
float StageWingValue::Evaluate(float a, float b, float c, float pixels, float eye) const
{
    float base;
    switch (reference) {
    case STAGEWING_START: base = a; break;
    case STAGEWING_END: base = b; break;
    case STAGEWING_AXIS_POINT: base = c; break;
    // The middle, and also what an unknown reference falls back to.
    default: base = (a + b) / 2.0f; break;
    }
    switch (unit) {
    case STAGEWING_PIXELS: return value * (b - a) / pixels + base;
    // The angle, in radians, is added to the direction in which the eye sees the base point: from
    // base 0 at distance 10, 0.1 gives 10 * tan(0.1), about 1.003.
    case STAGEWING_ANGLE: return eye * std::tan(std::atan2(base, eye) + value);
    default: return value * (b - a) + base;
    }
}

// An angular size depends on where it sits, since equal angles cover more of the window away from
// its centre. The position's reference tells whether the angle is centred on the position, ends
// there or starts there.
float StageWingSize::Evaluate(float a, float b, float pixels, float eye, float position, int32_t positionReference) const
{
    switch (unit) {
    case STAGEWING_PIXELS: return (b - a) * value / pixels;
    case STAGEWING_ANGLE: {
        const float g = std::atan2(position, eye);
        if (positionReference == STAGEWING_MIDDLE || positionReference == STAGEWING_AXIS_POINT)
            return eye * (std::tan(g + value / 2.0f) - std::tan(g - value / 2.0f));
        if (positionReference == STAGEWING_END)
            return eye * (std::tan(g) - std::tan(g - value));
        return eye * (std::tan(g + value) - std::tan(g));
    }
    default: return (b - a) * value;
    }
}

// Yields a point x and the picture's two ends relative to it, so that Lay can rescale the ends
// while x stays put.
bool StageWingAxis::Layout(float a, float b, float c, float pixels, float eye, float picturePixels,
                           float pictureReference, float* x, float* lo, float* hi) const
{
    if (byPositionAndSize) {
        *x = position.Evaluate(a, b, c, pixels, eye);
        // The anchor is a point of the picture, measured on 0 to 1 with the picture's own pixels:
        // 64 pixels from the start of a 256 pixel picture is 0.25. With size 4 the ends are then
        // -1 and 3.
        const float f = anchor.Evaluate(0.0f, 1.0f, pictureReference, picturePixels, eye);
        const float s = size.Evaluate(a, b, pixels, eye, *x, position.reference);
        *lo = -f * s;
        *hi = (1.0f - f) * s;
        return true;
    }
    const float p1 = firstEdge.Evaluate(a, b, c, pixels, eye);
    const float p2 = secondEdge.Evaluate(a, b, c, pixels, eye);
    const float f1 = firstEdgeAnchor.Evaluate(0.0f, 1.0f, pictureReference, picturePixels, eye);
    const float f2 = secondEdgeAnchor.Evaluate(0.0f, 1.0f, pictureReference, picturePixels, eye);
    // Equal edges or equal anchors define no scale, and equal anchors would divide by zero below.
    if (p1 == p2 || f1 == f2)
        return false;
    // The picture's points 0 and 1 on the line through (f1, p1) and (f2, p2).
    *x = (p1 + p2) / 2.0f;
    *lo = p2 * (0.0f - f1) / (f2 - f1) + p1 * (0.0f - f2) / (f1 - f2) - *x;
    *hi = p2 * (1.0f - f1) / (f2 - f1) + p1 * (1.0f - f2) / (f1 - f2) - *x;
    // Edges given in reverse order would turn the picture round; mirroring is left to the
    // descriptor. For edges -1 and 1 at anchors 0.25 and 0.75, the ends are -2 and 2.
    if (*lo > *hi)
        std::swap(*lo, *hi);
    return true;
}

void StageWingPlacement::Init(uint8_t newLayer)
{
    // Both ways of laying out are filled in and describe the same thing, the picture spanning the
    // whole axis, so changing byPositionAndSize alone still gives a valid layout.
    for (StageWingAxis* axis : {&horizontal, &vertical}) {
        axis->byPositionAndSize = 1;
        axis->position = {0.0f, STAGEWING_FRACTION, STAGEWING_MIDDLE};
        axis->anchor = {0.0f, STAGEWING_FRACTION, STAGEWING_MIDDLE};
        axis->size = {1.0f, STAGEWING_FRACTION};
        axis->firstEdge = {0.0f, STAGEWING_FRACTION, STAGEWING_START};
        axis->firstEdgeAnchor = {0.0f, STAGEWING_FRACTION, STAGEWING_START};
        axis->secondEdge = {0.0f, STAGEWING_FRACTION, STAGEWING_END};
        axis->secondEdgeAnchor = {0.0f, STAGEWING_FRACTION, STAGEWING_END};
    }
    fitMode = STAGEWING_COVER;
    layer = newLayer;
}

// Finds how far above the look-at point, along the view's upward direction, the window reaches the
// eye's own height. For an eye at (0, -4, 3) looking at the origin with z up, that direction is
// (0, 0.6, 0.8) and the result 3 / 0.8 = 3.75.
float StageWingHorizon(const ViewParamsStruct_TYP& view)
{
    const D3DXVECTOR3 eye(view.eye), at(view.lookAt), up(view.up);
    D3DXVECTOR3 d = eye - at;
    D3DXVec3Normalize(&d, &d);
    D3DXVECTOR3 v = up - D3DXVec3Dot(&up, &d) * d;
    D3DXVec3Normalize(&v, &v);
    // When looking straight up or down no such height exists; a tiny value stands in for the
    // division by zero.
    if (v.z == 0.0f)
        return 0.00001f;
    return (eye.z - at.z) / v.z;
}

namespace {

// The wing's centre and extent around it, per axis, in view-window coordinates.
struct WingRect {
    float x, lo, hi;
    float y, lo2, hi2;
};

bool Finite(std::initializer_list<float> values)
{
    for (float v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// Shared by Compute and ComputeView. On false, `r` may be partly filled and must not be used.
bool Lay(const StageWingPlacement& placement, UINT width, UINT height, float horizonFraction,
         const ViewParamsStruct_TYP& view, const RECT& viewport, WingRect& r)
{
    if (width == 0 || height == 0)
        return false;
    const D3DXVECTOR3 eye(view.eye), at(view.lookAt);
    const D3DXVECTOR3 sight = eye - at;
    const float e = D3DXVec3Length(&sight);
    // A viewport or window without area, or an eye on its look-at point, lays nothing out.
    const float viewportWidth = static_cast<float>(viewport.right - viewport.left);
    const float viewportHeight = static_cast<float>(viewport.bottom - viewport.top);
    if (e == 0.0f || viewportWidth <= 0.0f || viewportHeight <= 0.0f)
        return false;
    const float L2 = view.secondLeft, R2 = view.secondRight, T2 = view.secondTop, B2 = view.secondBottom;
    // The viewport shows the window, but the layout spans the second rectangle, so its pixel
    // length is scaled up: 800 pixels for a window 2 wide make 1600 for a second rectangle 4 wide.
    const float fullWidth = viewportWidth * (R2 - L2) / (view.windowRight - view.windowLeft);
    const float fullHeight = viewportHeight * (T2 - B2) / (view.windowTop - view.windowBottom);
    // A window without extent divides by zero above, which shows here as a value that is not
    // finite.
    if (!Finite({fullWidth, fullHeight}) || fullWidth == 0.0f || fullHeight == 0.0f)
        return false;

    const float W = static_cast<float>(width), H = static_cast<float>(height);
    if (!placement.horizontal.Layout(L2, R2, 0.0f, fullWidth, e, W, 0.0f, &r.x, &r.lo, &r.hi) ||
        !placement.vertical.Layout(B2, T2, StageWingHorizon(view), fullHeight, e, H, horizonFraction, &r.y, &r.lo2,
                                   &r.hi2))
        return false;

    // Cross-multiplied proportions: the two are equal when the rectangle has the picture's shape,
    // and fw is larger when it is too wide. A 4 by 2 rectangle with a 200 by 200 picture gives 800
    // and 400.
    const float fw = (r.hi - r.lo) * H;
    const float fh = (r.hi2 - r.lo2) * W;
    // A picture without extent on an axis has nothing to fit or draw.
    if (fw == 0.0f || fh == 0.0f)
        return false;
    if (fw != fh && placement.fitMode != STAGEWING_STRETCH) {
        int scale = 0;  // 1: the width follows, 2: the height follows
        switch (placement.fitMode) {
        case STAGEWING_WIDTH_FROM_HEIGHT: scale = 1; break;
        case STAGEWING_HEIGHT_FROM_WIDTH: scale = 2; break;
        // In that example fitting inside halves the width to 2 by 2, while covering doubles the
        // height to 4 by 4.
        case STAGEWING_FIT_INSIDE: scale = fw > fh ? 1 : 2; break;
        case STAGEWING_COVER: scale = fw < fh ? 1 : 2; break;
        default: break;
        }
        if (scale == 1) {
            // Both ends are scaled by the same factor, so the point x keeps its place in the
            // picture.
            r.lo *= fh / fw;
            r.hi *= fh / fw;
        } else if (scale == 2) {
            r.lo2 *= fw / fh;
            r.hi2 *= fw / fh;
        }
    }
    return Finite({r.x, r.lo, r.hi, r.y, r.lo2, r.hi2});
}

}  // namespace

bool StageWingPlacement::Compute(UINT width, UINT height, float horizonFraction, const ViewParamsStruct_TYP& view,
                                 const RECT& viewport, float min[2], float max[2]) const
{
    WingRect r;
    if (!Lay(*this, width, height, horizonFraction, view, viewport, r))
        return false;
    min[0] = r.x + r.lo;
    min[1] = r.y + r.lo2;
    max[0] = r.x + r.hi;
    max[1] = r.y + r.hi2;
    return true;
}

bool StageWingPlacement::ComputeView(UINT width, UINT height, float horizonFraction, ViewParamsStruct_TYP& view,
                                     const RECT& viewport) const
{
    WingRect r;
    if (!Lay(*this, width, height, horizonFraction, view, viewport, r))
        return false;
    // Scale and shift that take the wing's ends to -1 and 1. A wing from -2 to 2 gives w 0.5 and u
    // 0, so a window from -1 to 1 becomes -0.5 to 0.5 and shows the picture's middle half.
    const float w = 2.0f / (r.hi - r.lo);
    const float u = -1.0f - (r.lo + r.x) * w;
    const float h = 2.0f / (r.hi2 - r.lo2);
    const float t = -1.0f - (r.lo2 + r.y) * h;
    // Changes go to a copy, so the caller's view is intact when the wing turns out to be outside
    // the window.
    ViewParamsStruct_TYP out = view;
    for (float* X : {&out.windowLeft, &out.windowRight, &out.secondLeft, &out.secondRight})
        *X = u + w * *X;
    for (float* Y : {&out.windowTop, &out.windowBottom, &out.secondTop, &out.secondBottom})
        *Y = t + h * *Y;
    if (out.windowLeft >= 1.0f || out.windowRight <= -1.0f || out.windowBottom >= 1.0f || out.windowTop <= -1.0f)
        return false;
    out.eye = {0.0f, -1.0f, 0.0f};
    out.lookAt = {0.0f, 0.0f, 0.0f};
    out.up = {0.0f, 0.0f, 1.0f};
    // The quad lies at distance 1 from this eye, and the planes enclose it narrowly.
    out.nearPlane = 0.9f;
    out.farPlane = 1.1f;
    view = out;
    return true;
}

namespace {

void AppendValue(std::vector<uint8_t>& out, const StageWingValue& v)
{
    AppendF32(out, v.value);
    AppendU32(out, static_cast<uint32_t>(v.unit));
    AppendU32(out, static_cast<uint32_t>(v.reference));
}

void AppendAxis(std::vector<uint8_t>& out, const StageWingAxis& axis)
{
    out.push_back(axis.byPositionAndSize);
    AppendValue(out, axis.position);
    AppendValue(out, axis.anchor);
    AppendF32(out, axis.size.value);
    AppendU32(out, static_cast<uint32_t>(axis.size.unit));
    for (const StageWingValue* v : {&axis.firstEdge, &axis.firstEdgeAnchor, &axis.secondEdge, &axis.secondEdgeAnchor})
        AppendValue(out, *v);
}

// Moves the caller's pointer on by the 12 bytes read, so successive calls walk through the axis.
StageWingValue ReadValue(const uint8_t*& p)
{
    StageWingValue v = {ReadF32(p), static_cast<int32_t>(ReadU32(p + 4)), static_cast<int32_t>(ReadU32(p + 8))};
    p += 12;
    return v;
}

// The reads must keep the order of AppendAxis. The size has no reference and takes 8 bytes instead
// of 12.
StageWingAxis ReadAxis(const uint8_t* p)
{
    StageWingAxis axis;
    axis.byPositionAndSize = *p++;
    axis.position = ReadValue(p);
    axis.anchor = ReadValue(p);
    axis.size = {ReadF32(p), static_cast<int32_t>(ReadU32(p + 4))};
    p += 8;
    axis.firstEdge = ReadValue(p);
    axis.firstEdgeAnchor = ReadValue(p);
    axis.secondEdge = ReadValue(p);
    axis.secondEdgeAnchor = ReadValue(p);
    return axis;
}

// One flag byte, five values of 12 bytes each before and after the size, which is 8, and a sixth
// value: 1 + 6 * 12 + 8.
constexpr uint32_t kAxisSize = 81;

}  // namespace

void StageWingPlacement::SaveToBlob(std::vector<uint8_t>& out) const
{
    std::vector<uint8_t> record;
    AppendU32(record, kRecordSize);
    AppendU32(record, kRecordSize);
    AppendAxis(record, horizontal);
    AppendAxis(record, vertical);
    AppendU32(record, static_cast<uint32_t>(fitMode));
    record.push_back(layer);

    CtvxSaver saver(nullptr);
    const uint32_t main = saver.AddRecord(record.data(), static_cast<uint32_t>(record.size()), true, true, 0);
    // Returning before anything is appended keeps `out` unchanged on failure.
    if (main == 0)
        return;
    AppendU32(out, main);
    saver.AppendTo(out);
}

void StageWingPlacement::LoadFromBlob(const void* blob, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (!bytes || size <= 4)
        return;
    CtvxLoader loader(bytes + 4, size - 4);
    const uint8_t* record = nullptr;
    uint32_t length = 0;
    // A main record shorter than the part this reader understands is not read at all.
    if (!loader.GetRecord(ReadU32(bytes), &record, &length) || length < kRecordSize ||
        ReadU32(record + 4) < kRecordSize)
        return;
    // The axes start at bytes 8 and 89, the fit mode at 170 and the layer at 174. Numbers are
    // taken as stored; an unknown unit is later evaluated as a fraction.
    horizontal = ReadAxis(record + 8);
    vertical = ReadAxis(record + 8 + kAxisSize);
    fitMode = static_cast<int32_t>(ReadU32(record + 8 + 2 * kAxisSize));
    layer = record[8 + 2 * kAxisSize + 4];
}
