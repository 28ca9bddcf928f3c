/*
 * Flattens the frames and meshes of a parsed document into one triangle mesh in world space. The
 * walk goes down the frame tree multiplying transforms; at a mesh it reads vertices, faces and
 * child objects into a temporary Mesh, checks them against each other, and then appends the result
 * to the shared output. Faces must be read before the children, whose counts and indices are
 * checked against them. The first problem found is recorded and a false return carries it up to
 * BuildXMesh(), which then empties the output.
 */
#include "d3dx8/XFileMeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <strings.h>
#include <unordered_map>

namespace d3dx8 {

namespace {

using Matrix = std::array<float, 16>;  // row-major, row vectors: p' = p * M

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Marks a vertex that has no normal yet, and also a default material that has not been created
// yet.
constexpr uint32_t kNoNormal = 0xFFFFFFFFu;
// Frames nested deeper than this are taken for damage.
constexpr int kMaxFrameDepth = 256;

// Template names are compared without regard to case.
bool isType(const XObject& object, const char* type) { return strcasecmp(object.type.c_str(), type) == 0; }

// Returns a * b, which with row vectors applies a first and b second.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    return r;
}

// The matrix that carries normals: the inverse transpose of the upper 3x3, or the 3x3 itself
// when it cannot be inverted.
std::array<float, 9> normalMatrix(const Matrix& m)
{
    // Only the upper 3x3 matters, since a translation does not turn a normal. With a scale of 2
    // along x, c00 is 1 and det is 2, so the first entry becomes 0.5: normals shrink where
    // positions stretch, which keeps them perpendicular to the surface. The result is not of unit
    // length, so emit() normalises afterwards.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    // A flattening transform has a determinant of about zero, and dividing by it would fill the
    // normals with infinities or NaN.
    if (std::fabs(det) < 1e-20f || !std::isfinite(det))
        return {a, b, c, d, e, f, g, h, i};
    const float inv = 1.0f / det;
    // Inverse transpose = cofactor matrix / det.
    return {c00 * inv, c01 * inv, c02 * inv,
            (c * h - b * i) * inv, (a * i - c * g) * inv, (b * g - a * h) * inv,
            (b * f - c * e) * inv, (c * d - a * f) * inv, (a * e - b * d) * inv};
}

// Room for `more` elements, growing as push_back would, so that a file of many meshes copies each
// array a few times only.
template <class T>
void reserveMore(std::vector<T>& v, size_t more)
{
    // Reserving the exact size for each mesh would copy the whole array each time. With size 90,
    // capacity 100 and 20 more wanted, this reserves max(110, 200) = 200. The subtraction cannot
    // wrap, as capacity is at least size.
    if (v.capacity() - v.size() < more)
        v.reserve(std::max(v.size() + more, v.capacity() * 2));
}

// A face as a stretch of a corner list, so faces of different sizes share one flat array.
struct Polygon {
    uint32_t first;  // into the corner list
    uint32_t count;
};

// Reads "count; array of MeshFace" (each: index count, indices) into polygons over `corners`. A
// corner at or beyond the limit is told in *beyond (else left as it is).
bool readFaces(XValueCursor& cursor, uint32_t indexLimit, std::vector<Polygon>& polygons,
               std::vector<uint32_t>& corners, uint32_t* beyond)
{
    uint32_t faceCount = 0;
    // A face takes at least one value, its corner count, so a count above the values left cannot
    // be true. Testing it here stops a damaged count from causing a huge reservation.
    if (!cursor.readUInt(faceCount) || faceCount > cursor.remaining())
        return false;
    polygons.reserve(faceCount);
    // Three corners a face is only an estimate; it is capped by the values left, and faces with
    // more corners make the list grow as usual.
    reserveMore(corners, std::min<size_t>(static_cast<size_t>(faceCount) * 3, cursor.remaining()));
    for (uint32_t f = 0; f < faceCount; ++f) {
        uint32_t count = 0;
        if (!cursor.readUInt(count) || count > cursor.remaining())
            return false;
        polygons.push_back({static_cast<uint32_t>(corners.size()), count});
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t index = 0;
            if (!cursor.readUInt(index))
                return false;
            // Indices are checked as they are read, so code that later uses a corner as an array
            // index needs no test of its own.
            if (index >= indexLimit) {
                *beyond = index;
                return false;
            }
            corners.push_back(index);
        }
    }
    return true;
}

// Reads a count followed by that many vectors of `components` floats, replacing what `out` held.
// On failure `out` may be partly filled.
bool readVectors(XValueCursor& cursor, uint32_t components, std::vector<float>& out, uint32_t& count)
{
    // Dividing the values left, instead of multiplying the count, avoids overflow and bounds the
    // resize below: with 100 values left and 3 components, at most 33 vectors are accepted.
    // remaining() is an upper bound, so the single reads can still fail.
    if (!cursor.readUInt(count) || count > cursor.remaining() / components)
        return false;
    out.resize(static_cast<size_t>(count) * components);
    for (float& v : out)
        if (!cursor.readFloat(v))
            return false;
    return true;
}

uint8_t colorByte(float v)
{
    // Written as a negation so that NaN gives 0 along with zero and negative values; casting NaN
    // to an integer would be undefined.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // Adding 0.5 rounds to nearest: 0.5 becomes 128.0 and so 128. The tests above keep the sum
    // below 256.
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Carries one conversion from start to end. It holds references to the document and the output, so
// both must outlive it. run() is meant to be called once on an empty output, because meshes are
// appended and counted.
class Builder {
public:
    Builder(const XDocument& document, XMeshData& out) : document_(document), out_(out) {}

    XMeshResult run()
    {
        for (const auto& object : document_.objects)
            if (!visit(*object, kIdentity, 0))
                return XMeshResult::InvalidData;
        // A mesh without faces is counted but adds no attributes, so a file holding just such
        // meshes ends here as well.
        if (meshCount_ == 0 || out_.attributes.empty()) {
            failure.problem = XFileProblem::NoMesh;
            failure.message = "the file holds no mesh";
            return XMeshResult::NoMesh;
        }
        return XMeshResult::Ok;
    }

    // Filled in when run() returns anything but Ok; BuildXMesh() moves it out to its caller.
    XFileFailure failure;

private:
    // One mesh as the file gives it, before corners with different normals are split.
    // normalPolygons and normalCorners run parallel to polygons and corners once readMesh() has
    // compared their counts. An empty faceMaterials, texCoords or normalPolygons means the file
    // has no such data.
    struct Mesh {
        std::vector<float> positions, normals, texCoords;
        std::vector<uint32_t> colors;
        bool hasColors = false;
        std::vector<Polygon> polygons, normalPolygons;
        std::vector<uint32_t> corners, normalCorners;
        std::vector<uint32_t> faceMaterials;
        std::vector<XMaterialData> materials;
        std::vector<uint32_t> original;  // file vertex -> the vertex it duplicates
        Matrix world;
    };

    // The file contradicts itself at `position` in the document's bytes.
    bool invalid(size_t position, XFileProblem problem, const char* text, std::vector<std::string> arguments = {})
    {
        // The first failure is kept, so the innermost and most exact cause is what gets reported.
        // The result is false in either case, which lets callers return this call directly.
        if (failure.problem == XFileProblem::None) {
            failure.problem = problem;
            failure.message = text;
            failure.arguments = std::move(arguments);
            failure.line = document_.binary ? 0 : XFileLineAt(document_.body, document_.bodySize, position);
        }
        return false;
    }
    bool shortData(const XValueCursor& cursor, const char* type, const char* text)
    {
        return invalid(cursor.position(), XFileProblem::ShortData, text, {type});
    }

    // Handles one object under the transform of its parent. Meshes are read and appended, frames
    // combine their own transform with the parent's and pass it down, and other types count as
    // success.
    bool visit(const XObject& object, const Matrix& parent, int depth)
    {
        // Top-level objects have depth 0, so depth 256 is still read and 257 is refused. The limit
        // also bounds the recursion and with it the stack used.
        if (depth > kMaxFrameDepth)
            return invalid(object.bodyBegin, XFileProblem::NestedTooDeep, "frames nested too deeply",
                           {std::to_string(kMaxFrameDepth)});
        if (isType(object, "Mesh")) {
            Mesh mesh;
            mesh.world = parent;
            if (!readMesh(object, mesh))
                return false;
            ++meshCount_;
            return true;
        }
        if (!isType(object, "Frame"))
            return true;  // animations, headers and the like carry no geometry
        Matrix world = parent;
        // The transform is looked for before any child is visited, because it applies to the whole
        // frame even when the file lists it after a mesh. The first one found is used; without one
        // the parent's transform carries on unchanged.
        for (const XObject::Child& child : object.children) {
            if (child.object && isType(*child.object, "FrameTransformMatrix")) {
                XValueCursor cursor(document_, *child.object);
                Matrix local;
                for (float& v : local)
                    if (!cursor.readFloat(v))
                        return shortData(cursor, "FrameTransformMatrix", "short frame transform");
                // Row vectors put the local transform on the left. With a local shift of 1 along x
                // inside a parent that scales by 2, the origin goes to 1 and then to 2; the
                // reverse order would leave it at 1.
                world = multiply(local, parent);
                break;
            }
        }
        for (const XObject::Child& child : object.children) {
            const XObject* target = child.object.get();
            if (!target) {
                // A frame may name a mesh defined elsewhere; it is placed here as well.
                target = document_.findNamed(child.reference);
                // References are followed to meshes alone, not to frames, so frames that name each
                // other cannot send the walk round in circles.
                if (!target || !isType(*target, "Mesh"))
                    continue;
            }
            if (!visit(*target, world, depth + 1))
                return false;
        }
        return true;
    }

    // A child's object, whether nested in place or named by reference; null when the name is not
    // found.
    const XObject* resolve(const XObject::Child& child) const
    {
        return child.object ? child.object.get() : document_.findNamed(child.reference);
    }

    // The values are read in the order in which the file stores them: diffuse, power, specular,
    // emissive. Changing the order of these reads would still succeed but mix up the fields.
    bool readMaterial(const XObject& object, XMaterialData& material)
    {
        XValueCursor cursor(document_, object);
        for (float& v : material.diffuse)
            if (!cursor.readFloat(v))
                return shortData(cursor, "Material", "short material");
        if (!cursor.readFloat(material.power))
            return shortData(cursor, "Material", "short material");
        for (float& v : material.specular)
            if (!cursor.readFloat(v))
                return shortData(cursor, "Material", "short material");
        for (float& v : material.emissive)
            if (!cursor.readFloat(v))
                return shortData(cursor, "Material", "short material");
        for (const XObject::Child& child : object.children) {
            const XObject* texture = resolve(child);
            // Both spellings are listed although isType() ignores case, so either comparison
            // matches both. The first texture found ends the search, and a material without one
            // keeps its file name as it was.
            if (texture && (isType(*texture, "TextureFilename") || isType(*texture, "TextureFileName"))) {
                XValueCursor names(document_, *texture);
                if (!names.readString(material.textureFilename))
                    return shortData(names, "TextureFilename", "texture file name without a string");
                break;
            }
        }
        return true;
    }

    // Reads the material of each face and then the materials themselves. mesh.polygons must be
    // filled already, since its size decides how many entries are kept.
    bool readMaterialList(const XObject& object, Mesh& mesh)
    {
        XValueCursor cursor(document_, object);
        uint32_t materialCount = 0, indexCount = 0;
        if (!cursor.readUInt(materialCount) || !cursor.readUInt(indexCount) || indexCount > cursor.remaining())
            return shortData(cursor, "MeshMaterialList", "short material list");
        const size_t faces = mesh.polygons.size();
        // Starting from 0 gives faces a valid material when the list has no indices. With four
        // faces and the listed indices 0 and 1, the faces end up with 0, 1, 1, 1.
        mesh.faceMaterials.assign(faces, 0);
        for (uint32_t i = 0; i < indexCount; ++i) {
            uint32_t index = 0;
            if (!cursor.readUInt(index))
                return shortData(cursor, "MeshMaterialList", "short material list");
            // Together with the count check further down, this guarantees that a face's index lies
            // within mesh.materials.
            if (index >= materialCount)
                return invalid(cursor.position(), XFileProblem::MaterialOutOfRange, "material index out of range",
                               {std::to_string(index), std::to_string(materialCount)});
            // Entries beyond the last face are still read and checked, but then dropped.
            if (i < faces)
                mesh.faceMaterials[i] = index;
        }
        // Faces beyond the listed ones keep the last listed material.
        if (indexCount > 0)
            for (size_t f = indexCount; f < faces; ++f)
                mesh.faceMaterials[f] = mesh.faceMaterials[indexCount - 1];
        for (const XObject::Child& child : object.children) {
            const XObject* material = resolve(child);
            if (!material || !isType(*material, "Material"))
                continue;
            XMaterialData data;
            if (!readMaterial(*material, data))
                return false;
            mesh.materials.push_back(std::move(data));
        }
        if (mesh.materials.size() < materialCount)
            return invalid(object.bodyBegin, XFileProblem::MaterialsMissing,
                           "material list names more materials than it holds",
                           {std::to_string(materialCount), std::to_string(mesh.materials.size())});
        // Materials beyond the stated count are dropped, so the next mesh's materials follow
        // directly after the stated ones.
        mesh.materials.resize(materialCount);
        return true;
    }

    // Reads a mesh and its child objects, then appends it. Children may come in any order, as each
    // is checked against the vertices and faces read first and not against another child.
    bool readMesh(const XObject& object, Mesh& mesh)
    {
        XValueCursor cursor(document_, object);
        uint32_t vertexCount = 0;
        if (!readVectors(cursor, 3, mesh.positions, vertexCount))
            return shortData(cursor, "Mesh", "short vertex list");
        // readFaces() sets this only for an index at or above the limit, so in a mesh with
        // vertices it tells a bad index from data that runs short.
        uint32_t beyond = 0;
        if (!readFaces(cursor, vertexCount, mesh.polygons, mesh.corners, &beyond)) {
            if (beyond >= vertexCount)
                return invalid(cursor.position(), XFileProblem::VertexOutOfRange, "face index out of range",
                               {"Mesh", std::to_string(beyond), std::to_string(vertexCount)});
            return shortData(cursor, "Mesh", "bad face list");
        }
        // append() computes count - 2 triangles for a face in unsigned arithmetic, which would
        // wrap to a huge number for a face of one corner.
        for (const Polygon& polygon : mesh.polygons)
            if (polygon.count < 3)
                return invalid(object.bodyBegin, XFileProblem::FaceTooSmall, "face with fewer than three corners");
        // Each vertex starts as its own original; a VertexDuplicationIndices child may change that
        // below.
        mesh.original.resize(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            mesh.original[v] = v;
        for (const XObject::Child& child : object.children) {
            const XObject* part = resolve(child);
            if (!part)
                continue;
            if (isType(*part, "MeshNormals")) {
                XValueCursor normals(document_, *part);
                uint32_t normalCount = 0;
                uint32_t beyondNormals = 0;
                if (!readVectors(normals, 3, mesh.normals, normalCount))
                    return shortData(normals, "MeshNormals", "bad normal list");
                if (!readFaces(normals, normalCount, mesh.normalPolygons, mesh.normalCorners, &beyondNormals)) {
                    if (beyondNormals >= normalCount)
                        return invalid(normals.position(), XFileProblem::NormalOutOfRange, "normal index out of range",
                                       {std::to_string(beyondNormals), std::to_string(normalCount)});
                    return shortData(normals, "MeshNormals", "bad normal list");
                }
                // Face count and corner counts must both agree, because append() uses one position
                // for corners and normalCorners. Equal totals would not be enough: faces of 3 and
                // 4 corners against 4 and 3 would pair normals with the wrong faces.
                if (mesh.normalPolygons.size() != mesh.polygons.size())
                    return invalid(part->bodyBegin, XFileProblem::NormalsDoNotMatch, "normal faces do not match the faces");
                for (size_t f = 0; f < mesh.polygons.size(); ++f)
                    if (mesh.normalPolygons[f].count != mesh.polygons[f].count)
                        return invalid(part->bodyBegin, XFileProblem::NormalsDoNotMatch,
                                       "normal face corners do not match the face");
            } else if (isType(*part, "MeshTextureCoords")) {
                XValueCursor coords(document_, *part);
                uint32_t count = 0;
                if (!readVectors(coords, 2, mesh.texCoords, count))
                    return shortData(coords, "MeshTextureCoords", "bad texture coordinates");
                // Fewer entries than vertices would make append() read past the end; surplus
                // entries are cut off by the resize.
                if (count < vertexCount)
                    return invalid(part->bodyBegin, XFileProblem::TooFewEntries, "too few texture coordinates",
                                   {"MeshTextureCoords", std::to_string(count), std::to_string(vertexCount)});
                mesh.texCoords.resize(static_cast<size_t>(vertexCount) * 2);
            } else if (isType(*part, "MeshVertexColors")) {
                XValueCursor colors(document_, *part);
                uint32_t count = 0;
                // An entry takes five values, the vertex index and four colour components, hence
                // the division by 5.
                if (!colors.readUInt(count) || count > colors.remaining() / 5)
                    return shortData(colors, "MeshVertexColors", "bad vertex colours");
                // Vertices that the list leaves out stay opaque white. When a vertex is listed
                // twice, the later colour wins.
                mesh.colors.assign(vertexCount, 0xFFFFFFFFu);
                mesh.hasColors = true;
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t index = 0;
                    float rgba[4];
                    if (!colors.readUInt(index))
                        return shortData(colors, "MeshVertexColors", "short vertex colour");
                    if (index >= vertexCount)
                        return invalid(colors.position(), XFileProblem::VertexOutOfRange,
                                       "vertex colour index out of range",
                                       {"MeshVertexColors", std::to_string(index), std::to_string(vertexCount)});
                    for (float& c : rgba)
                        if (!colors.readFloat(c))
                            return shortData(colors, "MeshVertexColors", "short vertex colour");
                    // Packs alpha into the top byte, then red, green and blue, so opaque red (1,
                    // 0, 0, 1) gives 0xFFFF0000.
                    mesh.colors[index] = (static_cast<uint32_t>(colorByte(rgba[3])) << 24) |
                                         (static_cast<uint32_t>(colorByte(rgba[0])) << 16) |
                                         (static_cast<uint32_t>(colorByte(rgba[1])) << 8) | colorByte(rgba[2]);
                }
            } else if (isType(*part, "VertexDuplicationIndices")) {
                XValueCursor dup(document_, *part);
                uint32_t count = 0, originals = 0;
                if (!dup.readUInt(count) || !dup.readUInt(originals) || count > dup.remaining())
                    return shortData(dup, "VertexDuplicationIndices", "bad duplication indices");
                // Links lead to earlier vertices, whose own originals are settled by then, so
                // chains collapse in one pass: if vertex 1 already leads to 0, an entry of 1 for
                // vertex 3 makes original[3] = 0.
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t index = 0;
                    if (!dup.readUInt(index))
                        return shortData(dup, "VertexDuplicationIndices", "bad duplication indices");
                    // Only a link to an earlier vertex is meaningful; others are ignored.
                    if (i < vertexCount && index < i)
                        mesh.original[i] = mesh.original[index];
                }
            } else if (isType(*part, "SkinWeights")) {
                // The weights themselves are not part of the loaded mesh, but they must fit it.
                XValueCursor skin(document_, *part);
                std::string node;
                uint32_t count = 0;
                if (!skin.readString(node) || !skin.readUInt(count) || count > skin.remaining())
                    return shortData(skin, "SkinWeights", "bad skin weights");
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t index = 0;
                    if (!skin.readUInt(index))
                        return shortData(skin, "SkinWeights", "short skin weights");
                    if (index >= vertexCount)
                        return invalid(skin.position(), XFileProblem::VertexOutOfRange,
                                       "skin weight names a vertex that does not exist",
                                       {"SkinWeights", std::to_string(index), std::to_string(vertexCount)});
                }
                // After the indices come as many weights and 16 further values; for 10 indices, 26
                // values must still be there.
                if (!skin.skip(static_cast<size_t>(count) + 16))
                    return shortData(skin, "SkinWeights", "short skin weights");
            } else if (isType(*part, "MeshMaterialList")) {
                if (!readMaterialList(*part, mesh))
                    return false;
            }
        }
        // Reached after every child has passed its checks, so a refused mesh adds nothing to the
        // output.
        append(mesh);
        return true;
    }

    // Adds a checked mesh to the output in four steps: materials, numbering of corners, vertices,
    // triangles. It tests no indices itself and relies on readMesh() having done so.
    void append(const Mesh& mesh)
    {
        const bool hasNormals = !mesh.normalPolygons.empty();
        const bool hasTexCoords = !mesh.texCoords.empty();
        const uint32_t vertexCount = static_cast<uint32_t>(mesh.positions.size() / 3);
        // Taken before anything is added, as the numbers given to this mesh's vertices start here.
        const uint32_t base = static_cast<uint32_t>(out_.vertexCount());

        // Materials: this mesh's list, or the shared default for meshes without one.
        uint32_t materialBase = 0;
        if (mesh.materials.empty()) {
            // Created when the first mesh without materials turns up, then shared by later ones,
            // so files that give materials throughout get no extra entry.
            if (defaultMaterial_ == kNoNormal) {
                defaultMaterial_ = static_cast<uint32_t>(out_.materials.size());
                out_.materials.emplace_back();
            }
            materialBase = defaultMaterial_;
        } else {
            materialBase = static_cast<uint32_t>(out_.materials.size());
            out_.materials.insert(out_.materials.end(), mesh.materials.begin(), mesh.materials.end());
        }

        // Vertex v of the file keeps number base + v with the normal of its first use; a later use
        // with another normal gets a copy appended after the file's vertices.
        std::vector<uint32_t> firstNormal(vertexCount, kNoNormal);
        std::unordered_map<uint64_t, uint32_t> copies;
        std::vector<std::pair<uint32_t, uint32_t>> extra;  // (file vertex, normal)
        std::vector<uint32_t> cornerVertex(mesh.corners.size());
        for (size_t c = 0; c < mesh.corners.size(); ++c) {
            const uint32_t v = mesh.corners[c];
            const uint32_t n = hasNormals ? mesh.normalCorners[c] : 0;
            if (firstNormal[v] == kNoNormal || firstNormal[v] == n) {
                firstNormal[v] = n;
                cornerVertex[c] = base + v;
                continue;
            }
            const uint64_t key = (static_cast<uint64_t>(v) << 32) | n;
            // Say base is 10, the mesh has 4 vertices, and vertex 2 is used with normal 5 and
            // later with normal 7. The first use gets number 12, the second 10 + 4 + 0 = 14.
            // Another corner with vertex 2 and normal 7 finds the key again and reuses 14.
            auto [it, inserted] = copies.try_emplace(key, base + vertexCount + static_cast<uint32_t>(extra.size()));
            if (inserted)
                extra.emplace_back(v, n);
            cornerVertex[c] = it->second;
        }

        const std::array<float, 9> nm = normalMatrix(mesh.world);
        // Writes one vertex to the five vertex arrays, with defaults for what the mesh lacks, so
        // that they stay parallel across meshes with different contents.
        auto emit = [&](uint32_t v, uint32_t n) {
            const float* p = &mesh.positions[static_cast<size_t>(v) * 3];
            const Matrix& m = mesh.world;
            float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
            float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
            float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
            const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
            // An ordinary frame transform leaves w at 1 and skips the division; a w of 0 is
            // skipped too, as dividing would give infinities or NaN.
            if (w != 1.0f && w != 0.0f) {
                x /= w;
                y /= w;
                z /= w;
            }
            out_.positions.insert(out_.positions.end(), {x, y, z});
            float normal[3] = {0.0f, 0.0f, 0.0f};
            // A vertex that no face uses still carries kNoNormal here and gets a zero normal;
            // using that number as an index would read far outside the array.
            if (hasNormals && n != kNoNormal) {
                const float* q = &mesh.normals[static_cast<size_t>(n) * 3];
                normal[0] = q[0] * nm[0] + q[1] * nm[3] + q[2] * nm[6];
                normal[1] = q[0] * nm[1] + q[1] * nm[4] + q[2] * nm[7];
                normal[2] = q[0] * nm[2] + q[1] * nm[5] + q[2] * nm[8];
                const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                // A zero normal stays zero and one whose length is not finite is left undivided.
                if (length > 0.0f && std::isfinite(length))
                    for (float& c : normal)
                        c /= length;
            }
            out_.normals.insert(out_.normals.end(), normal, normal + 3);
            if (hasTexCoords)
                out_.texCoords.insert(out_.texCoords.end(), {mesh.texCoords[v * 2], mesh.texCoords[v * 2 + 1]});
            else
                out_.texCoords.insert(out_.texCoords.end(), {0.0f, 0.0f});
            out_.colors.push_back(mesh.hasColors ? mesh.colors[v] : 0xFFFFFFFFu);
            // A copy made for a second normal points to the same representative as the vertex it
            // came from, so vertices at one point stay linked although their normals differ.
            out_.pointReps.push_back(base + mesh.original[v]);
        };
        const size_t vertices = vertexCount + extra.size();
        reserveMore(out_.positions, vertices * 3);
        reserveMore(out_.normals, vertices * 3);
        reserveMore(out_.texCoords, vertices * 2);
        reserveMore(out_.colors, vertices);
        reserveMore(out_.pointReps, vertices);
        // The order must match the numbers given out above: first the file's vertices from base,
        // then the copies from base + vertexCount in the order they were added.
        for (uint32_t v = 0; v < vertexCount; ++v)
            emit(v, firstNormal[v]);
        for (const auto& [v, n] : extra)
            emit(v, n);

        size_t triangles = 0;
        for (const Polygon& polygon : mesh.polygons)
            triangles += polygon.count - 2;
        reserveMore(out_.indices, triangles * 3);
        reserveMore(out_.attributes, triangles);
        for (size_t f = 0; f < mesh.polygons.size(); ++f) {
            const Polygon& polygon = mesh.polygons[f];
            const uint32_t attribute = materialBase + (mesh.faceMaterials.empty() ? 0 : mesh.faceMaterials[f]);
            // Splits the face into a fan around its first corner, keeping the winding. A face with
            // corners A, B, C, D gives A B C for k = 1 and A C D for k = 2, each with its own
            // attribute entry.
            for (uint32_t k = 1; k + 1 < polygon.count; ++k) {
                out_.indices.insert(out_.indices.end(), {cornerVertex[polygon.first], cornerVertex[polygon.first + k],
                                                         cornerVertex[polygon.first + k + 1]});
                out_.attributes.push_back(attribute);
            }
        }
        // One mesh with the data is enough to set a flag for the whole output; meshes without it
        // have contributed default values.
        out_.hasNormals = out_.hasNormals || hasNormals;
        out_.hasTexCoords = out_.hasTexCoords || hasTexCoords;
        out_.hasColors = out_.hasColors || mesh.hasColors;
    }

    const XDocument& document_;
    XMeshData& out_;
    size_t meshCount_ = 0;
    uint32_t defaultMaterial_ = kNoNormal;
};

}  // namespace

XMeshResult BuildXMesh(const XDocument& document, XMeshData& out, XFileFailure* failure)
{
    // Clearing first discards the content of an earlier load, which would otherwise shift the
    // vertex numbers.
    out = XMeshData{};
    Builder builder(document, out);
    const XMeshResult result = builder.run();
    if (result != XMeshResult::Ok) {
        // Meshes appended before the failure are thrown away, so the caller gets a whole result or
        // an empty one. *failure is written in this case alone and is untouched on success.
        out = XMeshData{};
        if (failure)
            *failure = std::move(builder.failure);
    }
    return result;
}

}  // namespace d3dx8
