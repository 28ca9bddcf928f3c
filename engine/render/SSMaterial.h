// The material of the colour-ID pass: it draws a part in a colour that is the part's ID, through
// the ambient render state and a white ambient material colour.
#pragma once

#include "engine/render/Material_.h"

#include <cstdint>

class VisibilityQuery;

class SSMaterial : public Material_ {
public:
    explicit SSMaterial(VisibilityQuery* query);

    // Sets the device's ambient colour to the ID, then applies itself as any material.
    int Apply(IDirect3DDevice8* device, MaterialValidationCache* cache, IPassInterface** pass, uint8_t mirrored,
              Object_* object, uint32_t mode, const RenderParamsStruct_TYP* params, Texture_* lightBuffer,
              uint8_t secondSide, uint8_t finalPass, uint8_t* complete) override;

    VisibilityQuery* m_query;
    uint32_t m_id;
    Material_* m_partMaterial;  // the material of the part the ID stands for; kept, not counted
};
