// Loaded geometry: meshes cut into parts, each with its material, category code and light-buffer
// hints, plus optional animation, light records and tagged data blocks. Objects are placed
// instances of a model.
#pragma once

#include "engine/core/LoadedPart_.h"
#include "engine/core/tolmVector.h"
#include "engine/render/DeviceSpecificDataHandler_.h"
#include "engine/render/Object_.h"
#include "win32/kernel/Types.h"

#include "d3dx8/D3DX8Math.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace d3dx8 {
struct XFileFailure;
}
class Animation_;
class AnimationNode;
class BackBufferPart_;
class Light_;
class Material_;
class ProgressiveMesh;
class TLXMesh_;
class View_;
struct ID3DXBuffer;
struct ID3DXMesh;
struct D3DXMATERIAL;
struct PassState;
struct RenderParamsStruct_TYP;

// One part of a model (172 bytes in the 32-bit layout importers exchange).
struct ModelPart {
    int32_t meshIndex;  // which of the model's meshes holds the part
    int32_t firstFace;
    int32_t faceCount;  // 0: the part is not drawn
    Material_* material;  // counted
    int32_t reserved;
    float preferredDirection[3];  // light-buffer projection; zero = none
    AnimationNode* animationTrack;  // set by the model's animation
    void* silhouetteEdges;
    int32_t silhouetteEdgeCount;
    void* outlineEntries;
    void* outlineEdgeCounts;
    int32_t outlineCount;
    float ownBox[6];
    float currentBox[6];
    int32_t category;
    int32_t sourceId[3];  // the importer's part, a second id and its material number; -1 when absent
    float secondAxis[3];
    float plane[4];  // of a one-sided planar part
    float alternativeDirection[3];
    uint8_t settingValue[4];
    uint8_t oneSided;
    uint8_t lightBufferFlag;
    uint8_t emitter;
    int32_t stencilReference;
};

// A light a model carries (28 bytes).
struct ModelLightRecord {
    float position[3];
    float color[3];
    float alpha;
};

// A light as importers hand it in (32 bytes).
struct ModelLightInput {
    float color[3];
    float position[3];
    uint32_t unused[2];
};

// The per-part values project files store (64 bytes).
struct PartSettings {
    float preferredDirection[3];
    int32_t category;
    float secondAxis[3];
    float plane[4];
    float alternativeDirection[3];
    uint8_t settingValue[4];
    uint8_t oneSided;
    uint8_t lightBufferFlag;
    uint8_t emitter;
    uint8_t reserved;
};
static_assert(sizeof(PartSettings) == 64, "64-byte record");

// A data block a model carries; the model owns the bytes.
struct ModelTaggedBlock {
    uint32_t tag;
    void* data;
    uint32_t size;
};

// A 2D point and a face normal with its weight, for the light-buffer projection choice.
struct ProjectionPoint {
    float x, y;
};
struct WeightedNormal {
    float normal[3];
    float weight;
};

// The objects of a model that share one stretch list, with the per-part boxes and the box of the
// stretched vertices. Each mesh keeps the group's stretched vertex buffer at the group's index.
struct InstanceGroup {
    std::vector<Object_*> objects;
    std::vector<StretchRecord> stretches;
    std::vector<std::array<float, 6>> partBoxes;
    float box[6];
};

class Model_ : public LoadedPart_, public DeviceSpecificDataHandler_ {
public:
    static constexpr DWORD kFvf = 0x212;  // XYZ | NORMAL | TEX2
    static constexpr UINT kVertexSize = 40;
    // No mesh addresses more vertices or faces, so 16-bit indices never reach 0xFF00.
    static constexpr uint32_t kPieceLimit = 65280;
    // Crease angle of a split asked for with an angle out of range: 30 degrees.
    static constexpr float kDefaultCreaseAngle = 0.5235988f;

    // An empty model, to be filled with BuildFromArrays.
    explicit Model_(LoadRecord* record = nullptr);
    // From raw arrays (see BuildFromArrays); the meshes are fully optimised only when both
    // fullOptimize and meshBuildOption are set. *status: 0, or the negative result of a failed build.
    Model_(bool noSplit, const float* vertices, const float* normals, uint32_t vertexCount, const uint32_t* indices,
           uint32_t faceCount, const ModelPart* parts, uint32_t partCount, Animation_* animation, LoadRecord* record,
           HRESULT* status, bool fullOptimize, uint8_t turned, uint32_t lightCount, const ModelLightInput* lights,
           bool meshBuildOption);
    // From the bytes of a DirectX file: one part per material of the file. A file the reader
    // refuses says why in *failure (may be null).
    Model_(const void* xfile, uint32_t size, LoadRecord* record, HRESULT* status, d3dx8::XFileFailure* failure = nullptr);
    // From a model blob (the geometry container). Unless noSplit is set the model is split by the
    // crease angle the blob carries.
    Model_(bool noSplit, const void* blob, uint32_t size, Animation_* animation, LoadRecord* record, HRESULT* status);
    ~Model_() override;

    // Resets every field to the defaults of a new model (owns nothing afterwards).
    void Init();

    // Makes the object's instance group (or the model's own vertices) the current geometry.
    void PrepareInstance(Object_* object);
    // The instance group that holds the object's stretched geometry (or one with an equal stretch
    // list); null for an unstretched object or one whose group was never made.
    const InstanceGroup* FindGroup(const Object_* object) const;
    // Part k's box as the object's own geometry has it, whichever group is current: its group's box,
    // the part's own box when the object is not stretched, null when its group was never made or
    // the part is out of range.
    const float* PartBoxOf(const Object_* object, uint32_t part) const;
    // Draws the object through the device data of the part's device; eye in model space or null.
    HRESULT Draw(BackBufferPart_* part, Object_* object, const D3DXVECTOR3* eye, int32_t mode,
                 const RenderParamsStruct_TYP* params, Light_* light, const PassState* pass);
    // Takes a destroyed object out of its instance group; an emptied group is dropped.
    void RemoveObject(Object_* object);
    // Rebuilds the geometry so that vertices are shared only between faces whose normals differ by
    // less than the angle (radians), into *out when given (a new model), else in place.
    void SplitByCreaseAngle(float angle, Model_** out);

    // Box, centre and radius of the current (possibly stretched) vertices, and every part's current
    // box.
    void ComputeCurrentBounds();
    // Merges the material into part i's material (a clone of it, so that other users keep theirs);
    // E_FAIL for a part out of range.
    HRESULT ApplyPartMaterial(Material_* material, uint32_t part);
    // Part i's material with a reference added; null out of range.
    Material_* GetPartMaterial(uint32_t part) const;
    // The three 40-byte vertices of a face of the part's mesh, from the source vertices or (current
    // set) from the current ones; E_FAIL out of range.
    HRESULT GetPartTriangle(uint32_t part, uint32_t face, bool current, uint8_t vertices[120]) const;
    // Casts the ray of a projection-space point through the view against the current object's
    // parts; the hit flag tells whether something was hit.
    HRESULT RayTest(bool farthest, View_* view, bool partProjection, const float* clipPlane,
                    const D3DXVECTOR3& point, bool opaqueOnly, uint8_t* hit, float* distance, int32_t* part,
                    int32_t* partWord, D3DXVECTOR3* hitPoint, uint32_t* face, float* u, float* v);
    // Outline lists of every part for the current object seen from the view's eye: silhouette
    // edges (line modes) or outline segments (outline modes). The Free functions drop them again.
    void BuildSilhouetteEdges(View_* view, bool silhouettes);
    void BuildSilhouetteSegments(View_* view, bool silhouettes);
    void FreeSilhouetteEdges();
    void FreeSilhouetteSegments();

    // Fills a freshly constructed model from raw arrays: vertices are 5 floats (position, u, v),
    // normals 3 floats per vertex or null, indices 3 per face. Models beyond the 16-bit limits are
    // split into pieces of their own mesh. The result (0 or E_FAIL) goes to *result when given.
    void BuildFromArrays(bool noSplit, const float* vertices, const float* normals, uint32_t vertexCount,
                         const uint32_t* indices, uint32_t faceCount, const ModelPart* parts, uint32_t partCount,
                         Animation_* animation, HRESULT* result, uint8_t turned, const ModelLightInput* lights,
                         uint32_t lightCount, bool fullOptimize, uint32_t maxVertexSpan = 0,
                         uint32_t maxPartFaces = 0);

    // Clones the meshes of the model's first device data to another device.
    DeviceSpecificDataContainer_* CreateDeviceData(IDirect3DDevice8* device) override;

    // Stores a copy of an extra-data record under its id (ids 1, 496 and 497 are never stored).
    void SetExtraData(uint32_t id, const void* data, uint32_t size);
    // Appends one record per part, in part order.
    bool GetPartSettings(ItolmVector<PartSettings>* list) const;

    // Box of the meshes' vertices, its centre and radius, and every part's own box.
    void ComputeBounds();
    // Releases the previous animation, takes this one and gives every part its track.
    void SetAnimation(Animation_* animation);

    ModelPart* m_parts;
    uint32_t m_partCount;
    char* m_nameList;
    int32_t m_nameCount;
    std::vector<ModelTaggedBlock> m_taggedBlocks;
    uint32_t m_lightCount;
    ModelLightRecord* m_lights;
    uint8_t m_blobOption;
    ID3DXBuffer** m_adjacency;  // one per mesh
    UINT m_vertexSize;
    DWORD m_fvf;
    uint8_t m_turned;
    uint8_t m_blobOptions[4];
    float m_blobOptionValue;
    uint32_t m_meshCount;
    float m_lodFactor;
    float m_ownBox[6];
    float m_currentBox[6];
    uint8_t m_keptOption;
    uint32_t m_keptWords[6];
    float m_ownCentre[3];
    float m_currentCentre[3];
    float m_radius;
    float m_eye[3];
    uint8_t m_clipOverride;
    uint8_t m_notPickable;
    Object_* m_currentObject;
    std::vector<Object_*> m_objects;
    Animation_* m_animation;
    int32_t m_drawMode;
    void* m_drawContext;
    int32_t m_objectCount;
    Light_* m_drawLight;
    uint8_t m_keptOption2;
    uint8_t m_noSplit;
    uint8_t m_growthEnabled;
    float m_growthStartTime;
    float m_growthStartScale[3];
    float m_growthEndTime;
    float m_growthEndScale[3];
    std::vector<InstanceGroup> m_groups;
    std::vector<std::pair<Model_*, float>> m_levelsOfDetail;
    std::vector<std::pair<Model_*, uint32_t>> m_variants;
    std::vector<Object_*> m_batchLeaders;

private:
    // Releases everything the model owns and resets the fields.
    void Clear();
    // The geometry of a DirectX file or a model blob, wrapped and cut into parts.
    void BuildFromXFile(const void* data, uint32_t size, HRESULT* status, d3dx8::XFileFailure* failure);
    // Fills the model from a DirectX file's mesh with 32-bit indices, cut into pieces of 16-bit
    // meshes as BuildFromArrays does; takes over the mesh and the adjacency buffer.
    void BuildFromWideXMesh(ID3DXMesh* mesh, ID3DXBuffer* adjacency, const D3DXMATERIAL* records,
                            uint32_t materialCount, HRESULT* status);
    void BuildFromBlob(bool noSplit, const void* blob, uint32_t size, Animation_* animation, HRESULT* status);
    // Takes over the meshes (null entries allowed) and their adjacency buffers (null: generated),
    // brings them to the model's vertex format, wraps them and makes one part per attribute id
    // below partCount. A failed format conversion empties the model: false with the result.
    bool AdoptMeshes(ID3DXMesh** meshes, ID3DXBuffer** adjacency, uint32_t meshCount, uint32_t partCount,
                     bool computeNormals, HRESULT* status);
    // Makes the group's stretched buffers current (or the own buffers for -1) on every device.
    void ActivateGroup(int32_t group);
    // A new group for the object with its stretched vertex buffers.
    int32_t CreateGroup(Object_* object);
};

// Area of the axis-aligned box around the points turned by the angle.
float RotatedBoundingBoxArea(const std::vector<ProjectionPoint>& points, float angle);
// Rates a projection direction: the normal turned by the matrix becomes the candidate d; faces
// facing d add weight x (face normal . direction). A positive sum above bestScore makes d the best.
void ScoreProjectionDirection(const float matrix[16], const float normal[3], const std::vector<WeightedNormal>& faces,
                              const float direction[3], float best[3], float* bestScore);

extern "C" HRESULT ModelGetPartSettings(Model_* model, ItolmVector<PartSettings>* list);
