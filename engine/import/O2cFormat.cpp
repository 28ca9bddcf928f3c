/*
 * Reads o2c model files and builds engine models from them. LoadO2cModel runs the whole path:
 * ExtractO2cPayload unwraps the outer file, ParseO2cObject decodes the payload into parts,
 * ConvertO2cObject merges the parts into one raw object, and BuildObjectModel makes the model.
 * Geometry is stored as command streams whose vertices are running sums of deltas and whose faces
 * refer back from the newest vertex. All part headers come before the first stream, and the
 * streams carry no length, so they must be decoded in part order.
 */
#include "engine/import/O2cFormat.h"

#include "engine/core/BlobReader.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/CodecFloatingPoint.h"
#include "engine/import/InflateBlock.h"
#include "engine/import/ModelFileReaders.h"
#include "engine/import/ObjectBuilder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kOuterHeadSize = 20;
constexpr uint32_t kObjectHeadSize = 40;
// Three colour bytes and three floats of position: 3 + 12 = 15.
constexpr uint32_t kLightRecordSize = 15;
// Two colours of three bytes, six 16-bit values and two single bytes: 6 + 12 + 2 = 20.
constexpr uint32_t kMaterialRecordSize = 20;
// The flag byte, twelve floats of transform and the 16-bit source: 1 + 48 + 2 = 51.
constexpr uint32_t kInstanceHeaderSize = 51;
// The flag byte, ten floats of bounds and three 16-bit counts: 1 + 40 + 6 = 47. Both header sizes
// must match what ReadPartHeader consumes.
constexpr uint32_t kGeometryHeaderSize = 47;

// Command bits of a geometry stream.
enum : uint32_t {
    kHasOptions = 0x1,
    kDeltaBits = 0x3E,  // x, y, z, u, v: 0x2 to 0x20
    kHasMaterial = 0x40,
    kNoFace = 0x80,
    // The corners are taken in the order of the references; without this bit all but the first are
    // reversed.
    kStoredOrder = 0x100,
    // References take two bytes each instead of one.
    kWideReferences = 0x200,
    kFirstReference = 0x400,
    kSecondReference = 0x800,
    kThirdReference = 0x1000,
    kEdge0 = 0x2000,
    kEdgeA = 0x4000,
    kEdgeB = 0x8000,
};

// Face option bits.
enum : uint8_t {
    kOptionQuad = 0x1,
    kOptionFourthReference = 0x2,
    // The hard-edge bit that only quads use, for the one edge beyond the three that the command
    // word covers.
    kOptionEdge = 0x4,
    kOptionUnoriented = 0x8,
};

// Going through c_str ends the copy at the first NUL, so a length that counts padding does not put
// NULs into the name.
std::string CutAtNul(const std::string& text)
{
    return std::string(text.c_str());
}

// As many NUL-terminated names as the block holds, up to the count.
std::vector<std::string> ReadNames(const uint8_t* block, size_t length, uint32_t count)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (names.size() < count && at < length) {
        const void* nul = std::memchr(block + at, 0, length - at);
        // An unterminated last name is dropped: a block of "a", NUL, "b", NUL, "c" gives two names
        // even when three are asked for.
        if (!nul)
            break;
        const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - block);
        names.emplace_back(reinterpret_cast<const char*>(block + at), end - at);
        at = end + 1;
    }
    return names;
}

// The chunk list: {tag, size, bytes} records inside the stated length; one that would run past the
// payload ends it.
void ReadChunkList(const uint8_t* data, uint32_t size, uint32_t offset, uint32_t length,
                   std::vector<RawTaggedBlock>& blocks)
{
    // An offset of 0 means that the object has no chunk list.
    if (offset == 0 || offset >= size)
        return;
    // The sum is taken in 64 bits, so that a large offset and length cannot wrap round to a small
    // end.
    const uint64_t end = std::min<uint64_t>(uint64_t(offset) + length, size);
    uint64_t at = offset;
    while (at + 8 <= end) {
        const uint32_t tag = LoadU32(data + at);
        const uint32_t bytes = LoadU32(data + at + 4);
        // The loop condition keeps at + 8 within the payload, so the subtraction cannot go below
        // zero.
        if (bytes > size - (at + 8))
            break;
        blocks.push_back({tag, data + at + 8, bytes});
        at += 8 + uint64_t(bytes);
    }
}

void ReadPartHeader(BlobReader& r, O2cPart& part)
{
    part.instance = (r.U8() & 1) != 0;
    if (part.instance) {
        r.F32s(part.transform, 12);
        part.source = r.U16();
    } else {
        r.F32s(part.bounds, 10);
        part.vertexCount = r.U16();
        part.faceCount = r.U16();
        part.commandCount = r.U16();
    }
}

// Decodes one geometry part's command stream into its preallocated arrays.
bool DecodeGeometryStream(BlobReader& r, bool noSplit, O2cPart& part)
{
    part.vertices.clear();
    part.faces.clear();
    // Every command takes at least two bytes and adds at most one vertex and one face, so the
    // stream bounds what a damaged header's counts may set aside.
    const size_t commands = std::min<size_t>(part.commandCount, r.Remaining() / 2);
    part.vertices.reserve(std::min<size_t>(part.vertexCount, commands));
    part.faces.reserve(std::min<size_t>(part.faceCount, commands));
    // Running sums of x, y, z, u and v. They start at 0 and live through the whole stream, as does
    // the material below, so a command states only what changes.
    int16_t sums[5] = {};
    uint16_t material = 0;
    for (uint32_t c = 0; c < part.commandCount; ++c) {
        uint32_t command = r.U16();
        // A command without a face needs no reference, so these two bits together mark a word that
        // is passed over, and the next word is the real command.
        if ((command & kNoFace) && (command & kFirstReference))
            command = r.U16();
        const uint8_t options = (command & kHasOptions) ? r.U8() : 0;
        for (uint32_t i = 0; i < 5; ++i) {
            // Bit 0x2 belongs to x and 0x20 to v. A component without its bit reads nothing and
            // keeps its sum.
            if (command & (0x2u << i))
                sums[i] = static_cast<int16_t>(sums[i] + r.I16());
        }
        if (command & kHasMaterial)
            material = r.U16();
        const bool wide = (command & kWideReferences) != 0;
        // References count back from the newest vertex, and absent ones default to 0, 1, 2 and 3,
        // so a plain strip of vertices needs none. The calls below must stay in this order because
        // each may consume bytes of the stream.
        auto reference = [&](bool present, uint32_t otherwise) -> uint32_t {
            if (!present)
                return otherwise;
            return wide ? r.U16() : r.U8();
        };
        const bool quad = (options & kOptionQuad) != 0;
        const uint32_t first = reference(command & kFirstReference, 0);
        const uint32_t second = reference(command & kSecondReference, 1);
        const uint32_t third = reference(command & kThirdReference, 2);
        const uint32_t fourth = quad ? reference(options & kOptionFourthReference, 3) : 0;
        // Tested before any value read for this command is used to make a vertex or a face.
        if (!r.Ok())
            return false;

        // Any delta makes a new vertex. A command without one can still make a face from the
        // vertices already there.
        if (command & kDeltaBits) {
            if (part.vertices.size() >= part.vertexCount)
                return false;
            RawVertex vertex = {};
            const float* b = part.bounds;
            // Minimum and maximum of x, y, z, u, v.
            const float low[5] = {b[0], b[1], b[2], b[6], b[8]};
            const float high[5] = {b[3], b[4], b[5], b[7], b[9]};
            float values[5];
            // A sum of 0 gives the minimum and 32767 the maximum: with bounds 0 and 10, a sum of
            // 16384 gives about 5.0002. Negative sums land below the minimum.
            for (int i = 0; i < 5; ++i)
                values[i] = static_cast<float>(double(low[i]) + double(sums[i]) * (double(high[i]) - double(low[i])) /
                                                                    32767.0);
            std::memcpy(vertex.position, values, sizeof vertex.position);
            std::memcpy(vertex.uv, values + 3, sizeof vertex.uv);
            part.vertices.push_back(vertex);
        }
        if (command & kNoFace)
            continue;
        // The test for an empty vertex list must come before the next line, where size() - 1 would
        // wrap.
        if (part.faces.size() >= part.faceCount || part.vertices.empty())
            return false;
        const uint32_t newest = static_cast<uint32_t>(part.vertices.size() - 1);
        const uint32_t references[4] = {first, second, third, fourth};
        for (uint32_t i = 0; i < (quad ? 4u : 3u); ++i) {
            // A reference beyond the first vertex would make newest - reference wrap to a huge
            // index. Unused fourth references of triangles are not tested.
            if (references[i] > newest)
                return false;
        }
        O2cFace face = {};
        face.material = material;
        if (command & kStoredOrder) {
            for (uint32_t i = 0; i < 4; ++i)
                face.corner[i] = newest - references[i];
        } else if (quad) {
            // With newest at 10 and the default references, stored order gives corners 10, 9, 8, 7
            // and this order 10, 7, 8, 9; a triangle below gets 10, 8, 9.
            const uint32_t order[4] = {first, fourth, third, second};
            for (uint32_t i = 0; i < 4; ++i)
                face.corner[i] = newest - order[i];
        } else {
            const uint32_t order[3] = {first, third, second};
            for (uint32_t i = 0; i < 3; ++i)
                face.corner[i] = newest - order[i];
        }
        // A triangle repeats its first corner as the fourth, overwriting whatever the stored-order
        // branch put there.
        if (!quad)
            face.corner[3] = face.corner[0];
        if (quad)
            face.flags |= RAW_FACE_QUAD;
        if (options & kOptionUnoriented)
            face.flags |= RAW_FACE_UNORIENTED;
        // Hard edges are dropped altogether under noSplit. Otherwise edges 1 to 3 are reversed
        // just as the corners are: a quad has A, B, option in stored order and option, B, A in the
        // other.
        if (!noSplit) {
            bool edges[4] = {(command & kEdge0) != 0, false, false, false};
            if (command & kStoredOrder) {
                edges[1] = (command & kEdgeA) != 0;
                edges[2] = (command & kEdgeB) != 0;
                edges[3] = quad && (options & kOptionEdge);
            } else if (!quad) {
                edges[1] = (command & kEdgeB) != 0;
                edges[2] = (command & kEdgeA) != 0;
            } else {
                edges[1] = (options & kOptionEdge) != 0;
                edges[2] = (command & kEdgeB) != 0;
                edges[3] = (command & kEdgeA) != 0;
            }
            for (uint32_t k = 0; k < 4; ++k) {
                if (edges[k])
                    face.flags |= HardEdgeBit(k);
            }
        }
        part.faces.push_back(face);
    }
    return true;
}

// An instance part takes its source part's vertices under its transform (as points, with the
// homogeneous divide) and its faces.
bool FillInstance(const std::vector<O2cPart>& parts, size_t index, O2cPart& part)
{
    // Allowing only an earlier geometry part rules out self-references, chains and cycles of
    // instances, so a single pass fills them all.
    if (part.source >= index || parts[part.source].instance)
        return false;
    const O2cPart& source = parts[part.source];
    const float* m = part.transform;
    part.vertices = source.vertices;
    for (RawVertex& v : part.vertices) {
        const float x = v.position[0], y = v.position[1], z = v.position[2];
        float w = 1.0f;  // the fourth column is 0, 0, 0, 1
        float out[3];
        // The point is a row vector: (1, 0, 0) lands at m[0] + m[9], m[1] + m[10], m[2] + m[11],
        // the last three floats being the translation. Texture coordinates stay as copied.
        for (int c = 0; c < 3; ++c)
            out[c] = x * m[c] + y * m[3 + c] + z * m[6 + c] + m[9 + c];
        for (float& value : out)
            value /= w;
        std::memcpy(v.position, out, sizeof out);
    }
    part.faces = source.faces;
    return true;
}

}  // namespace

bool ExtractO2cPayload(const void* data, uint32_t size, std::vector<uint8_t>& payload)
{
    payload.clear();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < kOuterHeadSize || std::memcmp(bytes, "o2c!", 4) != 0 || LoadU32(bytes + 4) != 0)
        return false;
    const uint32_t offset = LoadU32(bytes + 8);
    const uint32_t compression = LoadU32(bytes + 12);
    const uint32_t payloadSize = LoadU32(bytes + 16);
    if (offset > size)
        return false;
    if (compression == 0) {
        // Written as a subtraction because offset + payloadSize could wrap; the test above keeps
        // it from going below zero.
        if (payloadSize > size - offset)
            return false;
        payload.assign(bytes + offset, bytes + offset + payloadSize);
        return true;
    }
    if (compression != 1)
        return false;
    return InflateBlock(bytes + offset, size - offset, payloadSize, DeflateWrapping::Zlib, payload);
}

// Looks only for the signature behind any leading GUIDs. ParseO2cObject asks for more, such as the
// full 40-byte head, so it may still refuse what passes here.
bool IsO2cObject(const uint8_t* data, uint32_t size)
{
    const uint32_t at = SkipObjectGuids(data, size, 2);
    return data && size - at >= 4 && std::memcmp(data + at, "O2C1", 4) == 0;
}

// Reads the payload in file order: head, names, lights, materials, part headers, streams. The
// object is reset first, but after a false answer it may hold what was read up to then.
bool ParseO2cObject(const uint8_t* data, uint32_t size, bool noSplit, O2cObject& object)
{
    object = O2cObject();
    CodecFloatingPointScope floatingPoint;
    if (!data)
        return false;
    const uint32_t head = SkipObjectGuids(data, size, 2);
    if (size - head < kObjectHeadSize || std::memcmp(data + head, "O2C1", 4) != 0)
        return false;
    const uint32_t objectOffset = LoadU32(data + head + 20);
    ReadChunkList(data, size, LoadU32(data + head + 28), LoadU32(data + head + 32), object.blocks);

    BlobReader r(data, size);
    // The object offset counts from the head. Adding in 64 bits keeps a huge offset from wrapping
    // past the test, after which the 32-bit sum for Seek is exact.
    if (uint64_t(head) + objectOffset > size || !r.Seek(head + objectOffset))
        return false;
    r.F32s(object.points[0], 3);
    r.F32s(object.points[1], 3);
    object.optionWord = r.U32();
    object.flags = r.U16();
    r.U32();  // total vertex and face counts: the parts' own counts decide
    r.U32();
    const uint16_t nameLength = r.U16();
    const uint16_t textureBlockLength = r.U16();
    const uint16_t lightCount = r.U16();
    const uint16_t materialCount = r.U16();
    const uint16_t textureCount = r.U16();
    const uint16_t partCount = r.U16();
    object.name = CutAtNul(r.Text(nameLength));
    // ReadNames works on the raw bytes rather than through the reader, so the block has to be
    // known to be present first.
    if (!r.Need(textureBlockLength))
        return false;
    object.textureNames = ReadNames(data + r.Position(), textureBlockLength, textureCount);
    // Moves on by the stated length, even where the names ended sooner, so that the lights are
    // read from the right place.
    r.Skip(textureBlockLength);
    // Both tables are checked against the remaining data before anything is resized, so a false
    // count of 65535 materials does not allocate them.
    if (!r.NeedRecords(lightCount, kLightRecordSize) || !r.NeedRecords(materialCount, kMaterialRecordSize))
        return false;
    object.lights.resize(lightCount);
    for (O2cLight& light : object.lights) {
        for (uint8_t& c : light.color)
            c = r.U8();
        r.F32s(light.position, 3);
    }
    object.materials.resize(materialCount);
    for (O2cMaterial& m : object.materials) {
        for (uint8_t& c : m.color)
            c = r.U8();
        for (uint8_t& c : m.secondColor)
            c = r.U8();
        m.opacity = r.U16();
        m.ambient = r.U16();
        m.diffuse = r.U16();
        m.specular = r.U16();
        m.shininess = r.U16();
        m.texture = r.U16();
        // Read only to keep in step with the 20-byte record.
        r.U8();
        m.flags = r.U8();
    }
    if (!r.Ok())
        return false;

    // Part headers as far as the data holds them.
    for (uint32_t i = 0; i < partCount && r.Remaining() > 0; ++i) {
        // Peeks at the flag byte without consuming it, because the header's size depends on it;
        // ReadPartHeader then reads the byte again.
        const bool instance = (data[r.Position()] & 1) != 0;
        if (r.Remaining() < (instance ? kInstanceHeaderSize : kGeometryHeaderSize))
            break;
        O2cPart part;
        ReadPartHeader(r, part);
        object.parts.push_back(std::move(part));
    }

    // The streams of the geometry parts, in part order; a failing one drops itself and the rest.
    for (size_t i = 0; i < object.parts.size(); ++i) {
        O2cPart& part = object.parts[i];
        if (part.instance)
            continue;
        if (!DecodeGeometryStream(r, noSplit, part)) {
            // Where a failed stream ends is unknown, so the next one cannot be found. Parts before
            // i are kept, and any instance among them can only use a still earlier part.
            object.parts.resize(i);
            break;
        }
    }
    // An instance of a part that is not an earlier geometry part stays empty, so that the parts
    // after it keep their numbers.
    for (size_t i = 0; i < object.parts.size(); ++i) {
        O2cPart& part = object.parts[i];
        if (part.instance && !FillInstance(object.parts, i, part)) {
            part.vertices.clear();
            part.faces.clear();
        }
    }
    return !object.parts.empty();
}

void ConvertO2cObject(const O2cObject& o2c, RawObject& raw)
{
    raw = RawObject();
    raw.rawLayout = false;
    // Bits 1 to 3 of the flags become options 0 to 2: flags of 0x6 give 1, 1, 0. Bit 0 is not
    // carried over.
    for (int i = 0; i < 3; ++i)
        raw.options[i] = static_cast<uint8_t>((o2c.flags >> (i + 1)) & 1);
    raw.optionWord = o2c.optionWord;
    for (const O2cLight& in : o2c.lights) {
        RawLight light = {};
        for (int c = 0; c < 3; ++c) {
            light.color[c] = in.color[c] / 255.0f;
            light.position[c] = in.position[c];
        }
        raw.lights.push_back(light);
    }
    for (const O2cMaterial& in : o2c.materials) {
        RawMaterial m = {};
        for (int c = 0; c < 3; ++c) {
            m.color[c] = in.color[c] / 255.0f;
            m.secondColor[c] = in.secondColor[c] / 255.0f;
        }
        // A stored 0 counts as opaque, and 49152 gives a transparency of 0.25. Even 65535 leaves
        // 1/65536, which is not zero, so faces of that material are marked transparent below.
        m.transparency = in.opacity == 0 ? 0.0f : 1.0f - in.opacity / 65536.0f;
        // These four are fixed-point values with 256 as 1.0, so 384 becomes 1.5.
        m.ambient = in.ambient / 256.0f;
        m.diffuse = in.diffuse / 256.0f;
        m.specular = in.specular / 256.0f;
        m.shininess = in.shininess / 256.0f;
        m.textureIndex = in.texture;
        m.flags = in.flags;
        raw.materials.push_back(m);
    }
    raw.textureNames = o2c.textureNames;
    for (const O2cPart& part : o2c.parts) {
        // Corners are numbered within their part, while the raw object has one common vertex list.
        // With 100 vertices already present, corner 3 of this part becomes 103, so the base must
        // be taken before the part's vertices are added.
        const uint32_t base = static_cast<uint32_t>(raw.vertices.size());
        // An empty part is entered too, with counts of 0, so that the later parts keep their
        // numbers.
        raw.objects.push_back({static_cast<uint32_t>(part.vertices.size()), static_cast<int32_t>(part.faces.size())});
        raw.vertices.insert(raw.vertices.end(), part.vertices.begin(), part.vertices.end());
        for (const O2cFace& in : part.faces) {
            RawFace face = {};
            for (int k = 0; k < 4; ++k)
                face.corner[k] = in.corner[k] + base;
            face.material = in.material;
            face.flags = in.flags;
            // The texture and the material-dependent flags are copied to each face. A face whose
            // material index lies beyond the list keeps texture 0 and only the flags from its
            // stream.
            if (in.material < raw.materials.size()) {
                const RawMaterial& m = raw.materials[in.material];
                face.texture = static_cast<uint16_t>(m.textureIndex);
                if (m.flags & RAW_MATERIAL_TEXTURED)
                    face.flags |= RAW_FACE_TEXTURED;
                if (m.transparency != 0.0f)
                    face.flags |= RAW_FACE_TRANSPARENT;
                if (m.flags & RAW_MATERIAL_ALPHA_TEST)
                    face.flags |= RAW_FACE_ALPHA_TEST;
                if (m.flags & RAW_MATERIAL_REFLECTION_MAP)
                    face.flags |= RAW_FACE_REFLECTION_MAP;
            }
            raw.faces.push_back(face);
        }
    }
    raw.blocks = o2c.blocks;
    // Has to come last, when all faces are present and their corners use the common numbering.
    ComputeFaceAdjacency(raw);
}

HRESULT LoadO2cModel(const void* data, uint32_t size, bool noSplit, LoadRecord* record, Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    // Declared at function level so that it outlives the build: the tagged blocks are made from
    // addresses inside it.
    std::vector<uint8_t> payload;
    if (!ExtractO2cPayload(data, size, payload))
        return S_OK;
    O2cObject object;
    if (!ParseO2cObject(payload.data(), static_cast<uint32_t>(payload.size()), noSplit, object))
        return S_OK;
    RawObject raw;
    ConvertO2cObject(object, raw);
    return BuildObjectModel(raw, noSplit, record, model);
}
