/*
 * Builds a renderable model from a parsed 3DS scene. MakeInstances decides which meshes appear
 * where; each instance then adds its transformed vertices, its indices and one part per material
 * group to shared arrays, which go to the Model_ constructor with the lights and the animation.
 * The scene is changed on the way: mirrored meshes are turned back, and the nodes that place a
 * mesh receive the matrices their animation needs, so the instances must be made before the
 * animation.
 */
#include "engine/import/Animation3DS.h"
#include "engine/import/Animation_.h"
#include "engine/import/Importer3DS.h"
#include "engine/import/MaterialDesc3DS.h"

#include "engine/core/MaterialFunctions.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char kDummyName[] = "$$$DUMMY";
// More vertices or faces than any model this viewer can hold: refused instead of exhausting memory
// on a file whose nodes place one large mesh many times over.
constexpr uint64_t kMaxElements = 0x1000000;

struct Instance {
    Mesh3DS* mesh;
    D3DXMATRIX matrix;  // mesh vertices to model space
    int32_t node;       // index in the node list, or -1
};

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// The mesh stores three columns; the fourth stays 0, 0, 0, 1 from the identity, as an affine
// matrix needs.
D3DXMATRIX MeshMatrix(const Mesh3DS& mesh)
{
    D3DXMATRIX m = Identity();
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col)
            m.m[row][col] = mesh.matrix[row][col];
    }
    return m;
}

D3DXMATRIX Inverse(const D3DXMATRIX& m)
{
    D3DXMATRIX inverse;
    // A matrix that cannot be inverted, such as one with a zero scale, gives the identity, so
    // callers always have a usable matrix.
    if (!D3DXMatrixInverse(&inverse, nullptr, &m))
        return Identity();
    return inverse;
}

// Scale, turn and move of a node's rest values.
D3DXMATRIX RestTransform(const Node3DS& node)
{
    D3DXMATRIX scaling, rotation, translation;
    D3DXMatrixScaling(&scaling, node.restScale[0], node.restScale[1], node.restScale[2]);
    // The rest rotation holds the angle first and the axis after it. The angle is negated because
    // it counts in the opposite sense to D3DXMatrixRotationAxis.
    const D3DXVECTOR3 axis(node.restRotation[1], node.restRotation[2], node.restRotation[3]);
    D3DXMatrixRotationAxis(&rotation, &axis, -node.restRotation[0]);
    D3DXMatrixTranslation(&translation, node.restPosition[0], node.restPosition[1], node.restPosition[2]);
    return scaling * rotation * translation;
}

const Node3DS* FindNode(const std::vector<Node3DS>& nodes, int16_t id)
{
    for (const Node3DS& node : nodes) {
        if (node.nodeId == id)
            return &node;
    }
    return nullptr;
}

// The rest transforms of the node's ancestors, nearest first.
D3DXMATRIX ParentChain(const std::vector<Node3DS>& nodes, const Node3DS& node)
{
    D3DXMATRIX chain = Identity();
    const Node3DS* current = &node;
    // Parents named in a circle end after as many steps as there are nodes.
    for (size_t steps = 0; current->parentId != -1 && steps < nodes.size(); ++steps) {
        const Node3DS* parent = FindNode(nodes, current->parentId);
        // An id that no node has ends the chain, as if the last node found were a root.
        if (!parent)
            break;
        // Each further ancestor goes on the right, so a vertex passes through the nearest parent
        // first and the root last.
        chain = chain * RestTransform(*parent);
        current = parent;
    }
    return chain;
}

// A mirrored mesh matrix turns the mesh inside out: its X axis is turned back and its faces flipped,
// so that they keep facing outward.
void UnmirrorMesh(Mesh3DS& mesh)
{
    const D3DXMATRIX m = MeshMatrix(mesh);
    if (D3DXMatrixDeterminant(&m) >= 0.0f)
        return;
    // Negating one row changes the sign of the determinant, so a second call finds the mesh no
    // longer mirrored and leaves it alone.
    for (float& v : mesh.matrix[0])
        v = -v;
    // Swapping two corners reverses the winding: a face 0, 1, 2 becomes 0, 2, 1.
    for (Face3DS& face : mesh.faces)
        std::swap(face.b, face.c);
}

std::vector<Instance> MakeInstances(Scene3DS& scene, bool meshOnly, const D3DXMATRIX& unitScale)
{
    std::vector<Instance> instances;
    // Without nodes to place them, meshes appear once each, with their vertices only scaled to
    // model units.
    if (meshOnly || scene.nodes.empty()) {
        for (Mesh3DS& mesh : scene.meshes)
            instances.push_back({&mesh, unitScale, -1});
        return instances;
    }
    // This comes before any placement, because the inverses below must be taken from the corrected
    // mesh matrices.
    for (Mesh3DS& mesh : scene.meshes)
        UnmirrorMesh(mesh);
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        Node3DS& node = scene.nodes[i];
        if (node.kind != NodeKind3DS::Object || node.name.find(kDummyName) != std::string::npos)
            continue;
        Mesh3DS* mesh = nullptr;
        // The first mesh with the node's name is taken. Several nodes may name the same mesh, and
        // each then gets an instance with its own copy of the vertices.
        for (Mesh3DS& candidate : scene.meshes) {
            if (candidate.name == node.name) {
                mesh = &candidate;
                break;
            }
        }
        if (!mesh)
            continue;
        // Read from left to right: the vertices go back to the mesh's own space, the pivot moves
        // to the origin, then the node's rest transform, its ancestors and the unit scale follow.
        const D3DXMATRIX meshInverse = Inverse(MeshMatrix(*mesh));
        D3DXMATRIX pivot;
        D3DXMatrixTranslation(&pivot, -node.pivot[0], -node.pivot[1], -node.pivot[2]);
        const D3DXMATRIX matrix = meshInverse * pivot * RestTransform(node) * ParentChain(scene.nodes, node) * unitScale;
        instances.push_back({mesh, matrix, static_cast<int32_t>(i)});
        // The animation takes the placed vertices back to the mesh's own space, moves them there
        // and brings them into model units.
        node.placesMesh = true;
        // When the animated transform equals the pivot shift, rest transform and ancestors used
        // above, preMatrix, that transform and postMatrix multiply to the identity for an
        // invertible placement, so the model stands as it was built.
        node.preMatrix = Inverse(matrix) * meshInverse;
        node.postMatrix = unitScale;
    }
    return instances;
}

}  // namespace

HRESULT Build3DSModel(Scene3DS* scene, bool meshOnly, LoadRecord* record, Model_** model)
{
    if (!scene || !model)
        return E_INVALIDARG;
    *model = nullptr;
    // The same factor scales vertices, light positions and, through postMatrix, the animated
    // result, so that they stay in proportion.
    const float unit = scene->masterScale * kInchesToMetres;
    D3DXMATRIX unitScale;
    D3DXMatrixScaling(&unitScale, unit, unit, unit);
    const std::vector<Instance> instances = MakeInstances(*scene, meshOnly, unitScale);

    // The totals are taken in 64 bits before anything large is allocated, and count a mesh once
    // per instance: two nodes placing a mesh of 40000 vertices make 80000.
    uint64_t vertexCount = 0, faceCount = 0, partCount = 0;
    for (const Instance& instance : instances) {
        const Mesh3DS& mesh = *instance.mesh;
        vertexCount += mesh.vertices.size() / 3;
        // A mesh without groups becomes one part with all its faces. Otherwise only grouped faces
        // count, and a face listed in two groups counts twice, just as addPart emits them below.
        if (mesh.groups.empty()) {
            faceCount += mesh.faces.size();
            partCount += 1;
        } else {
            for (const MaterialGroup3DS& group : mesh.groups)
                faceCount += group.faces.size();
            partCount += mesh.groups.size();
        }
    }
    if (instances.empty() || vertexCount == 0 || faceCount == 0 || partCount == 0)
        return E_FAIL;
    if (vertexCount > kMaxElements || faceCount > kMaxElements || partCount > kMaxElements)
        return E_OUTOFMEMORY;

    // The materials' references go on every way out.
    std::vector<Material_*> materials(scene->materials.size(), nullptr);
    struct MaterialReferences {
        std::vector<Material_*>& list;
        ~MaterialReferences()
        {
            for (Material_*& material : list)
                if (material)
                    ReleaseMaterial(&material);
        }
    } materialReferences{materials};
    // The list stays parallel to scene->materials, so an index found by name there also finds the
    // created material. Failures other than lack of memory do not stop the build.
    for (size_t i = 0; i < materials.size(); ++i) {
        MaterialDescStruct_TYP desc;
        Make3DSMaterialDesc(scene->materials[i], desc);
        const HRESULT made = CreateMaterialFromDesc(&desc, &materials[i]);
        // Freed before the result is looked at, so that the early return does not leak the
        // strings.
        FreeDescStrings(desc);
        // A material without the textures it names is not the file's.
        if (made == E_OUTOFMEMORY)
            return E_OUTOFMEMORY;
    }

    std::vector<float> vertices;
    // Each vertex takes five floats: three for the position and two for the texture coordinates.
    vertices.reserve(vertexCount * 5);
    std::vector<uint32_t> indices;
    indices.reserve(faceCount * 3);
    std::vector<ModelPart> parts;
    parts.reserve(partCount);
    // The animation finds a part's node by the part's first source id, the instance's number.
    std::vector<int32_t> nodeOfInstance;
    nodeOfInstance.reserve(instances.size());
    for (size_t n = 0; n < instances.size(); ++n) {
        const Instance& instance = instances[n];
        const Mesh3DS& mesh = *instance.mesh;
        // Mesh faces count from 0 within their mesh. If earlier instances left 40 floats,
        // firstVertex is 8 and a face 0, 1, 2 is stored as 8, 9, 10. It must be read before this
        // instance's vertices are appended.
        const uint32_t firstVertex = static_cast<uint32_t>(vertices.size() / 5);
        auto addPart = [&](const MaterialGroup3DS* group) {
            ModelPart part{};
            part.firstFace = static_cast<int32_t>(indices.size() / 3);
            part.sourceId[0] = static_cast<int32_t>(n);
            part.sourceId[1] = -1;
            part.sourceId[2] = -1;
            auto addFace = [&](const Face3DS& face) {
                indices.insert(indices.end(), {firstVertex + face.a, firstVertex + face.b, firstVertex + face.c});
            };
            if (group) {
                // The first material with the group's name wins; with no match, sourceId[2] stays
                // -1.
                for (size_t m = 0; m < scene->materials.size(); ++m) {
                    if (scene->materials[m].name == group->name) {
                        part.material = materials[m];
                        part.sourceId[2] = static_cast<int32_t>(m);
                        break;
                    }
                }
                for (uint16_t f : group->faces)
                    addFace(mesh.faces[f]);
            } else {
                for (const Face3DS& face : mesh.faces)
                    addFace(face);
            }
            part.faceCount = static_cast<int32_t>(indices.size() / 3) - part.firstFace;
            parts.push_back(part);
        };
        if (mesh.groups.empty()) {
            addPart(nullptr);
        } else {
            for (const MaterialGroup3DS& group : mesh.groups)
                addPart(&group);
        }
        // One entry per instance, not per part: all parts of an instance share n as their first
        // source id, which is the index into this list.
        nodeOfInstance.push_back(instance.node);

        const size_t meshVertices = mesh.vertices.size() / 3;
        // Texture coordinates are used only when there is exactly one pair per vertex; otherwise
        // every vertex of the mesh gets 0, 0.
        const bool textured = mesh.texCoords.size() == meshVertices * 2;
        for (size_t v = 0; v < meshVertices; ++v) {
            const D3DXVECTOR3 p(mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]);
            D3DXVECTOR3 placed;
            D3DXVec3TransformCoord(&placed, &p, &instance.matrix);
            vertices.insert(vertices.end(), {placed.x, placed.y, placed.z, textured ? mesh.texCoords[2 * v] : 0.0f,
                                             textured ? mesh.texCoords[2 * v + 1] : 0.0f});
        }
    }

    // Spotlights that are on become the model's lights.
    std::vector<ModelLightInput> lights;
    for (const Light3DS& light : scene->lights) {
        if (light.off || !light.spot)
            continue;
        ModelLightInput input{};
        for (int k = 0; k < 3; ++k) {
            input.color[k] = light.color[k] * light.multiplier;
            input.position[k] = light.position[k] * unit;
        }
        lights.push_back(input);
    }

    Animation_* animation = nullptr;
    // In mesh-only mode the animation is still created if there are nodes, but every entry of
    // nodeOfInstance is then -1.
    if (!scene->nodes.empty()) {
        const HRESULT animated =
            CreateAnimationFrom3DSKeyframes(scene->nodes.data(), static_cast<uint32_t>(scene->nodes.size()),
                                            nodeOfInstance.data(), static_cast<uint32_t>(nodeOfInstance.size()),
                                            &animation);
        // A model that would stand still where the file moves it is not the file's.
        if (animated == E_OUTOFMEMORY)
            return E_OUTOFMEMORY;
        // Any other failure gives a model without animation instead of no model.
        if (FAILED(animated))
            animation = nullptr;
    }

    HRESULT status = E_FAIL;
    try {
        *model = new Model_(true, vertices.data(), nullptr, static_cast<uint32_t>(vertices.size() / 5),
                            indices.data(), static_cast<uint32_t>(indices.size() / 3), parts.data(),
                            static_cast<uint32_t>(parts.size()), animation, record, &status, true, 0,
                            static_cast<uint32_t>(lights.size()), lights.data(), true);
    } catch (const std::bad_alloc&) {
        // The exception goes on to the caller, so the local animation reference is dropped first;
        // the materials' references go with materialReferences.
        ReleaseAnimation(&animation);
        throw;
    }
    // Gives up this function's own reference after construction; a null animation passes through
    // without effect.
    ReleaseAnimation(&animation);
    return status;
}
