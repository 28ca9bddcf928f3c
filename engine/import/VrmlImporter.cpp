#include "engine/import/VrmlImporter.h"

#include "d3dx8/VertexNormals.h"
#include "engine/core/MemoryHandBack.h"
#include "engine/render/Material_.h"
#include "libs/scenegraph/AppearanceNodes.h"
#include "libs/scenegraph/CommonNodes.h"
#include "libs/scenegraph/GeometryNodes.h"
#include "libs/scenegraph/GroupingNodes.h"
#include "libs/scenegraph/LightNodes.h"
#include "libs/scenegraph/SceneGraph.h"
#include "libs/scenegraph/SceneLoadFromBuffer.h"
#include "win32/kernel/CNumberText.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using namespace CyberX3D;

namespace {

// The deletion threads not yet seen to end. Their handles are kept so that the process can wait
// for the threads themselves (a handle is signalled once its thread has really ended), not merely
// for the deletions: the end of a thread still runs code that the exit must not tear down under it.
std::mutex g_deletionMutex;
std::vector<HANDLE> g_deletionThreads;

DWORD DeleteSceneGraphThread(LPVOID parameter)
{
    delete static_cast<SceneGraph*>(parameter);
    return 0;
}

// The same for the scene graph of a large text (kLoadWorthHandingBack or more), which leaves
// enough memory free in the heaps of the threads that parsed it (a few times the text, hundreds of
// megabytes for a large file) to hand it back to the system once it is deleted, rather than the
// allocator keeping it for the process until it ends. The hand-back's thread starts from this
// one, which runs at normal priority for it (MemoryHandBack.h).
DWORD DeleteLargeSceneGraphThread(LPVOID parameter)
{
    DeleteSceneGraphThread(parameter);
    HandFreedMemoryBack();
    return 0;
}

#ifndef VRML_DELETE_ON_CALLER_THREAD
// Starts the scene graph's deletion on a thread of its own, kept (the handles of those that have
// ended meanwhile closed). False, with the scene graph still the caller's, where no thread or no
// room to keep it could be had: nothing is started that could not be waited for.
bool StartDeletionThread(LPTHREAD_START_ROUTINE deletion, SceneGraph* sceneGraph)
{
    std::lock_guard<std::mutex> lock(g_deletionMutex);
    std::erase_if(g_deletionThreads, [](HANDLE h) {
        if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(h);
        return true;
    });
    try {
        g_deletionThreads.reserve(g_deletionThreads.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    HANDLE thread = CreateThread(nullptr, 0, deletion, sceneGraph, CREATE_SUSPENDED, nullptr);
    if (!thread)
        return false;
    // A small graph's deletion gives way to everything else. A large one's starts the memory's
    // hand-back, whose thread takes over its priority: both keep the caller's.
    if (deletion != DeleteLargeSceneGraphThread)
        SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    g_deletionThreads.push_back(thread);
    // The process does not end under a deletion thread: the node arenas and the kernel layer must
    // outlive it. Registered after the first thread exists, so that the wait runs before whatever
    // that thread needed was torn down.
    static const bool waitsAtExit = std::atexit(WaitForVrmlSceneDeletions) == 0;
    (void)waitsAtExit;
    ResumeThread(thread);
    return true;
}
#endif

// The engine's axes: a file vector (x, y, z) becomes (x, -z, y).
void ToEngineAxes(const float in[3], float out[3])
{
    out[0] = in[0];
    out[1] = -in[2];
    out[2] = in[1];
}

// Row vector times matrix; w = 1 applies the translation, w = 0 does not.
void TransformRow(const float m[4][4], const Vec3f& v, float w, float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * m[0][c] + v.y * m[1][c] + v.z * m[2][c] + w * m[3][c];
}

// The matrix that turns a shape's normals: the cofactors of the 3x3 part (its inverse transpose
// up to length), negated where the part mirrors, so that a normal stays on the side of the surface
// it was given on. A normal taken as a direction would lean with an uneven scale or a shear.
void NormalMatrix(const float m[4][4], float out[4][4], bool& mirrors)
{
    const D3DXVECTOR3 rows[3] = {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
    D3DXVECTOR3 cofactors[3];
    for (int r = 0; r < 3; ++r)
        D3DXVec3Cross(&cofactors[r], &rows[(r + 1) % 3], &rows[(r + 2) % 3]);
    mirrors = D3DXVec3Dot(&rows[0], &cofactors[0]) < 0.0f;
    const float sign = mirrors ? -1.0f : 1.0f;
    std::memset(out, 0, sizeof(float) * 16);
    for (int r = 0; r < 3; ++r) {
        out[r][0] = sign * cofactors[r].x;
        out[r][1] = sign * cofactors[r].y;
        out[r][2] = sign * cofactors[r].z;
    }
    out[3][3] = 1.0f;
}

// A normal of the file turned by the shape's normal matrix to world space and engine axes,
// normalised unless it is zero.
D3DXVECTOR3 TransformVrmlNormal(const float normalMatrix[4][4], const Vec3f& normal)
{
    float world[3];
    TransformRow(normalMatrix, normal, 0.0f, world);
    float turned[3];
    ToEngineAxes(world, turned);
    D3DXVECTOR3 out(turned[0], turned[1], turned[2]);
    if (out.x != 0.0f || out.y != 0.0f || out.z != 0.0f)
        D3DXVec3Normalize(&out, &out);
    return out;
}

// Faces whose normals differ by this little (radians) lie in one plane for the eye: they always
// meet smooth, so that a flat polygon cut into triangles keeps its shared corners at any crease
// angle and the rounding of its normals splits nothing.
constexpr float kFlatAngle = 1e-3f;
// Faces sharing one edge that are compared with each other: an edge that more faces share (no
// surface has such edges) is compared with the nearest of them only, so that the work stays
// linear in the faces.
constexpr size_t kPairedFacesPerEdge = 8;
// No vertex made yet.
constexpr uint32_t kNoVertex = UINT32_MAX;

uint32_t FindGroup(std::vector<uint32_t>& parent, uint32_t corner)
{
    while (parent[corner] != corner) {
        parent[corner] = parent[parent[corner]];
        corner = parent[corner];
    }
    return corner;
}

// The smooth group of every corner (triangle t's corner k at t * 3 + k) of a shape whose normals are
// to be computed: the corners of one point share a group where their faces meet across an edge at
// an angle below the crease angle, and through such faces around the point, in whatever order the
// faces come. A group is named by one of its corners. Degenerate faces join no other.
std::vector<uint32_t> SmoothGroups(const std::vector<Vec3f>& positions, const std::vector<TriangleCorners>& triangles,
                                   float creaseAngle)
{
    const size_t faces = triangles.size();
    const size_t points = positions.size();
    std::vector<D3DXVECTOR3> normals(faces, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    auto at = [&](const CornerTriple& corner) {
        const Vec3f& p = positions[size_t(corner.coord)];
        return D3DXVECTOR3(p.x, p.y, p.z);
    };
    auto inside = [&](const CornerTriple& corner) { return corner.coord >= 0 && size_t(corner.coord) < points; };
    // The faces' edges, listed under their lower point (a counting sort: the lists of all points
    // one after the other, point p's from edgesFrom[p] on), each naming its other point and its
    // face, the faces of one edge in their order. A face without a normal has no edges.
    std::vector<uint32_t> edgesFrom(points + 1, 0);
    for (size_t f = 0; f < faces; ++f) {
        const CornerTriple* c = triangles[f].corners;
        if (!inside(c[0]) || !inside(c[1]) || !inside(c[2]))
            continue;
        const D3DXVECTOR3 p0 = at(c[0]), e1 = at(c[1]) - p0, e2 = at(c[2]) - p0;
        D3DXVECTOR3 normal;
        D3DXVec3Cross(&normal, &e1, &e2);
        if (D3DXVec3LengthSq(&normal) == 0.0f)
            continue;
        D3DXVec3Normalize(&normals[f], &normal);
        for (int k = 0; k < 3; ++k)
            ++edgesFrom[size_t(std::min(c[k].coord, c[(k + 1) % 3].coord)) + 1];
    }
    for (size_t p = 0; p < points; ++p)
        edgesFrom[p + 1] += edgesFrom[p];
    struct Edge {
        uint32_t other;
        uint32_t face;
    };
    std::vector<Edge> edges(edgesFrom[points]);
    {
        std::vector<uint32_t> next(edgesFrom.begin(), edgesFrom.end() - 1);
        for (size_t f = 0; f < faces; ++f) {
            if (normals[f].x == 0.0f && normals[f].y == 0.0f && normals[f].z == 0.0f)
                continue;
            const CornerTriple* c = triangles[f].corners;
            for (int k = 0; k < 3; ++k) {
                const int32_t a = c[k].coord, b = c[(k + 1) % 3].coord;
                edges[next[size_t(std::min(a, b))]++] = {uint32_t(std::max(a, b)), uint32_t(f)};
            }
        }
    }

    // Beyond pi every angle between two faces is below the crease angle; below the flat angle
    // (also a negative or undefined one) only faces in one plane meet smooth.
    const float angle = creaseAngle > kFlatAngle ? creaseAngle : kFlatAngle;
    const float limit = angle >= 3.14159265f ? -2.0f : std::cos(angle);
    std::vector<uint32_t> parent(faces * 3);
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = uint32_t(i);
    auto cornerOf = [&](uint32_t face, uint32_t point) {
        const CornerTriple* c = triangles[face].corners;
        const uint32_t k = uint32_t(c[0].coord) == point ? 0 : uint32_t(c[1].coord) == point ? 1 : 2;
        return face * 3 + k;
    };
    const auto byOther = [](const Edge& a, const Edge& b) { return a.other < b.other; };
    for (size_t p = 0; p < points; ++p) {
        Edge* const first = edges.data() + edgesFrom[p];
        Edge* const last = edges.data() + edgesFrom[p + 1];
        // The edges of one point pair together, each pair's faces still in their order.
        if (last - first > 32) {
            std::stable_sort(first, last, byOther);
        } else {
            for (Edge* e = first + 1; e < last; ++e) {
                const Edge moving = *e;
                Edge* to = e;
                for (; to > first && to[-1].other > moving.other; --to)
                    *to = to[-1];
                *to = moving;
            }
        }
        for (Edge* begin = first; begin < last;) {
            Edge* end = begin + 1;
            while (end < last && end->other == begin->other)
                ++end;
            const uint32_t ends[2] = {uint32_t(p), begin->other};
            for (Edge* j = begin + 1; j < end; ++j) {
                for (Edge* i = j - std::min(size_t(j - begin), kPairedFacesPerEdge); i < j; ++i) {
                    const uint32_t f = i->face, g = j->face;
                    if (!(D3DXVec3Dot(&normals[f], &normals[g]) > limit))
                        continue;
                    for (uint32_t point : ends)
                        parent[FindGroup(parent, cornerOf(f, point))] = FindGroup(parent, cornerOf(g, point));
                }
            }
            begin = end;
        }
    }
    for (uint32_t i = 0; i < parent.size(); ++i)
        parent[i] = FindGroup(parent, i);
    return parent;
}

// Red, green and blue as given; alpha as given when it is 0 or more, otherwise 1 for a colour
// that is not black and 0 for black.
void SetVrmlColor(D3DCOLORVALUE& target, const Color3f& color, float alpha = -1.0f)
{
    target.r = color.r;
    target.g = color.g;
    target.b = color.b;
    if (alpha >= 0.0f)
        target.a = alpha;
    else
        target.a = color.r != 0.0f || color.g != 0.0f || color.b != 0.0f ? 1.0f : 0.0f;
}

void SetDefaultVrmlMaterial(MaterialDescStruct_TYP& desc)
{
    const float diffuse = 0.8f;
    const float ambient = diffuse * 0.2f;
    desc.color = {diffuse, diffuse, diffuse, 1.0f};
    desc.ambient = {ambient, ambient, ambient, 1.0f};
    desc.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    desc.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    desc.power = 20.0f;
}

void SetFromMaterialNode(MaterialDescStruct_TYP& desc, const MaterialNode& material)
{
    const Color3f& diffuse = material.getDiffuseColor();
    SetVrmlColor(desc.color, diffuse, 1.0f - material.getTransparency());
    const float intensity = material.getAmbientIntensity();
    SetVrmlColor(desc.ambient, Color3f{diffuse.r * intensity, diffuse.g * intensity, diffuse.b * intensity});
    SetVrmlColor(desc.specular, material.getSpecularColor());
    SetVrmlColor(desc.emissive, material.getEmissiveColor());
    desc.power = material.getShininess() * 100.0f;
}

using Matrix = float[4][4];

void Identity(Matrix m)
{
    std::memset(m, 0, sizeof(Matrix));
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0f;
}

void Multiply(const Matrix a, const Matrix b, Matrix out)
{
    Matrix product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[r][k] * b[k][c];
            product[r][c] = sum;
        }
    }
    std::memcpy(out, product, sizeof(Matrix));
}

void Translation(Matrix m, float x, float y)
{
    Identity(m);
    m[3][0] = x;
    m[3][1] = y;
}

// T(translation) . T(center) . Rz(rotation) . S(scale) . T(-center), row vectors.
void TextureTransformMatrix(const TextureTransformNode& transform, Matrix out)
{
    const Vec2f& t = transform.getTranslation();
    const Vec2f& c = transform.getCenter();
    const Vec2f& s = transform.getScale();
    const float r = transform.getRotation();
    Matrix step;
    Translation(out, t.x, t.y);
    Translation(step, c.x, c.y);
    Multiply(out, step, out);
    Identity(step);
    step[0][0] = std::cos(r);
    step[0][1] = std::sin(r);
    step[1][0] = -std::sin(r);
    step[1][1] = std::cos(r);
    Multiply(out, step, out);
    Identity(step);
    step[0][0] = s.x;
    step[1][1] = s.y;
    Multiply(out, step, out);
    Translation(step, -c.x, -c.y);
    Multiply(out, step, out);
}

bool IsIdentity(const Matrix m)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
        }
    }
    return true;
}

// -1, 0 or 1 as a < b, a == b, a > b over red, green, blue and alpha.
int CompareColor(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    const float left[4] = {a.r, a.g, a.b, a.a};
    const float right[4] = {b.r, b.g, b.b, b.a};
    for (int i = 0; i < 4; ++i) {
        if (left[i] < right[i])
            return -1;
        if (right[i] < left[i])
            return 1;
    }
    return 0;
}

// A copy of a descriptor's string; a string that cannot be copied would describe another
// material.
char* CopyDescStringOrThrow(const char* text)
{
    if (!text)
        return nullptr;
    char* copy = CopyDescString(text);
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

// A vertex whose corner carried no normal of the file (or a zero one) has (0, 0, 0).
bool IsGivenNormal(const D3DXVECTOR3& normal)
{
    return normal.x != 0.0f || normal.y != 0.0f || normal.z != 0.0f;
}

const Node* ReferencedNode(const Node* node)
{
    while (node && node->getReferenceNode())
        node = node->getReferenceNode();
    return node;
}

}  // namespace

bool CompareMaterialKey(const MaterialDescStruct_TYP& a, const MaterialDescStruct_TYP& b)
{
    for (int order : {CompareColor(a.color, b.color), CompareColor(a.ambient, b.ambient),
                      CompareColor(a.specular, b.specular), CompareColor(a.emissive, b.emissive)}) {
        if (order != 0)
            return order < 0;
    }
    return a.power < b.power;
}

OwnedMaterialDesc::OwnedMaterialDesc(const MaterialDescStruct_TYP& desc) : m_desc(desc)
{
    m_desc.auxName = m_desc.baseTextureName = m_desc.bumpTextureName = m_desc.reflectionTextureName = nullptr;
    m_desc.name = nullptr;
    try {
        m_desc.auxName = CopyDescStringOrThrow(desc.auxName);
        m_desc.baseTextureName = CopyDescStringOrThrow(desc.baseTextureName);
        m_desc.bumpTextureName = CopyDescStringOrThrow(desc.bumpTextureName);
        m_desc.reflectionTextureName = CopyDescStringOrThrow(desc.reflectionTextureName);
        m_desc.name = CopyDescStringOrThrow(desc.name);
    } catch (const std::bad_alloc&) {
        FreeDescStrings(m_desc);
        throw;
    }
}

OwnedMaterialDesc::OwnedMaterialDesc(const OwnedMaterialDesc& other) : OwnedMaterialDesc(other.m_desc) {}

OwnedMaterialDesc::~OwnedMaterialDesc()
{
    FreeDescStrings(m_desc);
}

MaterialDescStruct_TYP DescribeVrmlAppearance(const Node* node, uint8_t solid)
{
    MaterialDescStruct_TYP desc;
    std::memset(&desc, 0, sizeof desc);
    const Node* appearance = ReferencedNode(node);
    const auto* appearanceNode = dynamic_cast<const AppearanceNode*>(appearance);
    if (const MaterialNode* material = appearanceNode ? appearanceNode->getMaterialNode() : nullptr)
        SetFromMaterialNode(desc, *material);
    else
        SetDefaultVrmlMaterial(desc);

    const TextureNode* texture = nullptr;
    if (appearance) {
        if (const auto* image = dynamic_cast<const ImageTextureNode*>(appearance->findChildNode(NodeType::ImageTexture))) {
            texture = image;
            if (image->getNUrl() > 0)
                desc.baseTextureName = CopyDescStringOrThrow(image->getUrl()[0].c_str());
            desc.tint = 1;
        } else if (const auto* movie =
                       dynamic_cast<const MovieTextureNode*>(appearance->findChildNode(NodeType::MovieTexture))) {
            texture = movie;
            if (movie->getNUrl() > 0)
                desc.baseTextureName = CopyDescStringOrThrow(movie->getUrl()[0].c_str());
            desc.tint = 1;
        } else {
            // Its pixels are not used: the texture node only brings repetition and the transform.
            texture = dynamic_cast<const PixelTextureNode*>(appearance->findChildNode(NodeType::PixelTexture));
        }
    }
    if (texture) {
        desc.baseStage.matrix[0][0] = desc.baseStage.matrix[1][1] = 1.0f;
        desc.baseStage.matrix[2][2] = desc.baseStage.matrix[3][3] = 1.0f;
        desc.baseStage.addressU = 1;
        desc.baseStage.addressV = 1;
        const bool repeatS = texture->getRepeatS();
        const bool repeatT = texture->getRepeatT();
        if (!repeatS || !repeatT) {
            desc.baseStage.addressU = repeatS ? 1 : 3;
            desc.baseStage.addressV = repeatT ? 1 : 3;
            desc.hasBaseStage = 1;
        }
        if (const auto* transform =
                dynamic_cast<const TextureTransformNode*>(appearance->findChildNode(NodeType::TextureTransform))) {
            Matrix m;
            TextureTransformMatrix(*transform, m);
            std::memcpy(desc.baseStage.matrix, m, sizeof m);
            if (!IsIdentity(m))
                desc.hasBaseStage = 1;
        }
    }
    desc.twoSided = solid == 0 ? 1 : 0;
    return desc;
}

struct VrmlImporter::ShapeGeometry {
    float matrix[4][4];
    float normalMatrix[4][4];
    std::vector<Vec3f> positions;
    std::vector<Vec2f> texCoords;
    std::vector<Vec3f> normals;
    // The vertices made for the shape's corners, found by their point: the first made for each
    // point, and after each the next made for the same point, with its texture coordinate and
    // normal. Corners whose point is not in the list are found in the map.
    struct MadeVertex {
        int32_t texCoord;
        int32_t normal;
        uint32_t vertex;
        uint32_t next;
    };
    std::vector<uint32_t> firstOfPoint;
    std::vector<MadeVertex> made;
    std::map<CornerTriple, uint32_t> vertexOfOtherCorner;
    // Without normals of the file: a corner's normal index names its smooth group (one of the
    // group's corners), and the first vertex made for each group, listed under that corner, sums
    // the normals of all the group's faces.
    bool smoothGroups = false;
    std::vector<uint32_t> vertexOfGroup;
};

VrmlImporter::VrmlImporter() : m_sceneGraph(new (std::nothrow) SceneGraph) {}

VrmlImporter::~VrmlImporter()
{
    Release();
}

HRESULT VrmlImporter::Build(LoadRecord* record, Model_** model)
{
    for (Node* node = m_sceneGraph ? m_sceneGraph->getNodes() : nullptr; node; node = node->next())
        ConvertNode(node);

    // The file's normals where it gives them, and computed from the faces where it gives none: a
    // vertex left at (0, 0, 0) would be lit by the ambient light alone.
    ComputeMissingNormals();
    HRESULT status = E_FAIL;
    m_builtFaceCount = static_cast<uint32_t>(m_indices.size() / 3);
    *model = new (std::nothrow)
        Model_(false, m_vertices.empty() ? nullptr : &m_vertices[0].position[0],
               m_normals.empty() ? nullptr : &m_normals[0].x, static_cast<uint32_t>(m_vertices.size()),
               m_indices.empty() ? nullptr : m_indices.data(), static_cast<uint32_t>(m_indices.size() / 3),
               m_parts.empty() ? nullptr : m_parts.data(), static_cast<uint32_t>(m_parts.size()), nullptr, record,
               &status, true, 0, static_cast<uint32_t>(m_lightInputRecords.size()),
               m_lightInputRecords.empty() ? nullptr : m_lightInputRecords.data(), true);
    if (!*model)
        status = E_OUTOFMEMORY;
    Release();
    return status;
}

void VrmlImporter::ComputeMissingNormals()
{
    std::vector<D3DXVECTOR3> sums(m_vertices.size(), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    d3dx8::AddFaceNormals(reinterpret_cast<const uint8_t*>(m_vertices.data()), sizeof(VrmlConstructionVertex),
                          m_indices.data(), m_indices.size() / 3, m_normalSums.data(), sums.data());
    for (size_t v = 0; v < m_normals.size(); ++v) {
        if (!IsGivenNormal(m_normals[v]))
            D3DXVec3Normalize(&m_normals[v], &sums[m_normalSums[v]]);
    }
}

void VrmlImporter::Release()
{
    for (ModelPart& part : m_parts) {
        if (part.material)
            part.material->Release();
        part.material = nullptr;
    }
    m_parts.clear();
    for (auto& entry : m_materialCache) {
        if (entry.second)
            entry.second->Release();
        entry.second = nullptr;
    }
    m_materialCache.clear();
    m_appearanceMaterials.clear();
    m_vertices.clear();
    m_normals.clear();
    m_normalSums.clear();
    m_indices.clear();
    m_lightInputRecords.clear();

    if (m_sceneGraph) {
        SceneGraph* sceneGraph = m_sceneGraph;
        m_sceneGraph = nullptr;
        const LPTHREAD_START_ROUTINE deletion =
            m_textSize >= kLoadWorthHandingBack ? DeleteLargeSceneGraphThread : DeleteSceneGraphThread;
#ifdef VRML_DELETE_ON_CALLER_THREAD
        // Fuzz builds: a thread per input cost more than the import itself (its stack and the
        // sanitizers' records are mapped and unmapped every time).
        const bool started = false;
#else
        const bool started = StartDeletionThread(deletion, sceneGraph);
#endif
        if (!started)
            deletion(sceneGraph);
    }
}

void VrmlImporter::ConvertNode(Node* node)
{
    switch (node->getType()) {
    case NodeType::DirectionalLight:
    case NodeType::SpotLight:
    case NodeType::PointLight:
        ConvertLight(node);
        break;
    case NodeType::Shape:
        ConvertShape(static_cast<ShapeNode*>(node));
        break;
    default:
        break;
    }
    // A Collision node's proxy stands in for its children in collision tests only; it is never
    // drawn.
    const Field* proxy = node->getType() == NodeType::Collision ? static_cast<CollisionNode*>(node)->getProxyField()
                                                                 : nullptr;
    for (Node* child = node->getChildNodes(); child; child = child->next()) {
        if (!proxy || child->getParentField() != proxy)
            ConvertNode(child);
    }
}

void VrmlImporter::ConvertLight(Node* node)
{
    ModelLightInput record = {};
    const auto* light = static_cast<const LightNode*>(node);
    const Color3f& color = light->getColor();
    record.color[0] = color.r;
    record.color[1] = color.g;
    record.color[2] = color.b;
    // Lights stand where the node puts them: enclosing transforms are not applied.
    const Vec3f* location = nullptr;
    if (const auto* point = dynamic_cast<const PointLightNode*>(node))
        location = &point->getLocation();
    else if (const auto* spot = dynamic_cast<const SpotLightNode*>(node))
        location = &spot->getLocation();
    if (location) {
        const float file[3] = {location->x, location->y, location->z};
        ToEngineAxes(file, record.position);
    }
    m_lightInputRecords.push_back(record);
}

void VrmlImporter::ConvertShape(ShapeNode* shape)
{
    const Geometry3DNode* geometry = shape->getGeometry3DNode();
    if (!geometry)
        return;
    ShapeGeometry local;
    std::vector<TriangleCorners> triangles;
    unsigned char solid = 1;
    if (!geometry->GetTriangles(local.positions, local.texCoords, local.normals, triangles, solid) ||
        local.positions.empty())
        return;

    ModelPart part{};
    const int32_t number = static_cast<int32_t>(m_parts.size());
    part.meshIndex = 0;
    part.firstFace = static_cast<int32_t>(m_indices.size() / 3);
    part.faceCount = static_cast<int32_t>(triangles.size());
    part.sourceId[0] = number;
    part.sourceId[1] = -1;
    part.sourceId[2] = number;
    // The part holds its material's reference from the moment it is listed.
    m_parts.reserve(m_parts.size() + 1);
    part.material = GetAppearanceMaterial(shape->getAppearanceNode(), solid);
    m_parts.push_back(part);

    local.firstOfPoint.assign(local.positions.size(), kNoVertex);
    local.made.reserve(local.positions.size());
    shape->getLocalToWorldMatrix(local.matrix);
    bool mirrors = false;
    NormalMatrix(local.matrix, local.normalMatrix, mirrors);
    std::vector<uint32_t> groups;
    if (local.normals.empty()) {
        const auto* faceSet = dynamic_cast<const IndexedFaceSetNode*>(geometry);
        groups = SmoothGroups(local.positions, triangles, faceSet ? faceSet->getCreaseAngle() : 0.0f);
        local.smoothGroups = true;
        local.vertexOfGroup.assign(groups.size(), kNoVertex);
    }
    // A mirroring matrix turns the faces' winding over: their corners go the other way round, so
    // that what the file sees from outside stays the outside.
    static const int kForward[3] = {0, 1, 2}, kReversed[3] = {2, 1, 0};
    const int* order = mirrors ? kReversed : kForward;
    for (size_t t = 0; t < triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            CornerTriple corner = triangles[t].corners[order[k]];
            if (local.smoothGroups)
                corner.normal = static_cast<int32_t>(groups[t * 3 + size_t(order[k])]);
            m_indices.push_back(GetVertex(corner, local));
        }
    }
}

uint32_t VrmlImporter::GetVertex(const CornerTriple& corner, ShapeGeometry& shape)
{
    const uint32_t index = static_cast<uint32_t>(m_vertices.size());
    if (corner.coord >= 0 && size_t(corner.coord) < shape.firstOfPoint.size()) {
        uint32_t last = kNoVertex;
        for (uint32_t at = shape.firstOfPoint[size_t(corner.coord)]; at != kNoVertex; at = shape.made[at].next) {
            const ShapeGeometry::MadeVertex& other = shape.made[at];
            if (other.texCoord == corner.texCoord && other.normal == corner.normal)
                return other.vertex;
            last = at;
        }
        const uint32_t entry = static_cast<uint32_t>(shape.made.size());
        shape.made.push_back({corner.texCoord, corner.normal, index, kNoVertex});
        (last == kNoVertex ? shape.firstOfPoint[size_t(corner.coord)] : shape.made[last].next) = entry;
    } else {
        const auto found = shape.vertexOfOtherCorner.find(corner);
        if (found != shape.vertexOfOtherCorner.end())
            return found->second;
        shape.vertexOfOtherCorner.emplace(corner, index);
    }

    VrmlConstructionVertex vertex = {};
    if (corner.coord >= 0 && size_t(corner.coord) < shape.positions.size()) {
        float world[3];
        TransformRow(shape.matrix, shape.positions[size_t(corner.coord)], 1.0f, world);
        ToEngineAxes(world, vertex.position);
    }
    if (corner.texCoord >= 0 && size_t(corner.texCoord) < shape.texCoords.size()) {
        const Vec2f& uv = shape.texCoords[size_t(corner.texCoord)];
        vertex.texCoord[0] = uv.x;
        vertex.texCoord[1] = -uv.y;
    }
    D3DXVECTOR3 normal(0.0f, 0.0f, 0.0f);
    if (corner.normal >= 0 && size_t(corner.normal) < shape.normals.size())
        normal = TransformVrmlNormal(shape.normalMatrix, shape.normals[size_t(corner.normal)]);
    uint32_t sum = index;
    if (shape.smoothGroups) {
        uint32_t& first = shape.vertexOfGroup[size_t(corner.normal)];
        if (first == kNoVertex)
            first = index;
        sum = first;
    }
    m_vertices.push_back(vertex);
    m_normals.push_back(normal);
    m_normalSums.push_back(sum);
    return index;
}

Material_* VrmlImporter::GetAppearanceMaterial(Node* node, uint8_t solid)
{
    const Node* appearance = ReferencedNode(node);
    if (!appearance)
        return nullptr;
    const auto key = std::make_pair(appearance, solid);
    const auto known = m_appearanceMaterials.find(key);
    if (known != m_appearanceMaterials.end()) {
        if (known->second)
            known->second->AddRef();
        return known->second;
    }
    MaterialDescStruct_TYP desc = DescribeVrmlAppearance(appearance, solid);
    Material_* material = nullptr;
    try {
        material = GetCachedMaterial(desc);
        m_appearanceMaterials.emplace(key, material);
    } catch (const std::bad_alloc&) {
        FreeDescStrings(desc);
        if (material)
            material->Release();
        throw;
    }
    FreeDescStrings(desc);
    return material;
}

Material_* VrmlImporter::GetCachedMaterial(const MaterialDescStruct_TYP& desc)
{
    const OwnedMaterialDesc key(desc);
    const auto range = m_materialCache.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        BYTE equal = 0;
        if (SUCCEEDED(MaterialDescCompare(&it->first.Get(), &desc, &equal)) && equal) {
            if (it->second)
                it->second->AddRef();
            return it->second;
        }
    }
    Material_* material = nullptr;
    const HRESULT made = CreateMaterialFromDesc(&desc, &material);
    // A material without the textures it names is not the file's: memory that ran short fails
    // the import.
    if (made == E_OUTOFMEMORY)
        throw std::bad_alloc();
    if (FAILED(made))
        material = nullptr;
    // A descriptor that made no material is remembered too, so it is not tried again.
    try {
        m_materialCache.emplace(key, material);
    } catch (const std::bad_alloc&) {
        if (material)
            material->Release();
        throw;
    }
    if (material)
        material->AddRef();
    return material;
}

bool IsVrmlData(const void* data, uint32_t size)
{
    return GetBufferFormat(data, size) == kBufferFormatVRML;
}

bool CreateVrmlImporter(const void* data, uint32_t size, VrmlImporter** importer, CyberX3D::ParserResult* failure)
{
    if (!importer || !IsVrmlData(data, size))
        return false;
    korvelin::ScopedCLocale locale;
    try {
        *importer = new VrmlImporter;
    } catch (const std::bad_alloc&) {
        *importer = nullptr;
    }
    if (*importer)
        (*importer)->m_textSize = size;
    if (!*importer || !(*importer)->m_sceneGraph) {
        DestroyVrmlImporter(importer);
        if (failure) {
            failure->clear();
            failure->setReason(CyberX3D::ParseReason::OutOfMemory);
        }
        return false;
    }
    bool loaded = false;
    try {
        loaded = (*importer)->m_sceneGraph &&
                 ClearAndLoadSceneFromBuffer((*importer)->m_sceneGraph, data, size, true, nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        // A scene too large for memory is a file that does not load.
        loaded = false;
        if (failure) {
            failure->clear();
            failure->setReason(CyberX3D::ParseReason::OutOfMemory);
        }
    }
    if (!loaded) {
        if (failure && (*importer)->m_sceneGraph && !(*importer)->m_sceneGraph->getParserResult().errorReason.empty())
            *failure = (*importer)->m_sceneGraph->getParserResult();
        DestroyVrmlImporter(importer);
    }
    return *importer != nullptr;
}

std::vector<std::string> VrmlTexturePictureNames(const VrmlImporter& importer)
{
    std::vector<std::string> names;
    if (!importer.m_sceneGraph)
        return names;
    for (const Node* node = importer.m_sceneGraph->nextNode(nullptr); node; node = importer.m_sceneGraph->nextNode(node)) {
        if (const auto* image = dynamic_cast<const ImageTextureNode*>(node)) {
            if (image->getNUrl() > 0)
                names.push_back(image->getUrl()[0]);
        } else if (const auto* movie = dynamic_cast<const MovieTextureNode*>(node)) {
            if (movie->getNUrl() > 0)
                names.push_back(movie->getUrl()[0]);
        }
    }
    return names;
}

HRESULT VrmlImporterBuildModel(VrmlImporter* importer, LoadRecord* record, Model_** model)
{
    if (!importer || !model)
        return E_FAIL;
    korvelin::ScopedCLocale locale;
    *model = nullptr;
    return importer->Build(record, model);
}

void DestroyVrmlImporter(VrmlImporter** importer)
{
    if (!importer)
        return;
    if (*importer) {
        (*importer)->Release();
        delete *importer;
    }
    *importer = nullptr;
}

void WaitForVrmlSceneDeletions()
{
    std::vector<HANDLE> threads;
    {
        std::lock_guard<std::mutex> lock(g_deletionMutex);
        threads.swap(g_deletionThreads);
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}
