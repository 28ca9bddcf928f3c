// Backgrounds: the background description, the "TVBG" blob and the ground plane.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class BackG_;
class IP3DMatBlobReplaceName;
class Material_;
class Model_;
class Texture_;

struct BackgroundDescStruct_TYP {
    uint32_t type;  // 0 colour, 1 gradient, 2 backdrop, 3 sphere, 4 panorama, 5 sky box
    float topColor[4];
    float upperHorizonColor[4];
    float lowerHorizonColor[4];
    float bottomColor[4];
    uint32_t textureCount;
    Texture_** textures;
    float heightOffset;
    float rotation;
    float verticalAngle;
    float horizontalAngle;
    uint8_t stretch;
    uint8_t useTextureRect;
    float rectLeft;
    float rectRight;
    float rectTop;
    float rectBottom;
};

extern "C" {
// Reads at most size bytes of a "TVBG" blob.
HRESULT CreateBackgroundFromBlob(const void* blob, BackG_** background, uint32_t* consumed, uint32_t size);
HRESULT BackgroundAddRef(BackG_* background);
HRESULT ReleaseBackground(BackG_** background);
// A copy of the description whose textures carry a reference each; freed with FreeBackgroundDesc.
HRESULT BackgroundGetDesc(BackG_* background, BackgroundDescStruct_TYP** desc);
HRESULT FreeBackgroundDesc(BackgroundDescStruct_TYP** desc);
// A new "TVBG" blob (freed with FreeBackgroundBlob); texture names go through the mapper.
HRESULT BackgroundDescToBlob(const BackgroundDescStruct_TYP* desc, uint8_t** blob, uint32_t* size, void* collector,
                             IP3DMatBlobReplaceName* mapper);
HRESULT FreeBackgroundBlob(uint8_t** blob);
// The ground-plane model with a reference added, or null.
HRESULT BackgroundGetGroundModel(BackG_* background, Model_** model);
HRESULT BackgroundSetGroundMaterial(BackG_* background, Material_* material);
}
