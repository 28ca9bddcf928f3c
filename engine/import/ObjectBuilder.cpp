/*
 * Turns an object that has been read into memory into a renderable model. A payload is parsed into
 * a raw object, whose caller-supplied texture names and chunks are merged in before a short-lived
 * builder takes over. Geometry comes first: faces are collapsed, split, sorted and cut into
 * triangles grouped in parts, and that step creates no textures or materials. The builder then
 * makes embedded textures, the animation and, on demand, the materials the parts ask for, because
 * materials look up textures made earlier. Last it constructs the model and attaches options,
 * names and the remaining blocks; the builder's own references are dropped when it is destroyed.
 */
#include "engine/import/ObjectBuilder.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/EmbeddedAnimation.h"
#include "engine/import/ModelFileReaders.h"
#include "engine/import/O2cFormat.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>

namespace {

// A face while the geometry is prepared: its corners, edges and neighbours may shrink from a quad
// to a triangle, its material may become a texture copy, and it learns its object.
struct WorkFace {
    // For a triangle the fourth corner repeats the first until the vertices are split; afterwards
    // only the first cornerCount entries are renumbered and may be read.
    uint32_t corner[4];
    // Entry k is the face across edge k, which runs from corner k to the next corner. The numbers
    // refer to the faces in file order, so they mean nothing once the faces are sorted.
    uint32_t neighbour[4];
    uint16_t flags;
    uint32_t cornerCount;
    uint32_t normal;
    uint32_t material;
    uint32_t texture;
    uint32_t object;
    // Taken from the sign of the object record's face count, a negative count meaning mirrored.
    bool mirrored;
};

// Turns a quad into a triangle by dropping one corner and one edge, which are counted separately.
// Hard-edge bits and neighbours move down together with their edges. For corners (a, a, c, d),
// removing corner 1 and edge 0 leaves (a, c, d), and the old edges 1, 2 and 3 become 0, 1 and 2,
// so a hard edge 2 is afterwards marked as hard edge 1.
void RemoveCorner(WorkFace& face, uint32_t corner, uint32_t edge)
{
    uint32_t corners[4], neighbours[4];
    uint16_t edges = 0;
    uint32_t c = 0, e = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        if (k != corner)
            corners[c++] = face.corner[k];
        if (k != edge) {
            if (face.flags & HardEdgeBit(k))
                edges |= HardEdgeBit(e);
            neighbours[e++] = face.neighbour[k];
        }
    }
    corners[3] = corners[0];
    neighbours[3] = kNoNeighbour;
    std::memcpy(face.corner, corners, sizeof corners);
    std::memcpy(face.neighbour, neighbours, sizeof neighbours);
    const uint16_t edgeMask = static_cast<uint16_t>(HardEdgeBit(0) | HardEdgeBit(1) | HardEdgeBit(2) | HardEdgeBit(3));
    // The quad bit goes along with the old edge bits, so that the flags keep agreeing with
    // cornerCount.
    face.flags = static_cast<uint16_t>((face.flags & ~edgeMask & ~RAW_FACE_QUAD) | edges);
    face.cornerCount = 3;
}

// A quad whose corner k equals a later corner loses the corner after k, with the edge from k to
// it, and becomes a triangle. Where the equal corners were not neighbours (a, b, a, c) or closed
// the quad (a, b, c, a), the triangle left still has two equal corners and the triangulation drops
// it.
void CollapseQuad(WorkFace& face)
{
    if (face.cornerCount != 4)
        return;
    const uint32_t* c = face.corner;
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t j = k + 1; j < 4; ++j) {
            if (c[k] != c[j])
                continue;
            // The search must stop here: c points into the face just rewritten, which now has
            // three corners. As k is at most 2, corner k + 1 exists.
            RemoveCorner(face, k + 1, k);
            return;
        }
    }
}

// Faces with their own texture whose material shows another one get a copy of the material with
// that texture, one per material, texture and alpha test.
void MakeTextureVariants(std::vector<WorkFace>& faces, std::vector<RawMaterial>& materials, size_t textureCount)
{
    // Counted before copies are appended, so that a face's material is checked against the
    // original records.
    const size_t records = materials.size();
    std::map<std::tuple<uint32_t, uint32_t, bool>, uint32_t> copies;
    for (WorkFace& face : faces) {
        if (!(face.flags & RAW_FACE_TEXTURED))
            continue;
        if (face.texture >= textureCount)
            face.texture = 0;
        if (face.material >= records)
            continue;
        const RawMaterial& material = materials[face.material];
        const bool alphaTest = (face.flags & RAW_FACE_ALPHA_TEST) != 0;
        // The test is one-sided for alpha: a face without the alpha test accepts a material that
        // has it, but a face that wants it does not accept a material without it.
        const bool differs = !(material.flags & RAW_MATERIAL_TEXTURED) ||
                             (alphaTest && !(material.flags & RAW_MATERIAL_ALPHA_TEST)) ||
                             material.textureIndex != static_cast<int32_t>(face.texture);
        if (!differs)
            continue;
        const auto key = std::make_tuple(face.material, face.texture, alphaTest);
        auto found = copies.find(key);
        if (found == copies.end()) {
            // The copy is taken before push_back, which may move the vector's storage and leave
            // the reference dangling; the reference is not read after that.
            RawMaterial copy = material;
            copy.textureIndex = static_cast<int32_t>(face.texture);
            copy.flags |= RAW_MATERIAL_TEXTURED;
            if (alphaTest)
                copy.flags |= RAW_MATERIAL_ALPHA_TEST;
            materials.push_back(copy);
            found = copies.emplace(key, static_cast<uint32_t>(materials.size() - 1)).first;
        }
        face.material = found->second;
    }
}

bool UsesVertex(const WorkFace& face, uint32_t vertex)
{
    for (uint32_t k = 0; k < face.cornerCount; ++k) {
        if (face.corner[k] == vertex)
            return true;
    }
    return false;
}

// Whether face a borders face b across an edge that is not hard in a.
bool SoftNeighbours(const WorkFace& a, uint32_t b)
{
    // Only the flags of a are asked, so the answer can differ when the two faces are swapped and
    // their shared edge is hard in just one of them.
    for (uint32_t edge = 0; edge < a.cornerCount; ++edge) {
        if (a.neighbour[edge] == b && !(a.flags & HardEdgeBit(edge)))
            return true;
    }
    return false;
}

// Splits the vertices: a crease vertex gets one copy per group of its faces, a vertex with the
// word 0xFFFF one copy per face, every other vertex one copy. The groups of a crease vertex come
// from each face's own neighbours only: a face that no earlier face took opens a copy; when
// neither of its edges at the vertex is hard, its two neighbours across them join it if they
// border each other across an edge that is not hard in the first (the neighbour across the edge
// leaving the vertex), and otherwise neither does; when one edge is hard, the neighbour across
// the other joins. A join moves a face even when an earlier one had taken it. Faces are
// renumbered; the copies of a vertex follow each other.
std::vector<uint32_t> SplitVertices(const std::vector<RawVertex>& vertices, std::vector<WorkFace>& faces)
{
    // Each vertex is handled on its own: its faces are put into groups, one new vertex is appended
    // per group, and the choice is noted in copyOf. Face order matters, since faces are visited by
    // rising number and an earlier face can claim its neighbours.
    const uint32_t faceCount = static_cast<uint32_t>(faces.size());
    std::vector<std::vector<uint32_t>> facesOf(vertices.size());
    for (uint32_t f = 0; f < faceCount; ++f) {
        for (uint32_t k = 0; k < faces[f].cornerCount; ++k) {
            std::vector<uint32_t>& list = facesOf[faces[f].corner[k]];
            // A face with the same vertex at two corners would otherwise be listed twice; as faces
            // are visited in order, looking at the last entry is enough.
            if (list.empty() || list.back() != f)
                list.push_back(f);
        }
    }
    // The copy each face's corner takes, then the new numbers.
    std::vector<std::array<uint32_t, 4>> copyOf(faceCount, std::array<uint32_t, 4>{});
    // The group of each face at the current vertex, -1 while no group has it. One array serves all
    // vertices, so each pass must put back to -1 the entries it set.
    std::vector<int32_t> group(faceCount, -1);
    std::vector<uint32_t> source;  // old vertex of every new one
    for (uint32_t v = 0; v < vertices.size(); ++v) {
        const std::vector<uint32_t>& list = facesOf[v];
        const RawVertex& vertex = vertices[v];
        uint32_t copies = 1;
        // A vertex without faces falls through to the last branch and gets one copy. It does no
        // harm, since the output takes vertices only when a triangle uses them.
        if (vertex.word == kUnsharedVertexWord && !list.empty()) {
            for (size_t i = 0; i < list.size(); ++i)
                group[list[i]] = static_cast<int32_t>(i);
            copies = static_cast<uint32_t>(list.size());
        } else if ((vertex.flags & kCreaseVertexFlags) == kCreaseVertexFlags && !list.empty()) {
            copies = 0;
            // A neighbour joins only when it is a face at this vertex.
            auto atVertex = [&](uint32_t f) { return f < faceCount && UsesVertex(faces[f], v); };
            for (uint32_t f : list) {
                if (group[f] >= 0)
                    continue;
                // If later joins move the faces of a group elsewhere, its copy stays in the list
                // without a user and is left out when vertices are renumbered by use.
                const int32_t id = static_cast<int32_t>(copies++);
                group[f] = id;
                const WorkFace& face = faces[f];
                const uint32_t n = face.cornerCount;
                uint32_t k = 0;
                // Ends without a bound because facesOf lists a face only under vertices found
                // among its corners.
                while (face.corner[k] != v)
                    ++k;
                // Edge k leaves corner k and the edge before it arrives there. In a triangle with
                // the vertex at corner 0, edge 0 leaves and edge (0 + 3 - 1) % 3 = 2 arrives.
                const uint32_t leaving = k, arriving = (k + n - 1) % n;
                const bool leavingHard = (face.flags & HardEdgeBit(leaving)) != 0;
                const bool arrivingHard = (face.flags & HardEdgeBit(arriving)) != 0;
                const uint32_t first = face.neighbour[leaving], second = face.neighbour[arriving];
                if (!leavingHard && !arrivingHard) {
                    if (atVertex(first) && atVertex(second) && SoftNeighbours(faces[first], second)) {
                        group[first] = id;
                        group[second] = id;
                    }
                } else if (!leavingHard || !arrivingHard) {
                    const uint32_t other = leavingHard ? second : first;
                    if (atVertex(other))
                        group[other] = id;
                }
            }
        } else {
            for (uint32_t f : list)
                group[f] = 0;
        }
        // New numbers are the count so far plus the group. If vertex 0 got one copy and vertex 1
        // gets three, base is 1 for vertex 1, and a face in its group 2 takes new vertex 3.
        const uint32_t base = static_cast<uint32_t>(source.size());
        source.insert(source.end(), copies, v);
        for (uint32_t f : list) {
            for (uint32_t k = 0; k < faces[f].cornerCount; ++k) {
                if (faces[f].corner[k] == v)
                    copyOf[f][k] = base + static_cast<uint32_t>(group[f]);
            }
            group[f] = -1;
        }
    }
    // Corners are rewritten only after the last vertex, because the grouping compares them with
    // old vertex numbers. A face that had one vertex at two corners still has equal corners
    // afterwards, as both took the same copy.
    for (uint32_t f = 0; f < faceCount; ++f) {
        for (uint32_t k = 0; k < faces[f].cornerCount; ++k)
            faces[f].corner[k] = copyOf[f][k];
    }
    return source;
}

}  // namespace

// Either tag is enough. The answer decides whether faces keep their object number, and so whether
// parts of different objects stay apart.
bool IsAnimatedObject(const RawObject& object)
{
    for (const RawTaggedBlock& block : object.blocks) {
        if (block.tag == kObjectAnimationTag || block.tag == kObjectAnimatedTag)
            return true;
    }
    return false;
}

// The steps depend on their order. Quads are collapsed before splitting, so that groups see the
// final corners and edges; material copies are made before sorting, which orders by material; and
// splitting precedes sorting, because neighbours are face positions. False means a corner lies
// outside the vertices.
bool PrepareObjectGeometry(const RawObject& object, bool noSplit, ObjectGeometry& geometry)
{
    geometry = ObjectGeometry();
    const bool animated = IsAnimatedObject(object);
    const uint32_t vertexCount = static_cast<uint32_t>(object.vertices.size());

    // Faces with their objects: each object record owns the next of them.
    std::vector<WorkFace> faces(object.faces.size());
    size_t record = 0;
    // recordEnd is the number of the first face after the current record. With counts 2 and -3,
    // faces 0 and 1 belong to record 0, faces 2 to 4 to record 1, which is mirrored, and face 5 to
    // none. Widening to 64 bits before taking the absolute value covers the most negative 32-bit
    // count.
    uint64_t recordEnd = object.objects.empty() ? 0 : std::abs(int64_t(object.objects[0].faceCount));
    for (size_t f = 0; f < faces.size(); ++f) {
        const RawFace& in = object.faces[f];
        WorkFace& face = faces[f];
        std::memcpy(face.corner, in.corner, sizeof face.corner);
        std::memcpy(face.neighbour, in.neighbour, sizeof face.neighbour);
        face.flags = in.flags;
        face.cornerCount = in.CornerCount();
        face.normal = in.normal;
        face.material = in.material;
        face.texture = in.texture;
        for (uint32_t k = 0; k < face.cornerCount; ++k) {
            if (face.corner[k] >= vertexCount)
                return false;
        }
        if (face.cornerCount == 3)
            face.corner[3] = face.corner[0];
        // A loop rather than a single step, so that records with no faces are passed over.
        while (record < object.objects.size() && f >= recordEnd) {
            if (++record < object.objects.size())
                recordEnd += std::abs(int64_t(object.objects[record].faceCount));
        }
        // Faces beyond the object records belong to none: object 0, not mirrored.
        const bool covered = record < object.objects.size();
        // Without animation the object number is 0 throughout, which lets faces of different
        // objects share a part when their material matches.
        face.object = covered && animated ? static_cast<uint32_t>(record) : 0;
        face.mirrored = covered && object.objects[record].faceCount < 0;
    }

    for (WorkFace& face : faces)
        CollapseQuad(face);
    geometry.materials = object.materials;
    if (object.rawLayout)
        MakeTextureVariants(faces, geometry.materials, object.textureNames.size());

    std::vector<uint32_t> source;
    if (noSplit) {
        source.resize(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            source[v] = v;
    } else {
        source = SplitVertices(object.vertices, faces);
    }

    // Unmirrored faces come first, then lower object numbers, then lower materials. Equal faces
    // keep their file order. This makes each combination one unbroken run, which the part loop
    // below relies on.
    std::stable_sort(faces.begin(), faces.end(), [](const WorkFace& a, const WorkFace& b) {
        return std::tie(a.mirrored, a.object, a.material) < std::tie(b.mirrored, b.object, b.material);
    });

    // Triangles, with parts as runs of equal material, object and mirroring; vertices renumbered
    // in order of first use.
    std::vector<uint32_t> newIndex(source.size(), UINT32_MAX);
    // Gives the output number of a split vertex, appending it on first use. A vertex is five
    // floats, x, y, z, u, v, so with 15 floats stored the next new vertex gets number 3.
    auto use = [&](uint32_t vertex) {
        if (newIndex[vertex] == UINT32_MAX) {
            newIndex[vertex] = static_cast<uint32_t>(geometry.vertices.size() / 5);
            const RawVertex& v = object.vertices[source[vertex]];
            geometry.vertices.insert(geometry.vertices.end(), {v.position[0], v.position[1], v.position[2], v.uv[0], v.uv[1]});
        }
        return newIndex[vertex];
    };
    auto position = [&](uint32_t vertex) { return object.vertices[source[vertex]].position; };
    std::tuple<uint32_t, uint32_t, bool> runKey;
    for (const WorkFace& face : faces) {
        static const uint32_t kFan[2][3] = {{0, 1, 2}, {0, 2, 3}};
        // A triangle takes one pass of the fan, corners 0, 1, 2; a quad takes a second one,
        // corners 0, 2, 3.
        for (uint32_t t = 0; t < face.cornerCount - 2; ++t) {
            uint32_t a = face.corner[kFan[t][0]], b = face.corner[kFan[t][1]], c = face.corner[kFan[t][2]];
            if (a == b || b == c || a == c)
                continue;
            // Turns the triangle to agree with the face's stored normal. Corners (0,0,0), (1,0,0),
            // (0,1,0) have the cross product (0,0,1); with a stored normal of (0,0,-1) the dot
            // product is -1 and b and c change places. A product of zero, or a normal index out of
            // range, keeps the file's order.
            if (object.rawLayout && face.normal < object.normals.size()) {
                const float* p = position(a);
                const float* q = position(b);
                const float* r = position(c);
                const double e1[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
                const double e2[3] = {double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                const std::array<float, 3>& stored = object.normals[face.normal];
                if (n[0] * stored[0] + n[1] * stored[1] + n[2] * stored[2] < 0.0)
                    std::swap(b, c);
            }
            // Read before the indices are appended, so it is the number of the triangle about to
            // be added and can start a part.
            const uint32_t triangle = static_cast<uint32_t>(geometry.indices.size() / 3);
            geometry.indices.insert(geometry.indices.end(), {use(a), use(b), use(c)});
            const auto key = std::make_tuple(face.material, face.object, face.mirrored);
            // A part is opened only once a triangle survives, so a run whose triangles were all
            // dropped leaves no empty part.
            if (geometry.parts.empty() || key != runKey) {
                runKey = key;
                ObjectPart next = {};
                next.firstTriangle = triangle;
                next.material = face.material;
                next.mirrored = face.mirrored;
                next.sourceId = static_cast<int32_t>(animated ? face.object : geometry.parts.size());
                next.texture = -1;
                if (face.material < geometry.materials.size()) {
                    const RawMaterial& m = geometry.materials[face.material];
                    if (m.flags & RAW_MATERIAL_TEXTURED)
                        next.texture = m.textureIndex;
                }
                geometry.parts.push_back(next);
            }
            ObjectPart* part = &geometry.parts.back();
            ++part->triangleCount;
        }
    }
    return true;
}

// The block is a 16-bit count, then that many 6-byte records of a 16-bit word and a signed 32-bit
// value, then the images. The value is a colour, the size of an image of the record's own or, when
// negative, a step back to an earlier entry. Images carry no offsets, so each start is found by
// adding up the sizes before it.
std::vector<EmbeddedTextureEntry> ParseEmbeddedTextureBlock(const uint8_t* data, uint32_t size)
{
    std::vector<EmbeddedTextureEntry> entries;
    if (!data || size < 2)
        return entries;
    const uint32_t count = LoadU16(data);
    // A short block limits the records read, while the images still start where the declared count
    // puts them. With a count of 3 in a block of 14 bytes, two records are read and the image
    // offset is 20.
    const uint32_t listed = std::min(count, (size - 2) / 6);
    uint64_t at = 2 + uint64_t(count) * 6;  // the images follow the whole table
    for (uint32_t i = 0; i < listed; ++i) {
        const uint8_t* record = data + 2 + size_t(i) * 6;
        const uint16_t word = LoadU16(record);
        const int32_t value = static_cast<int32_t>(LoadU32(record + 2));
        EmbeddedTextureEntry entry = {};
        // The low 15 bits are the texture index and the top bit marks a colour: 0x8003 is a colour
        // for texture 3.
        entry.textureIndex = static_cast<uint16_t>(word & 0x7FFF);
        entry.colour = (word & 0x8000) != 0;
        entry.imageEntry = -1;
        if (entry.colour) {
            entry.colourValue = static_cast<uint32_t>(value);
        } else if (value >= 0) {
            // An image that runs past the block ends the table.
            if (at > size || uint64_t(value) > size - at)
                break;
            entry.imageEntry = static_cast<int32_t>(i);
            entry.imageOffset = static_cast<uint32_t>(at);
            entry.imageSize = static_cast<uint32_t>(value);
            at += uint64_t(value);
        } else {
            // -1 means the entry just before this one. The negation is done in 64 bits so that the
            // lowest 32-bit value does not overflow. A step beyond the first entry leaves
            // imageEntry at -1, as does a step to a colour.
            const int64_t back = -int64_t(value);
            if (back <= int64_t(entries.size())) {
                const EmbeddedTextureEntry& earlier = entries[entries.size() - size_t(back)];
                // Copies the earlier entry's own resolved number, so a chain of repeats leads
                // straight to the entry that holds the image.
                entry.imageEntry = earlier.colour ? -1 : earlier.imageEntry;
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

ObjectBuilder::ObjectBuilder(const RawObject& object, bool noSplit) : m_object(object), m_noSplit(noSplit) {}

// Each slot holds a reference of its own, including slots that repeat another entry's texture.
// Null slots come from failed loads and from entries without an image.
ObjectBuilder::~ObjectBuilder()
{
    for (Texture_* texture : m_entryTextures) {
        if (texture)
            texture->Release();
    }
    for (auto& named : m_named) {
        if (named.second)
            named.second->Release();
    }
    for (Material_* material : m_materials) {
        if (material)
            material->Release();
    }
    if (m_animation)
        ReleaseAnimationRef(&m_animation);
}

void ObjectBuilder::CreateEmbeddedTextures()
{
    for (const RawTaggedBlock& block : m_object.blocks) {
        if (block.tag == kObjectTextureBlockTag) {
            m_textureBlock = &block;
            break;
        }
    }
    if (!m_textureBlock)
        return;
    m_entries = ParseEmbeddedTextureBlock(m_textureBlock->data, m_textureBlock->size);
    // Kept parallel to m_entries, null where there is no texture; material creation uses a
    // position in one as the index into the other.
    m_entryTextures.assign(m_entries.size(), nullptr);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const EmbeddedTextureEntry& entry = m_entries[i];
        if (entry.imageEntry < 0)
            continue;
        Texture_* texture = nullptr;
        // An entry that names itself owns its image. Others name an earlier entry, whose texture
        // has been tried by now; if that failed, the repeat stays null too.
        if (size_t(entry.imageEntry) == i) {
            const std::vector<std::string>& names = m_object.textureNames;
            const char* cacheName = entry.textureIndex < names.size() && !names[entry.textureIndex].empty()
                                        ? names[entry.textureIndex].c_str()
                                        : nullptr;
            if (FAILED(CreateTextureFromImageMemory(m_textureBlock->data + entry.imageOffset, entry.imageSize,
                                                    nullptr, &texture, cacheName)))
                texture = nullptr;
        } else {
            texture = m_entryTextures[size_t(entry.imageEntry)];
            if (texture)
                texture->AddRef();
        }
        m_entryTextures[i] = texture;
    }
}

// The returned pointer is borrowed: the map keeps the reference until the builder is destroyed. A
// failed load is stored as null, so the same name is not tried again for the next material.
Texture_* ObjectBuilder::NamedTexture(int32_t index)
{
    const std::vector<std::string>& names = m_object.textureNames;
    if (index < 0 || size_t(index) >= names.size() || names[size_t(index)].empty())
        return nullptr;
    auto found = m_named.find(index);
    if (found != m_named.end())
        return found->second;
    Texture_* texture = nullptr;
    if (FAILED(LoadTexture(names[size_t(index)].c_str(), nullptr, &texture)))
        texture = nullptr;
    m_named.emplace(index, texture);
    return texture;
}

const EmbeddedTextureEntry* ObjectBuilder::EmbeddedEntry(int32_t index) const
{
    for (const EmbeddedTextureEntry& entry : m_entries) {
        if (int32_t(entry.textureIndex) == index)
            return &entry;
    }
    return nullptr;
}

// Looks for a texture by name first and falls back to the embedded entry, which supplies either an
// image or a plain colour. Returns null when the allocation fails.
Material_* ObjectBuilder::CreateMaterial(const RawMaterial& m)
{
    const uint32_t flags = m.flags;
    D3DMATERIAL8 d = {};
    for (int c = 0; c < 3; ++c) {
        (&d.Ambient.r)[c] = m.color[c] * m.ambient;
        (&d.Diffuse.r)[c] = m.color[c] * m.diffuse;
        (&d.Specular.r)[c] = m.secondColor[c] * m.specular;
    }
    d.Ambient.a = 1.0f;
    d.Specular.a = 1.0f;
    d.Diffuse.a = m.transparency == 0.0f ? 1.0f : 1.0f - m.transparency;

    Texture_* texture = nullptr;
    if ((flags & RAW_MATERIAL_TEXTURED) && m.textureIndex >= 0) {
        texture = NamedTexture(m.textureIndex);
        if (!texture) {
            if (const EmbeddedTextureEntry* entry = EmbeddedEntry(m.textureIndex)) {
                if (entry->colour) {
                    const uint32_t rgb = entry->colourValue;
                    for (int c = 0; c < 3; ++c) {
                        // The lowest byte is red: 0x00FF8000 gives red 0, green 128/255 and blue
                        // 1.
                        const float channel = float((rgb >> (8 * c)) & 0xFF) / 255.0f;
                        float& diffuse = (&d.Diffuse.r)[c];
                        // With tint the colour multiplies the diffuse colour already computed;
                        // without it the colour takes its place and only the diffuse strength is
                        // kept.
                        diffuse = (flags & RAW_MATERIAL_TINT) ? diffuse * channel : channel * m.diffuse;
                    }
                    d.Specular.r = d.Specular.g = d.Specular.b = 0.0f;
                } else {
                    texture = m_entryTextures[size_t(entry - m_entries.data())];
                }
            }
        }
    }
    // Done after an embedded colour has been applied but before the reflection case resets diffuse
    // to white, so the emissive colour keeps the material's own.
    if (flags & RAW_MATERIAL_SELF_LIT)
        d.Emissive = d.Diffuse;
    // Shininess is squared, 10 giving a power of 100, while values up to 1 get the fixed power 5.
    d.Power = m.shininess <= 1.0f ? 5.0f : m.shininess * m.shininess;
    const bool reflection = (flags & RAW_MATERIAL_REFLECTION_MAP) != 0;
    if (reflection && texture && !(flags & RAW_MATERIAL_TINT)) {
        d.Diffuse.r = d.Diffuse.g = d.Diffuse.b = 1.0f;
        d.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
        d.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    return new (std::nothrow) Material_(&d, reflection ? nullptr : texture, reflection ? texture : nullptr, nullptr,
                                        (flags & RAW_MATERIAL_TINT) != 0, (flags & RAW_MATERIAL_TWO_SIDED) != 0,
                                        (flags & RAW_MATERIAL_ALPHA_TEST) != 0, 1.0f, 1.0f, true,
                                        reflection ? 1 : 0);
}

// Makes a material the first time a part asks for it, so unused ones are not created.
// m_materialMade is separate from the pointer so that a failed creation is not repeated. The
// geometry must be prepared before, since its material list sets the sizes.
Material_* ObjectBuilder::MaterialAt(uint32_t index)
{
    if (index >= m_geometry.materials.size())
        return nullptr;
    if (m_materials.size() < m_geometry.materials.size()) {
        m_materials.resize(m_geometry.materials.size(), nullptr);
        m_materialMade.resize(m_geometry.materials.size(), false);
    }
    if (!m_materialMade[index]) {
        m_materialMade[index] = true;
        m_materials[index] = CreateMaterial(m_geometry.materials[index]);
    }
    return m_materials[index];
}

HRESULT ObjectBuilder::Build(LoadRecord* record, Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    // Unusable geometry is reported as S_OK with a null model, so callers have to look at the
    // pointer as well as the result.
    if (!PrepareObjectGeometry(m_object, m_noSplit, m_geometry))
        return S_OK;
    // Has to run before the first MaterialAt call, which may read the embedded entries and their
    // textures.
    CreateEmbeddedTextures();
    for (const RawTaggedBlock& block : m_object.blocks) {
        if (block.tag == kObjectAnimationTag) {
            if (!CreateAnimationFromEmbeddedBlock(block.data, block.size, &m_animation))
                m_animation = nullptr;
            // Only the first animation block counts, even when no animation could be made from it.
            break;
        }
    }

    std::vector<ModelPart> parts(m_geometry.parts.size(), ModelPart{});
    for (size_t k = 0; k < parts.size(); ++k) {
        const ObjectPart& in = m_geometry.parts[k];
        ModelPart& part = parts[k];
        part.firstFace = static_cast<int32_t>(in.firstTriangle);
        part.faceCount = static_cast<int32_t>(in.triangleCount);
        part.material = MaterialAt(in.material);
        part.reserved = in.mirrored ? 1 : 0;
        part.sourceId[0] = in.sourceId;
        part.sourceId[1] = in.texture;
        part.sourceId[2] = static_cast<int32_t>(in.material);
    }
    std::vector<ModelLightInput> lights(m_object.lights.size(), ModelLightInput{});
    for (size_t i = 0; i < lights.size(); ++i) {
        std::memcpy(lights[i].color, m_object.lights[i].color, sizeof lights[i].color);
        std::memcpy(lights[i].position, m_object.lights[i].position, sizeof lights[i].position);
    }

    // The constructor gives the load record's bytes back, and the blocks may lie in them.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept;
    for (const RawTaggedBlock& block : m_object.blocks) {
        // Animation and texture blocks have been used up by now; the others are copied under their
        // tags and attached once the model exists.
        if (block.tag != kObjectAnimationTag && block.tag != kObjectTextureBlockTag)
            kept.emplace_back(block.tag, std::vector<uint8_t>(block.data, block.data + (block.data ? block.size : 0)));
    }

    const std::vector<float>& vertices = m_geometry.vertices;
    const std::vector<uint32_t>& indices = m_geometry.indices;
    // Starts as a failure, so the code goes on only if the constructor reports success.
    HRESULT status = E_FAIL;
    *model = new (std::nothrow)
        Model_(m_noSplit, vertices.empty() ? nullptr : vertices.data(), nullptr, uint32_t(vertices.size() / 5),
               indices.empty() ? nullptr : indices.data(), uint32_t(indices.size() / 3),
               parts.empty() ? nullptr : parts.data(), uint32_t(parts.size()), m_animation, record, &status, true, 1,
               uint32_t(lights.size()), lights.empty() ? nullptr : lights.data(), true);
    if (!*model)
        return E_FAIL;
    if (status < 0)
        return status;

    Model_* built = *model;
    for (int i = 0; i < 3; ++i)
        built->m_blobOptions[i] = m_object.options[i];
    built->m_blobOptions[3] = 1;
    built->m_blobOptionValue = BitsToFloat(m_object.optionWord);
    // Names follow each other with their terminators, and one more NUL ends the list: "a" and "bc"
    // become a, NUL, b, c, NUL, NUL.
    std::vector<char> list;
    for (const std::string& name : m_object.textureNames) {
        if (name.empty())
            break;  // the list cannot hold an empty name
        list.insert(list.end(), name.c_str(), name.c_str() + name.size() + 1);
    }
    if (!list.empty()) {
        list.push_back('\0');
        ModelSetNameList(built, list.data());
    }
    for (const auto& block : kept)
        built->SetExtraData(block.first, block.second.data(), uint32_t(block.second.size()));
    return status;
}

HRESULT BuildObjectModel(const RawObject& object, bool noSplit, LoadRecord* record, Model_** model)
{
    ObjectBuilder builder(object, noSplit);
    return builder.Build(record, model);
}

// Tells the two layouts apart by the "O2C1" mark after any leading GUIDs. The o2c parser gets the
// whole payload, GUIDs included, while the raw parser gets what follows them. noSplit matters only
// to the former and textureRecords only to the latter.
bool ReadObjectPayload(const uint8_t* data, uint32_t size, bool textureRecords, bool noSplit, RawObject& object)
{
    object = RawObject();
    if (!data)
        return false;
    const uint32_t skip = SkipObjectGuids(data, size, 1);
    if (size - skip >= 4 && std::memcmp(data + skip, "O2C1", 4) == 0) {
        O2cObject o2c;
        if (!ParseO2cObject(data, size, noSplit, o2c))
            return false;
        ConvertO2cObject(o2c, object);
        return true;
    }
    return ParseRawObject(data + skip, size - skip, textureRecords, object);
}

// A payload that cannot be read gives S_OK with a null model, as unusable geometry does. Names
// passed in replace those of the object, while chunks are added behind its own blocks; since the
// first block with a tag is used for textures and animation, the object's own take precedence.
HRESULT BuildModelFromObjectPayload(const void* payload, uint32_t payloadSize, const char* textureNames,
                                    uint32_t textureNamesSize, const uint8_t* chunkBase,
                                    const ObjectChunkEntry* chunks, uint32_t chunkCount, bool noSplit,
                                    LoadRecord* record, Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    RawObject object;
    if (!ReadObjectPayload(static_cast<const uint8_t*>(payload), payload ? payloadSize : 0, false, noSplit, object))
        return S_OK;
    if (textureNames && textureNamesSize) {
        // NUL-terminated names up to an empty one or the end of the block.
        object.textureNames.clear();
        size_t at = 0;
        // The length is tested before the byte, so a last name without a terminator simply runs to
        // the end of the block.
        while (at < textureNamesSize && textureNames[at]) {
            size_t end = at;
            while (end < textureNamesSize && textureNames[end])
                ++end;
            object.textureNames.emplace_back(textureNames + at, end - at);
            at = end + 1;
        }
    }
    for (uint32_t i = 0; chunks && i < chunkCount; ++i) {
        // A chunk with a size but no base has no data to point at. An empty chunk is still added,
        // because its tag alone can mark the object as animated.
        if (chunks[i].size && !chunkBase)
            continue;
        // Stores a pointer, not a copy, so the chunk memory has to stay valid while the model is
        // being built.
        object.blocks.push_back({chunks[i].tag, chunkBase ? chunkBase + chunks[i].offset : nullptr, chunks[i].size});
    }
    return BuildObjectModel(object, noSplit, record, model);
}
