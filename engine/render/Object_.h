// A placed instance of a model in a scene: its world matrix, its own materials for any parts, the
// light buffers baked for its parts, an attached light, animation time, cached world bounds and a
// cached impostor. Objects are counted handles of the engine interface.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/render/Stretch.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class BackBufferPart_;
class Light_;
struct Cell;
class Material_;
class Model_;
class Texture_;
class View_;
class VisibilityQuery;
struct LightBufferRecord;
struct LightSettingsStruct_TYP;
struct ModelPart;
struct PassState;
struct PolygonSetRecord;
struct RenderParamsStruct_TYP;

// Replaces a part's light-buffer settings while an object is drawn or baked; the part's own
// values are kept in the entry meanwhile (48 bytes).
struct PartOverride {
    uint32_t part;
    int32_t reserved;
    float alternativeDirection[3];
    uint8_t settingValue[4];
    int32_t savedCategory;
    uint8_t savedLightBufferFlag;
    float savedAlternativeDirection[3];
    uint8_t savedSettingValue[4];
};

// An item an object owns and destroys with itself.
class IObjectItem {
public:
    virtual ~IObjectItem() = default;
};

enum PartOverrideList { PARTOVERRIDES_DRAW, PARTOVERRIDES_LIGHTBUFFER };

class Object_ {
public:
    // transformFlag: the placement already contains the model's turn. With a material every part
    // takes it as its own material.
    Object_(Model_* model, const D3DXMATRIX* placement, Material_* material, uint8_t transformFlag);
    Object_(const Object_&) = delete;
    Object_& operator=(const Object_&) = delete;
    virtual ~Object_();

    // Whether the constructor had memory for everything the object holds (its matrices and part
    // arrays).
    bool IsAllocated() const;

    // A new object of the same model and placement with the same part materials, model lights,
    // part overrides, stretch list, path data and name.
    Object_* Clone() const;

    // world = growth x (turn when the model is turned and the flag is clear) x placement. A world
    // matrix whose determinant exceeds 1e7 in magnitude is replaced by the identity.
    void SetPlacement(const D3DXMATRIX* placement, uint8_t transformFlag);
    // world = growth x placement, without the turn.
    void SetGrowthWorld(const D3DXMATRIX* placement);
    // Scales the object by the model's growth settings at the time, keeping the model's floor.
    void SetGrowthTime(float time);
    // The placement the object was given (the turn taken out again), and the world matrix without
    // growth.
    void GetPlacement(D3DXMATRIX* placement) const;
    void GetWorldWithoutGrowth(D3DXMATRIX* world) const;

    void GetBounds(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum);
    void ComputeBounds();
    // planes: {a, b, c, d} with distance a x + b y + c z + d. False when the bounding sphere lies
    // below a plane (or there is no plane). With near and far only planes 3 on are tested and the
    // range along the first plane is reported.
    bool CullByPlanes(const std::vector<D3DXPLANE>& planes, const D3DXMATRIX* matrix, float* nearDistance,
                      float* farDistance);
    // Diameter of the bounding sphere on screen in pixels; 0 when its centre is behind the eye.
    float ProjectedSize(float width, float height, View_* view);
    // Objects of more than 39 faces whose projected size is below the threshold.
    bool BelowDetailThreshold(float threshold, float width, float height, View_* view);

    // Draws the object through its model's device data; eye is in world space (or null).
    HRESULT Draw(BackBufferPart_* part, const D3DXVECTOR3* eye, int32_t mode, const RenderParamsStruct_TYP* params,
                 Light_* light, const PassState* pass);

    // Merges the material into the object's own material of part i (a clone, so that shared
    // materials stay unchanged); E_FAIL for a part out of range. Drops the impostor.
    HRESULT ApplyPartMaterial(Material_* material, uint32_t part);
    // The object's material for part i (*fromModel 0), else the model part's (*fromModel 1), with
    // a reference added; null out of range.
    Material_* GetPartMaterial(uint32_t part, uint8_t* fromModel) const;
    // Drawn as translucent: forced, or some part's effective material has alpha or transparent
    // texels.
    bool IsTransparent() const;
    void ApplyPartOverrides(PartOverrideList list);
    void RestorePartOverrides(PartOverrideList list);

    // Ray test of the object's model for the object (see Model_::RayTest); no hit without a model.
    HRESULT Pick(bool farthest, View_* view, bool partProjection, const float* clipPlane, const D3DXVECTOR3& point,
                 bool opaqueOnly, uint8_t* hit, float* distance, int32_t* part, int32_t* partWord,
                 D3DXVECTOR3* hitPoint, uint32_t* face, float* u, float* v);

    // Gives the object an impostor texture built for a pass mode (a reference is taken; the previous
    // texture loses one). Nothing happens when both equal the current ones.
    void SetImpostor(Texture_* texture, int32_t mode);
    // Builds (or rebuilds) the object's impostor atlas for a pass mode.
    void BuildImpostor(int32_t mode);

    // Replaces the path data by copies of count records and matrices.
    void CopyPolygonSets(const PolygonSetRecord* records, const D3DXMATRIX* matrices, int32_t count);
    void ReleaseLightBuffer(uint32_t part);
    void ReleaseLightBuffers();
    // Bakes the light buffers of the object's parts (see LightBuffers.h). False when cancelled,
    // when there are no lights, or when memory ran short for a part's passes (*shortOfMemory set;
    // that part keeps no buffer): the caller's object loop ends.
    bool ComputeLightBuffers(Model_* grid, Model_* quad, uint32_t objectIndex, uint32_t objectCount,
                             Object_** objects, uint32_t lightCount, Light_** lights, const float* lightFactor,
                             const float* brightness, const LightSettingsStruct_TYP& settings,
                             const float scenePoint[3], VisibilityQuery* query,
                             bool (*progress)(int32_t value, float fraction, void* user), void* user,
                             bool* shortOfMemory = nullptr);
    // Renders the light buffer of one part into its record; false when it cannot be made, with
    // *shortOfMemory set where memory ran short for a pass, a render or the read-back.
    static bool ComputePartLightBuffer(Object_* object, ModelPart& part, uint32_t partIndex, Model_* grid,
                                       Model_* quad, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                                       Light_** lights, const float* lightFactor, const float* brightness,
                                       const LightSettingsStruct_TYP& settings, const float scenePoint[3],
                                       Material_* passMaterial, LightBufferRecord* record,
                                       bool* shortOfMemory = nullptr);

    D3DXMATRIX* m_world;
    D3DXMATRIX* m_inverseWorld;
    D3DXMATRIX* m_growth;
    D3DXMATRIX* m_inverseGrowth;
    Model_* m_model;  // counted
    // One counted override per model part; null uses the model part's material.
    Material_** m_partMaterials;
    LightBufferRecord** m_lightBuffers;  // one per model part, owned
    int32_t m_refCount;
    float m_determinant;  // of the world matrix; negative = mirrored
    // The cell culler's result (visible) and its in-current-cell mark.
    uint8_t m_selection[2];
    uint8_t m_drawable;
    std::vector<Cell*> m_cells;  // the culler's cells the object lies in (not owned)
    // Highlight: drawn tinted half way towards this colour.
    uint8_t m_colorOverride;
    float m_overrideColor[3];
    // Force-translucent: every part is drawn as translucent, its alpha multiplied by the factor.
    uint8_t m_transparentOverride;
    float m_alphaFactor;
    std::vector<StretchRecord> m_stretches;
    std::vector<IObjectItem*> m_ownedItems;
    // Planar shadows: the lights (not counted) and the planes the object casts its shadow on.
    std::vector<Light_*> m_shadowLights;
    std::vector<D3DXPLANE> m_shadowPlanes;
    std::string m_name;
    uint8_t m_modelLightsOn;  // the render pass lights the model's light records
    Light_** m_modelLights;  // one counted light per model light record, made on first use
    std::vector<Object_*> m_instances;  // further placements drawn with this object's parts
    std::vector<PartOverride> m_lightBufferOverrides;
    std::vector<PartOverride> m_drawOverrides;
    float m_worldBox[6];
    float m_worldCentre[3];
    float m_worldRadius;
    uint8_t m_boundsValid;
    float m_animationTime;
    uint8_t m_clipOverride;
    D3DXMATRIX* m_pathMatrices;
    int32_t m_pathCount;
    PolygonSetRecord* m_pathRecords;
    uint8_t m_pathFlag;
    Light_* m_light;  // attached, counted
    int32_t m_animationVariant;
    Texture_* m_impostor;  // counted
    int32_t m_impostorMode;
    float m_growthTime;

private:
    // Inverse and determinant of the world matrix; identity above 1e7; bounds invalid.
    void WorldChanged();
};
