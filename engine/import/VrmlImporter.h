// The VRML 97 importer: reads a file into a scene graph and turns it into one engine model. Every
// Shape whose geometry is an IndexedFaceSet becomes a part (vertices in world space, turned from
// the file's Y-up axes to the engine's Z-up axes, with a material made from its Appearance), and
// every DirectionalLight, PointLight and SpotLight becomes a light record. Everything else in the
// file is ignored.
#pragma once

#include "engine/render/MaterialDesc.h"
#include "engine/render/Model_.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace CyberX3D {
class Node;
struct ParserResult;
class SceneGraph;
class ShapeNode;
struct CornerTriple;
}  // namespace CyberX3D

class Material_;
struct LoadRecord;

// The vertex the raw-array constructor takes: position and texture coordinate.
struct VrmlConstructionVertex {
    float position[3];
    float texCoord[2];
};

// A strict order of descriptors by colour, ambient, specular and emissive (red, green, blue,
// alpha each) and then power. Descriptors that tie are told apart only by MaterialDescCompare.
bool CompareMaterialKey(const MaterialDescStruct_TYP& a, const MaterialDescStruct_TYP& b);

// A descriptor held by value: its strings are its own.
class OwnedMaterialDesc {
public:
    explicit OwnedMaterialDesc(const MaterialDescStruct_TYP& desc);
    OwnedMaterialDesc(const OwnedMaterialDesc& other);
    OwnedMaterialDesc& operator=(const OwnedMaterialDesc&) = delete;
    ~OwnedMaterialDesc();
    const MaterialDescStruct_TYP& Get() const { return m_desc; }

private:
    MaterialDescStruct_TYP m_desc;
};

struct MaterialKeyLess {
    bool operator()(const OwnedMaterialDesc& a, const OwnedMaterialDesc& b) const
    {
        return CompareMaterialKey(a.Get(), b.Get());
    }
};

class VrmlImporter {
public:
    VrmlImporter();
    ~VrmlImporter();
    VrmlImporter(const VrmlImporter&) = delete;
    VrmlImporter& operator=(const VrmlImporter&) = delete;

    // Converts the scene graph into a new model (in *model; null only when it cannot be
    // allocated) and empties the importer. The model constructor's status.
    HRESULT Build(LoadRecord* record, Model_** model);
    // Releases every material reference and empties the lists; the scene graph goes to a thread of
    // the lowest priority that deletes it (and hands the memory of a large text's graph back to the
    // system).
    void Release();

    CyberX3D::SceneGraph* m_sceneGraph;
    uint32_t m_textSize = 0;  // the bytes the scene graph is parsed from
    std::vector<VrmlConstructionVertex> m_vertices;
    std::vector<D3DXVECTOR3> m_normals;  // one per vertex
    // Per vertex, the vertex whose sum of face normals gives its normal where the file gives none:
    // itself, or the first vertex of its smooth group.
    std::vector<uint32_t> m_normalSums;
    std::vector<uint32_t> m_indices;     // three per triangle
    std::vector<ModelPart> m_parts;      // each holds one reference to its material
    std::vector<ModelLightInput> m_lightInputRecords;
    std::multimap<OwnedMaterialDesc, Material_*, MaterialKeyLess> m_materialCache;  // one reference each
    std::map<std::pair<const CyberX3D::Node*, uint8_t>, Material_*> m_appearanceMaterials;  // not counted
    // The faces the last Build handed to the model constructor: none when the file holds nothing
    // that is drawn (only primitives, text, point sets, inlines or lights).
    uint32_t m_builtFaceCount = 0;

private:
    // The shape being converted: its world matrix, its lists and the vertices made for its corners.
    struct ShapeGeometry;

    void ConvertNode(CyberX3D::Node* node);
    void ConvertLight(CyberX3D::Node* node);
    void ConvertShape(CyberX3D::ShapeNode* shape);
    uint32_t GetVertex(const CyberX3D::CornerTriple& corner, ShapeGeometry& shape);
    // Gives each vertex that has no normal of the file the one the model would compute: the
    // area-weighted mean of the normals of the faces around it, or of the faces of its smooth group.
    void ComputeMissingNormals();
    // The material of an appearance with the shape's "solid" value, with one reference added.
    Material_* GetAppearanceMaterial(CyberX3D::Node* appearance, uint8_t solid);
    Material_* GetCachedMaterial(const MaterialDescStruct_TYP& desc);
};

// The descriptor a VRML appearance describes: its Material (or the default material), texture,
// texture repetition and texture transform; twoSided when solid is 0. Null gives the default
// material without texture.
MaterialDescStruct_TYP DescribeVrmlAppearance(const CyberX3D::Node* appearance, uint8_t solid);

// The file-head test: at least 5 bytes beginning with "#VRML".
bool IsVrmlData(const void* data, uint32_t size);
// Loads the scene graph from the bytes. True with the new importer in *importer; false with a null
// importer when the bytes do not load, or without touching *importer when they are not VRML. When
// the bytes do not load, *failure (may be null) receives what the parser reported.
bool CreateVrmlImporter(const void* data, uint32_t size, VrmlImporter** importer,
                        CyberX3D::ParserResult* failure = nullptr);
// E_FAIL (nothing written) for a null importer or model pointer; otherwise VrmlImporter::Build.
HRESULT VrmlImporterBuildModel(VrmlImporter* importer, LoadRecord* record, Model_** model);
// Releases and frees the importer; the pointer becomes null.
void DestroyVrmlImporter(VrmlImporter** importer);
// The first URL of every image and movie texture of the importer's scene, in document order.
std::vector<std::string> VrmlTexturePictureNames(const VrmlImporter& importer);

// Blocks until every thread handed a scene graph to delete has ended (the program waits here at
// exit, so that it never ends under such a thread).
void WaitForVrmlSceneDeletions();
