// Utilities of the client layer on view records: the defaults of a new camera, the sanitiser that
// makes any record usable, and fitting the near and far planes to a scene box.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/core/BoundingBox.h"
#include "engine/core/View_.h"

// The direction from the look-at point to the eye of a new perspective camera: (-1, -2, 1)
// normalised.
const D3DXVECTOR3& DefaultViewDirection();

// Every component a number strictly between -10000 and 10000.
bool IsVectorInRange(const D3DVECTOR& v);

// A camera at the origin's look-at point with a window from -1 to 1 and far plane 2; a parallel
// camera looks down the z axis, a perspective one along the default direction.
void InitDefaultViewParams(ViewParamsStruct_TYP* record, bool parallel, bool autoNearFar);

// Replaces what is out of range: the three vectors together, the eight window values together
// (the default window), near and far each on its own. The flags stay. Answers true.
bool SanitizeViewParams(ViewParamsStruct_TYP* record);

// The smallest and largest distance of the box's corners along the direction; false for an
// invalid box.
bool BoxExtentAlong(const BoundingBox& box, const D3DXVECTOR3& direction, float* minimum, float* maximum);

// Keeps near and far within what the camera can use at its distance from the look-at point.
void ClampNearFar(float distance, float* nearPlane, float* farPlane);

// Near and far around the box as seen along the viewing direction, then clamped.
void FitNearFarToBox(const BoundingBox& box, ViewParamsStruct_TYP* record);
