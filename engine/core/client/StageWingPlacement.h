// Where a stage wing (a 2D backdrop) sits in the view window: per axis either a position, an
// anchor on the picture and a size, or two edges each pinned to a point of the picture; values in
// fractions of the window, pixels or view angles. A fit mode keeps the picture's proportions, and
// the layer puts the wing behind or in front of the scene.
#pragma once

#include "engine/core/View_.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

// Units of placement values and sizes.
enum StageWingUnit : int32_t { STAGEWING_FRACTION = 0, STAGEWING_PIXELS = 1, STAGEWING_ANGLE = 2 };
// Where 0 lies on an axis; any other value is the middle of the range.
enum StageWingReference : int32_t {
    STAGEWING_START = 0,
    STAGEWING_MIDDLE = 1,
    STAGEWING_END = 2,
    STAGEWING_AXIS_POINT = 3,
};
enum StageWingFitMode : int32_t {
    STAGEWING_STRETCH = 0,
    STAGEWING_WIDTH_FROM_HEIGHT = 1,
    STAGEWING_HEIGHT_FROM_WIDTH = 2,
    STAGEWING_FIT_INSIDE = 3,
    STAGEWING_COVER = 4,
};

struct StageWingValue {
    float value;
    int32_t unit;
    int32_t reference;

    // The value on the axis range [a, b] with the axis point c, n pixels over the range and the
    // eye at distance e.
    float Evaluate(float a, float b, float c, float pixels, float eye) const;
    bool operator==(const StageWingValue& other) const = default;
};

struct StageWingSize {
    float value;
    int32_t unit;

    // The extent on [a, b] for an item placed at `position`, whose position value has the
    // reference `positionReference` (an angle size opens around it accordingly).
    float Evaluate(float a, float b, float pixels, float eye, float position, int32_t positionReference) const;
    bool operator==(const StageWingSize& other) const = default;
};

struct StageWingAxis {
    uint8_t byPositionAndSize;  // 0: by two edges
    StageWingValue position;
    StageWingValue anchor;  // on the picture: 0 its left or bottom edge, 1 its right or top edge
    StageWingSize size;
    StageWingValue firstEdge;
    StageWingValue firstEdgeAnchor;
    StageWingValue secondEdge;
    StageWingValue secondEdgeAnchor;

    // Lays the picture out over the range [a, b] (axis point c, n pixels, eye distance e) for a
    // picture of m pixels whose anchors refer to k: the centre x and the picture's extent
    // [lo, hi] around it. False for two edges or two anchors that coincide.
    bool Layout(float a, float b, float c, float pixels, float eye, float picturePixels, float pictureReference,
                float* x, float* lo, float* hi) const;
    bool operator==(const StageWingAxis& other) const = default;
};

struct StageWingPlacement {
    static constexpr uint32_t kRecordSize = 175;

    StageWingAxis horizontal;
    StageWingAxis vertical;
    int32_t fitMode;
    uint8_t layer;  // 1 behind the scene, 0 in front of it

    // Covers the window, centred, keeping the picture's proportions.
    void Init(uint8_t layer);

    // The wing's rectangle in the view window's coordinates, for a picture of width x height
    // pixels whose horizon lies at horizonFraction of its height, seen through the view in a
    // viewport of the given pixel rectangle. False when it cannot be laid out.
    bool Compute(UINT width, UINT height, float horizonFraction, const ViewParamsStruct_TYP& view,
                 const RECT& viewport, float min[2], float max[2]) const;
    // For drawing: rewrites the view so that a quad spanning -1..1 in x and z at y = 0 lands on
    // the wing's rectangle. False also when the wing lies entirely outside the window.
    bool ComputeView(UINT width, UINT height, float horizonFraction, ViewParamsStruct_TYP& view,
                     const RECT& viewport) const;

    // Appends the blob: the main record's number, then the records.
    void SaveToBlob(std::vector<uint8_t>& out) const;
    // Fills the placement from a blob of `size` bytes; a blob that cannot be read leaves it as
    // it was.
    void LoadFromBlob(const void* blob, uint32_t size);

    bool operator==(const StageWingPlacement& other) const = default;
};
static_assert(sizeof(StageWingPlacement) == 176, "176 bytes in memory");

// The height, on the view plane through the look-at point, of the line at the eye's height.
float StageWingHorizon(const ViewParamsStruct_TYP& view);
