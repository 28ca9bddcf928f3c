// The shapes of the backgrounds: a picture quad, a sphere, a panorama cylinder, a sky box. They lie
// around the origin within radius 1 with z up; the background centres them on the eye.
#pragma once

struct BackgroundDescStruct_TYP;
class Model_;

// The model of the description's shape, each picture layer with a material of its own; null for a
// plain colour or an unknown type. *halfHeight: the shape's half height (1 but for the panorama).
Model_* BuildBackgroundModel(const BackgroundDescStruct_TYP& desc, float* halfHeight);
