/*
 * Fills wrappers with newly created or loaded engine handles. Each handle is assigned without
 * adding a reference, so the wrapper takes over the one that came with it. The constructors report
 * no error; a caller sees a failure only as an empty wrapper.
 */
#include "engine/core/client/HandleWrappers.h"

namespace tolmvis {

tvhMaterialWrapper::tvhMaterialWrapper(float red, float green, float blue, float alpha)
{
    Material_* material = nullptr;
    if (SUCCEEDED(CreateMaterialFromColor(red, green, blue, alpha, &material)) && material)
        Assign(material, false);
}

tvhLightWrapper::tvhLightWrapper(const LightDescStruct_TYP& description)
{
    Light_* light = nullptr;
    if (SUCCEEDED(CreateLight(&description, &light)) && light)
        Assign(light, false);
}

HRESULT tvhBackBufferWrapper::CreateForWindow(HWND window)
{
    if (!window)
        return S_OK;
    BackBuffer_* backBuffer = nullptr;
    int32_t status = BACKBUFFER_OK;
    const HRESULT result = CreateBackBuffer(window, &backBuffer, &status);
    // Leaving before Assign is what keeps the held back buffer after a failure.
    if (result < 0)
        return result;
    Assign(backBuffer, false);
    return S_OK;
}

tvhTextureWrapper::tvhTextureWrapper(const char* name, const TextureCreateParamsStruct_TYP* params)
{
    Texture_* texture = nullptr;
    // A null name skips the load and leaves the wrapper empty.
    if (name && SUCCEEDED(LoadTexture(name, params, &texture)) && texture)
        Assign(texture, false);
}

void MakeGreyMaterial(tvhMaterialWrapper& wrapper)
{
    wrapper = tvhMaterialWrapper(0.66f, 0.66f, 0.66f, 1.0f);
}

void MakeWhiteMaterial(tvhMaterialWrapper& wrapper, float alpha)
{
    wrapper = tvhMaterialWrapper(1.0f, 1.0f, 1.0f, alpha);
}

void MakeColorMaterial(tvhMaterialWrapper& wrapper, float red, float green, float blue)
{
    wrapper = tvhMaterialWrapper(red, green, blue, 1.0f);
}

}  // namespace tolmvis
