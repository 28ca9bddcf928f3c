/*
 * Fills consecutive Direct3D light slots for one render pass and remembers how many were used.
 * SetPassLights picks either a headlight or the scene's lights, then appends the lights of the
 * objects after them. Scene lights and the lights held by objects go through LightDescToD3DLight,
 * which places and scales a description. The slot count lives in a file-wide variable that the
 * next pass reads to switch off leftover slots, so passes have to run one after another through
 * SetPassLights.
 */
#include "engine/render/PassLights.h"

#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"

namespace {

// Written at the end of SetPassLights. It counts the slots used, including null entries and lights
// beyond the device limit.
uint32_t g_enabledLightSlots = 0;

// A colour that is switched off becomes black rather than removing the light. Alpha is left as it
// was.
void Scale(D3DCOLORVALUE& color, bool on, float s)
{
    color.r = on ? color.r * s : 0.0f;
    color.g = on ? color.g * s : 0.0f;
    color.b = on ? color.b * s : 0.0f;
}

bool WithinLimit(const PassLightSetup& setup, uint32_t slot)
{
    // With a limit of 8, slots 0 to 7 pass and slot 8 does not.
    return setup.lightLimit < 0 || slot < uint32_t(setup.lightLimit);
}

void LightsIncomplete(const PassLightSetup& setup)
{
    if (setup.params->lightsCompleteOut)
        *setup.params->lightsCompleteOut = 0;
}

// Enables the slot when the device allows that many lights, else reports the light as missing.
void EnableWithinLimit(const PassLightSetup& setup, uint32_t slot)
{
    if (WithinLimit(setup, slot))
        setup.device->LightEnable(slot, TRUE);
    else
        LightsIncomplete(setup);
}

void SetHeadlight(const PassLightSetup& setup)
{
    // Without a view the light shines along the diagonal (-1, -1, -1).
    D3DXVECTOR3 eye(0, 0, 0), at(-1, -1, -1);
    if (setup.view) {
        eye = D3DXVECTOR3(setup.view->m_params.eye);
        at = D3DXVECTOR3(setup.view->m_params.lookAt);
    }
    // Reflecting both points, not their difference, gives the direction the mirrored camera looks
    // in.
    if (setup.mirror) {
        D3DXVec3TransformCoord(&eye, &eye, setup.mirror);
        D3DXVec3TransformCoord(&at, &at, setup.mirror);
    }
    D3DXVECTOR3 direction = at - eye;
    D3DXVec3Normalize(&direction, &direction);
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = light.Specular = light.Ambient = {1, 1, 1, 1};
    light.Direction = direction;
    setup.device->SetLight(0, &light);
    setup.device->LightEnable(0, TRUE);
    // Slot 0 is enabled even with a limit of 0, but the light is still reported as missing.
    if (setup.lightLimit == 0)
        LightsIncomplete(setup);
}

// The lights an object's model carries, from slot n on.
uint32_t SetObjectLights(const PassLightSetup& setup, Object_* object, uint32_t n, float factor, bool scaled)
{
    Model_* model = object->m_model;
    for (uint32_t k = 0; k < model->m_lightCount; ++k) {
        const ModelLightRecord& record = model->m_lights[k];
        D3DXVECTOR3 position;
        const D3DXVECTOR3 local(record.position[0], record.position[1], record.position[2]);
        // The recorded position is local to the model, so the object's world matrix comes first
        // and the mirror second.
        D3DXVec3TransformCoord(&position, &local, object->m_world);
        if (setup.mirror)
            D3DXVec3TransformCoord(&position, &position, setup.mirror);
        D3DLIGHT8 light = {};
        Light_* held = object->m_modelLights ? object->m_modelLights[k] : nullptr;
        if (held) {
            held->SetPosition(position);
            // No matrix is passed because the position already includes the world and mirror
            // transforms.
            LightDescToD3DLight(held->m_desc, &light, factor, nullptr);
            held->m_slot = n;
        } else {
            const float s = scaled ? factor : 1.0f;
            light.Type = D3DLIGHT_POINT;
            light.Position = position;
            light.Range = 10000.0f;
            light.Falloff = 1.0f;
            light.Attenuation0 = 1.0f;
            light.Diffuse = {record.color[0] * s, record.color[1] * s, record.color[2] * s, record.alpha * s};
            light.Specular = light.Diffuse;
        }
        setup.device->SetLight(n, &light);
        EnableWithinLimit(setup, n);
        // The slot number advances even past the limit. With 6 scene lights, a limit of 8 and 4
        // object lights, slots 6 and 7 are enabled, 8 and 9 are only set, and 10 is returned.
        ++n;
    }
    return n;
}

}  // namespace

void LightDescToD3DLight(const LightDescStruct_TYP& desc, D3DLIGHT8* out, float factor, const D3DXMATRIX* matrix)
{
    *out = desc.light;
    if (matrix) {
        D3DXVECTOR3 position(out->Position), direction(out->Direction), origin(0, 0, 0);
        D3DXVec3TransformCoord(&position, &position, matrix);
        D3DXVec3TransformCoord(&direction, &direction, matrix);
        D3DXVec3TransformCoord(&origin, &origin, matrix);
        out->Position = position;
        // Subtracting the transformed origin cancels the translation. Under a pure shift by (5, 0,
        // 0), direction (0, 0, 1) becomes (5, 0, 1) and then (0, 0, 1) again.
        out->Direction = direction - origin;
    }
    if (!desc.spotCone) {
        out->Falloff = 1.0f;
        // Equal inner and outer angles leave no soft rim between them.
        out->Theta = out->Phi;
    }
    // Attenuation divides by these terms, so all three at zero would divide by zero.
    if (out->Attenuation0 == 0.0f && out->Attenuation1 == 0.0f && out->Attenuation2 == 0.0f)
        out->Attenuation0 = 1.0f;
    const float s = desc.intensity * factor;
    Scale(out->Diffuse, desc.diffuseOn, s);
    Scale(out->Specular, desc.specularOn, s);
    Scale(out->Ambient, desc.ambientOn, s);
    // The inner cone may not exceed the outer one: Theta 1.0 with Phi 0.5 becomes 0.45.
    if (out->Phi < out->Theta)
        out->Theta = out->Phi * 0.9f;
}

uint32_t SetPassLights(const PassLightSetup& setup, uint32_t lightCount, Light_** lights, uint32_t objectCount,
                       Object_** objects)
{
    uint32_t n = 0;
    const uint32_t mode = setup.passMode;
    const float factor = setup.params->lightFactor ? *setup.params->lightFactor : 1.0f;
    // These modes use no lights; n stays 0 and the loop at the end turns off what the previous
    // pass left on.
    if (mode != 0x100 && mode != 0x102 && mode != 6) {
        if (mode == 3 || ((!lights || lightCount == 0) && setup.params->headlightWhenNoLights)) {
            SetHeadlight(setup);
            n = 1;
        } else {
            for (uint32_t i = 0; i < lightCount && lights; ++i) {
                // A null entry keeps its slot number, so a light's slot equals its array index. It
                // is disabled here because the final loop starts only after the last index.
                if (!lights[i]) {
                    setup.device->LightEnable(i, FALSE);
                    continue;
                }
                D3DLIGHT8 light = {};
                LightDescToD3DLight(lights[i]->m_desc, &light, factor, setup.mirror);
                lights[i]->m_slot = i;
                setup.device->SetLight(i, &light);
                if (!setup.culled)
                    EnableWithinLimit(setup, i);
            }
            n = lights ? lightCount : 0;
        }
        if (setup.objectLightsOn) {
            for (uint32_t i = 0; i < objectCount && objects; ++i) {
                Object_* object = objects[i];
                if (object && object->m_modelLightsOn && object->m_model && object->m_model->m_lightCount &&
                    object->m_model->m_lights)
                    n = SetObjectLights(setup, object, n, factor, setup.params->lightFactor != nullptr);
            }
        }
    }
    // After a pass with 10 slots, a pass with 3 disables slots 3 to 9.
    for (uint32_t slot = n; slot < g_enabledLightSlots; ++slot)
        setup.device->LightEnable(slot, FALSE);
    g_enabledLightSlots = n;
    return n;
}

uint32_t EnabledLightSlots()
{
    return g_enabledLightSlots;
}
