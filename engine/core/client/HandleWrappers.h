// The wrappers of the engine's counted handles: objects, materials, lights, back buffers and
// textures (views have their own header, with the window operations of the camera model).
#pragma once

#include "engine/core/BackBuffer_.h"
#include "engine/core/Light_.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/core/TextureFunctions.h"
#include "engine/core/client/tvhClassTemplate.h"
#include "engine/render/Material_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Texture_.h"

namespace tolmvis {

typedef tvhClassTemplate<Object_*, ObjectAddRef, ReleaseObject> tvhObjectTemplate;
typedef tvhClassTemplate<Material_*, MaterialAddRef, ReleaseMaterial> tvhMaterialTemplate;
typedef tvhClassTemplate<Light_*, LightAddRef, ReleaseLight> tvhLightTemplate;
typedef tvhClassTemplate<BackBuffer_*, BackBufferAddRef, ReleaseBackBuffer> tvhBackBufferTemplate;
typedef tvhClassTemplate<Texture_*, TextureAddRef, ReleaseTexture> tvhTextureTemplate;

class tvhObjectWrapper : public tvhObjectTemplate {
public:
    tvhObjectWrapper() = default;
    explicit tvhObjectWrapper(Object_* object, bool addRef = true) : tvhObjectTemplate(object, addRef) {}
};

class tvhMaterialWrapper : public tvhMaterialTemplate {
public:
    tvhMaterialWrapper() = default;
    explicit tvhMaterialWrapper(Material_* material, bool addRef = true) : tvhMaterialTemplate(material, addRef) {}
    // A new material of the colour; the wrapper stays empty when it cannot be made.
    tvhMaterialWrapper(float red, float green, float blue, float alpha);
};

class tvhLightWrapper : public tvhLightTemplate {
public:
    tvhLightWrapper() = default;
    explicit tvhLightWrapper(Light_* light, bool addRef = true) : tvhLightTemplate(light, addRef) {}
    // A new light of the description; the wrapper stays empty when it cannot be made.
    explicit tvhLightWrapper(const LightDescStruct_TYP& description);
};

class tvhBackBufferWrapper : public tvhBackBufferTemplate {
public:
    tvhBackBufferWrapper() = default;
    explicit tvhBackBufferWrapper(BackBuffer_* backBuffer, bool addRef = true)
        : tvhBackBufferTemplate(backBuffer, addRef)
    {
    }
    // A back buffer for the window in place of the held one. A null window changes nothing and
    // answers 0; a failed creation answers its error and keeps the held back buffer.
    HRESULT CreateForWindow(HWND window);
};

class tvhTextureWrapper : public tvhTextureTemplate {
public:
    tvhTextureWrapper() = default;
    explicit tvhTextureWrapper(Texture_* texture, bool addRef = true) : tvhTextureTemplate(texture, addRef) {}
    // Loads the texture by name; the wrapper stays empty when loading fails.
    tvhTextureWrapper(const char* name, const TextureCreateParamsStruct_TYP* params);
};

// Material wrappers over new colour materials.
void MakeGreyMaterial(tvhMaterialWrapper& wrapper);
void MakeWhiteMaterial(tvhMaterialWrapper& wrapper, float alpha);
void MakeColorMaterial(tvhMaterialWrapper& wrapper, float red, float green, float blue);

}  // namespace tolmvis
