/*
 * Draws a part in one flat colour by keeping the material colours constant for all instances and
 * passing the varying ID through device state just before the base class applies the material.
 */
#include "engine/render/SSMaterial.h"

namespace {

// Black but for a white ambient colour: lit by the ambient render state alone.
const D3DMATERIAL8 kIdColours = {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f};

}  // namespace

// The ID starts at 0, which is black as an ambient colour, until m_id is assigned before Apply.
SSMaterial::SSMaterial(VisibilityQuery* query)
    : Material_(&kIdColours, nullptr, nullptr, nullptr, false, false, false, 0.0f, 0.0f, false, 0),
      m_query(query),
      m_id(0),
      m_partMaterial(nullptr)
{
}

int SSMaterial::Apply(IDirect3DDevice8* device, MaterialValidationCache* cache, IPassInterface** pass,
                      uint8_t mirrored, Object_* object, uint32_t mode, const RenderParamsStruct_TYP* params,
                      Texture_* lightBuffer, uint8_t secondSide, uint8_t finalPass, uint8_t* complete)
{
    // Direct3D reads the ID as 0xAARRGGBB, so 0x000102 gives red 0, green 1, blue 2. Nothing here
    // restores the previous ambient value.
    device->SetRenderState(D3DRS_AMBIENT, m_id);
    return Material_::Apply(device, cache, pass, mirrored, object, mode, params, lightBuffer, secondSide, finalPass,
                            complete);
}
