// The background a scene is drawn over: a plain colour, a sky-and-ground gradient, a picture
// backdrop, a picture sphere, a panorama cylinder or a sky box, built from a background
// description, optionally with a large ground plane. Backgrounds are counted handles of the engine
// interface and reach the render pass through the render parameter record.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class BackBufferPart_;
class Material_;
class Model_;
class Texture_;
class View_;
struct PassState;
struct RenderParamsStruct_TYP;

enum : uint32_t {
    BACKGROUND_COLOR = 0,
    BACKGROUND_GRADIENT = 1,
    BACKGROUND_PICTURE = 2,
    BACKGROUND_SPHERE = 3,
    BACKGROUND_PANORAMA = 4,
    BACKGROUND_SKYBOX = 5,
};

// The background description (112 bytes in the 32-bit layout; stored as the "TVBG" blob).
struct BackgroundDescStruct_TYP {
    uint32_t type;
    D3DCOLORVALUE topColor;  // also the clear colour and the colour of a layer without picture
    D3DCOLORVALUE upperHorizonColor;
    D3DCOLORVALUE lowerHorizonColor;
    D3DCOLORVALUE bottomColor;
    uint32_t textureCount;
    Texture_** textures;  // entries may be null
    float heightOffset;   // in half heights of the shape
    float rotation;       // about the vertical axis, radians
    float verticalAngle;  // picture backdrop or panorama height; 0: from the picture's proportions
    float horizontalAngle;  // picture backdrop: 0 is the flat backdrop
    uint8_t stretch;         // flat backdrop: stretched over the window, else proportions kept
    uint8_t useTextureRect;  // picture backdrop: only the rectangle below, over the window
    float rectLeft;
    float rectRight;
    float rectTop;
    float rectBottom;
};

class BackG_ {
public:
    // Null description: all zero, a plain black background.
    explicit BackG_(const BackgroundDescStruct_TYP* desc);
    BackG_(const BackG_&) = delete;
    BackG_& operator=(const BackG_&) = delete;
    virtual ~BackG_();

    // Fills or clears the target, then draws the background model centred on the eye without depth
    // test. The pass state's mirror plane is put back before returning.
    virtual void Draw(View_* view, BackBufferPart_* part, const RenderParamsStruct_TYP* params, PassState* pass);
    // Draw fills the target with the background colour (clearing depth and stencil outside
    // mirror passes) rather than clearing only the depth buffer.
    bool FillsTarget(const RenderParamsStruct_TYP* params) const;
    // The ground plane, without depth test, drawn in the pass mode; E_OUTOFMEMORY, with nothing
    // drawn, where memory runs short for its object.
    HRESULT DrawGround(View_* view, BackBufferPart_* part, int32_t mode, const RenderParamsStruct_TYP* params,
                    void* culler, PassState* pass);
    // Builds, changes or (null) removes the ground plane drawn with the material; E_OUTOFMEMORY,
    // with no ground plane, where memory runs short for it.
    HRESULT SetGroundMaterial(Material_* material);

    Model_* m_model;   // types 1 to 5
    Model_* m_ground;
    int32_t m_refCount;
    // Its texture array is the background's own; every texture in it holds one reference.
    BackgroundDescStruct_TYP m_desc;
    D3DCOLOR m_color;  // of topColor
    D3DXMATRIX* m_modelMatrix;  // the model's placement before it is centred on the eye
    Material_* m_groundMaterial;  // for comparison only, not counted

private:
    // The constructor's work: std::bad_alloc where memory runs short (nothing left out).
    void Build(const BackgroundDescStruct_TYP* desc);
    // Lets go of what the background holds: the destructor's work, and a failed making's.
    void Free();
};

// Handed to the render pass by passes that clear the target themselves.
class BackGNULL_ : public BackG_ {
public:
    BackGNULL_() : BackG_(nullptr) {}
    void Draw(View_*, BackBufferPart_*, const RenderParamsStruct_TYP*, PassState*) override {}
};

extern "C" {
HRESULT BackgroundDescSetDefaults(BackgroundDescStruct_TYP* desc);
HRESULT CreateBackground(const BackgroundDescStruct_TYP* desc, BackG_** background);
HRESULT BackgroundAddRef(BackG_* background);
HRESULT ReleaseBackground(BackG_** background);
// A new copy of the description with a new texture array, each texture with a reference added;
// free it with FreeBackgroundDesc.
HRESULT BackgroundGetDesc(BackG_* background, BackgroundDescStruct_TYP** desc);
HRESULT FreeBackgroundDesc(BackgroundDescStruct_TYP** desc);
// The ground model (or null) with a reference added.
HRESULT BackgroundGetGroundModel(BackG_* background, Model_** model);
// E_OUTOFMEMORY, with no ground plane, where memory runs short for it.
HRESULT BackgroundSetGroundMaterial(BackG_* background, Material_* material);
}
