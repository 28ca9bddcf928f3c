// The render parameter record a host fills for every frame, and the pass state a render pass hands
// to everything it draws. Material application and the model drawing read them.
#pragma once

#include "d3d8/D3D8Types.h"
#include "engine/core/tolmVector.h"

#include <cstdint>

class BackBuffer_;
class View_;
class Object_;

// Lists handed in by the host: key masks for variant selection, objects drawn into depth only.
typedef ItolmVector<uint32_t> VariantKeyList;
typedef ItolmVector<Object_*> ObjectList;

struct ReadBackInfo;
typedef BOOL (*ReadBackHook)(uintptr_t user, const ReadBackInfo* info);

// Callers zero the record (or Init it) and fill what they need.
struct RenderParamsStruct_TYP {
    // Zeroes the record; the outline colour becomes opaque black and the outline ambient white.
    static void Init(RenderParamsStruct_TYP* record);
    static void Copy(RenderParamsStruct_TYP* target, const RenderParamsStruct_TYP* source);

    BackBuffer_* backBuffer;
    View_* view;
    void* background;
    void* fog;
    void* cellCuller;
    const float* lightFactor;  // multiplies the light colours; material application scales ambient by it
    uintptr_t readBackUser;
    ReadBackHook readBackHook;
    const float* clipPlane0;
    uint32_t mode;
    uint32_t drawPlanarShadows;
    D3DCOLOR outlineColour;  // also the highlight colour of the outline modes
    D3DCOLOR outlineAmbient;
    uint32_t headlightWhenNoLights;
    uint8_t* animatedOut;  // set to 1 by anything that animates
    uint8_t* redrawOut;
    uint8_t* lightsCompleteOut;
    float impostorThreshold;
    uint32_t variantKey;
    VariantKeyList* variantKeyList;
    int32_t categoryLevel;
    float transparencyFactor;
    uint32_t drawOutlines;
    const float* clipPlane2;
    float categoryThreshold;
    int32_t* mirrorGroupCountOut;
    ObjectList* depthOnlyObjects;
    uint32_t reserved[17];
    const float* clipPlane3;
    const float* clipPlane4;
    void* passFilter;
    float shadowLightOrigin[3];
    void* stageWingHook;
    const float* brightness;
    void* visibilityQuery;
};

// Mirror groups are numbered from here, in the order their reflected passes run; a group's number
// is its mirrors' stencil value.
constexpr int32_t kFirstMirrorGroup = 2;

// The state of one pass of a render call, on the pass's stack.
struct PassState {
    const float* mirrorPlane;  // null outside reflected passes
    uint8_t insideOnly;
    int32_t stencilReference;
    uint8_t finalPass;
    uint8_t skipOthers;
    uint8_t skipMirrors;
    // The final pass: the part's pixels outside which the passes before it left the depth at 1.0
    // (the mirrors' area); its depth clear covers only these. Null: the whole part.
    const RECT* depthArea;
};
