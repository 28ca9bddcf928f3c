/*
 * Reads an object in the raw layout into a RawObject and works out which faces meet across which
 * edges. ParseRawObject takes the counts from the head, picks the index widths, checks that all
 * arrays fit, and then lets the small readers consume them in stored order through one BlobReader,
 * so each reader must use exactly its record's size. SkipObjectGuids finds where a payload starts
 * after leading GUID copies. ComputeFaceAdjacency works on the finished records and replaces the
 * neighbours they hold.
 */
#include "engine/import/RawObject.h"

#include "engine/core/BlobReader.h"

#include <cstring>

const uint8_t kObjectGuid[16] = {0x0A, 0xD4, 0x00, 0x08, 0x9B, 0x27, 0xD3, 0x11,
                                 0x88, 0x28, 0x00, 0x60, 0x08, 0x57, 0xF4, 0x5C};

namespace {

// Stored sizes in bytes. Each has to equal what its reader consumes, skips included: a light is 12
// + 12 + 8 = 32.
constexpr uint32_t kHeadSize = 64;
constexpr uint32_t kLightSize = 32;
constexpr uint32_t kMaterialSize = 64;
constexpr uint32_t kTextureRecordSize = 256;
constexpr uint32_t kObjectRecordSize = 40;
constexpr uint32_t kUnreadRecordSize = 12;
constexpr uint32_t kNormalSize = 12;
// From this many vertices (or faces) on, indices are stored in 32 bits.
constexpr uint32_t kWideFrom = 65535;

void ReadLight(BlobReader& r, RawLight& light)
{
    r.F32s(light.color, 3);
    r.F32s(light.position, 3);
    r.Skip(8);
}

void ReadMaterial(BlobReader& r, RawMaterial& m)
{
    r.F32s(m.color, 3);
    r.F32s(m.secondColor, 3);
    m.transparency = r.F32();
    m.ambient = r.F32();
    m.diffuse = r.F32();
    m.specular = r.F32();
    m.shininess = r.F32();
    m.textureIndex = r.I32();
    m.flags = r.U32();
    r.Skip(12);
}

std::string ReadTextureRecord(BlobReader& r)
{
    const size_t start = r.Position();
    // The length byte and at most 255 characters fill the 256-byte record exactly. The seek then
    // reaches the next record however short the name is.
    const uint8_t length = r.U8();
    // The name ends at the length or at a NUL before it.
    const std::string name(r.Text(length).c_str());
    r.Seek(start + kTextureRecordSize);
    return name;
}

void ReadVertex(BlobReader& r, bool wide, RawVertex& v)
{
    r.F32s(v.position, 3);
    r.F32s(v.uv, 2);
    v.word = wide ? r.U32() : r.U16();
    v.flags = r.U16();
}

void ReadFace(BlobReader& r, bool wide, RawFace& f)
{
    r.Skip(4);
    // Four corners and four neighbours are stored for triangles too, so all faces of an object
    // have one size.
    for (uint32_t& corner : f.corner)
        corner = wide ? r.U32() : r.U16();
    for (uint32_t& neighbour : f.neighbour)
        neighbour = wide ? r.U32() : r.U16();
    f.flags = r.U16();
    f.normal = wide ? r.U32() : r.U16();
    f.material = r.U16();
    f.texture = r.U16();
}

}  // namespace

uint32_t SkipObjectGuids(const uint8_t* data, uint32_t size, uint32_t maxCopies)
{
    uint32_t at = 0;
    // The subtraction cannot wrap, because the offset grows only after 16 bytes were seen to
    // remain. With 40 bytes holding two copies it stops at 32, as 8 are too few for a third.
    for (uint32_t i = 0; i < maxCopies && data && size - at >= sizeof kObjectGuid; ++i) {
        if (std::memcmp(data + at, kObjectGuid, sizeof kObjectGuid) != 0)
            break;
        at += sizeof kObjectGuid;
    }
    return at;
}

bool ParseRawObject(const uint8_t* data, uint32_t size, bool textureRecords, RawObject& object)
{
    // This also clears the tagged blocks and options, which the parse does not fill, so a caller
    // sets them afterwards.
    object = RawObject();
    BlobReader r(data, size);
    uint32_t counts[8];
    for (uint32_t& count : counts)
        count = r.U32();
    r.Skip(kHeadSize - 32);
    if (!r.Ok())
        return false;
    // Without texture records the stored count is ignored, both in the size check and in the
    // reading.
    const uint32_t textureCount = textureRecords ? counts[2] : 0;
    const uint32_t vertexCount = counts[6];
    const uint32_t faceCount = counts[7];
    const bool wideVertices = vertexCount >= kWideFrom;
    // Many vertices widen both arrays, while many faces alone widen only the face records: 100
    // vertices and 70000 faces give 24-byte vertices and 46-byte faces.
    const bool wideFaces = wideVertices || faceCount >= kWideFrom;
    const uint32_t vertexSize = wideVertices ? 26 : 24;
    const uint32_t faceSize = wideFaces ? 46 : 28;

    // The whole layout must be there before anything is allocated for it.
    const uint64_t need = uint64_t(counts[0]) * kLightSize + uint64_t(counts[1]) * kMaterialSize +
                          uint64_t(textureCount) * kTextureRecordSize + uint64_t(counts[3]) * kObjectRecordSize +
                          uint64_t(counts[4]) * kUnreadRecordSize + uint64_t(counts[5]) * kNormalSize +
                          uint64_t(vertexCount) * vertexSize + uint64_t(faceCount) * faceSize;
    // The sum is in 64 bits, since 32-bit counts times record sizes could wrap to a small number
    // and pass.
    if (need > r.Remaining())
        return false;

    object.lights.resize(counts[0]);
    for (RawLight& light : object.lights)
        ReadLight(r, light);
    object.materials.resize(counts[1]);
    for (RawMaterial& material : object.materials)
        ReadMaterial(r, material);
    object.textureNames.reserve(textureCount);
    for (uint32_t i = 0; i < textureCount; ++i)
        object.textureNames.push_back(ReadTextureRecord(r));
    object.objects.resize(counts[3]);
    for (RawObjectRecord& record : object.objects) {
        r.Skip(24);
        record.vertexCount = r.U32();
        record.faceCount = r.I32();
        r.Skip(8);
    }
    r.Skip(size_t(counts[4]) * kUnreadRecordSize);
    object.normals.resize(counts[5]);
    for (auto& normal : object.normals)
        r.F32s(normal.data(), 3);
    object.vertices.resize(vertexCount);
    for (RawVertex& vertex : object.vertices)
        ReadVertex(r, wideVertices, vertex);
    object.faces.resize(faceCount);
    for (RawFace& face : object.faces)
        ReadFace(r, wideFaces, face);
    if (!r.Ok()) {
        object = RawObject();
        return false;
    }
    return true;
}

void ComputeFaceAdjacency(RawObject& object)
{
    const size_t vertexCount = object.vertices.size();
    std::vector<std::vector<uint32_t>> facesOf(vertexCount);
    for (uint32_t f = 0; f < object.faces.size(); ++f) {
        const RawFace& face = object.faces[f];
        for (uint32_t k = 0; k < face.CornerCount(); ++k) {
            std::vector<uint32_t>& list = facesOf[face.corner[k]];
            // Faces are visited in rising order, so looking at the last entry is enough to keep a
            // face that names a vertex twice from being listed twice.
            if (list.empty() || list.back() != f)
                list.push_back(f);
        }
    }
    for (uint32_t f = 0; f < object.faces.size(); ++f) {
        RawFace& face = object.faces[f];
        const uint32_t n = face.CornerCount();
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t a = face.corner[k];
            const uint32_t b = face.corner[(k + 1) % n];
            face.neighbour[k] = kNoNeighbour;
            // A face sharing the edge must also name its first corner, so that vertex's list
            // suffices. The list rises, so the lowest-numbered match wins.
            for (uint32_t g : facesOf[a]) {
                if (g == f)
                    continue;
                const RawFace& other = object.faces[g];
                const bool eitherWay = ((face.flags | other.flags) & RAW_FACE_UNORIENTED) != 0;
                const uint32_t m = other.CornerCount();
                bool shares = false;
                for (uint32_t j = 0; j < m && !shares; ++j) {
                    const uint32_t c = other.corner[j];
                    const uint32_t d = other.corner[(j + 1) % m];
                    // With faces (0, 1, 2) and (2, 1, 3), edge 1 of the first runs 1 to 2 and edge
                    // 0 of the second 2 to 1, so they become neighbours there.
                    shares = (c == b && d == a) || (eitherWay && c == a && d == b);
                }
                if (shares) {
                    face.neighbour[k] = g;
                    break;
                }
            }
            // Marking does not depend on a neighbour having been found, so hard edges on an open
            // border count too.
            if (face.flags & HardEdgeBit(k)) {
                object.vertices[a].flags |= kCreaseVertexFlags;
                object.vertices[b].flags |= kCreaseVertexFlags;
            }
        }
        // A triangle has no edge 3, so its last slot is reset rather than left with the stored
        // value.
        for (uint32_t k = n; k < 4; ++k)
            face.neighbour[k] = kNoNeighbour;
    }
}
