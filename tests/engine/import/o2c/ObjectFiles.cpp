/*
 * Turns small in-memory descriptions into the byte images that the object readers take, and builds
 * the raw records that tests fill by hand. A part's geometry collects in a Stream, whose bytes and
 * command count grow together. O2cPayload writes the part records first and their streams behind
 * them, and O2cFile puts a head in front and may compress the payload. RawObjectBytes lays out a
 * raw object record by record, and AcoFile places an object's bytes behind its header and blocks.
 * Offsets are taken from the buffers as they grow, so the order of the appends is part of the
 * format.
 */
#include "ObjectFiles.h"

#include <cstring>
#include <numeric>

namespace objtest {

Stream& Stream::Vertex(int16_t dx, int16_t dy, int16_t dz, int16_t du, int16_t dv)
{
    // x, y and z are always written, so that every command makes a vertex.
    uint16_t flags = 0x80 | 0x2 | 0x4 | 0x8;
    // Flag and value are left out together, here and in the writes below, so both places must test
    // the same deltas. Vertex(1, 2, 3, 0, 5) gives the flags 0xAE and four values, the last being
    // dv.
    if (du)
        flags |= 0x10;
    if (dv)
        flags |= 0x20;
    Bytes b;
    b.U16(flags).U16(uint16_t(dx)).U16(uint16_t(dy)).U16(uint16_t(dz));
    if (du)
        b.U16(uint16_t(du));
    if (dv)
        b.U16(uint16_t(dv));
    return Command(b);
}

Stream& Stream::Vertices(const std::vector<std::array<int16_t, 3>>& sums)
{
    // The stream's own sums must still be zero as well: a second call on the same stream would
    // count its first position from zero again and land in the wrong place.
    std::array<int16_t, 3> at = {0, 0, 0};
    for (const auto& s : sums) {
        // Positions become differences from the one before: {32767, 0, 0} followed by {0, 32767,
        // 0} writes -32767, 32767, 0. The cast cuts to 16 bits, so a step stays exact as long as
        // it fits int16_t.
        Vertex(int16_t(s[0] - at[0]), int16_t(s[1] - at[1]), int16_t(s[2] - at[2]));
        at = s;
    }
    return *this;
}

// Bytes and count must grow together, because O2cPayload writes the count into the part record and
// the bytes far behind it.
Stream& Stream::Command(const Bytes& b)
{
    bytes.Append(b.data);
    ++commands;
    return *this;
}

Stream& Stream::StoredQuad(uint32_t newest, const std::array<uint32_t, 4>& corners, bool hard)
{
    // The four hard-edge bits are split: three are the top bits of this word, the fourth is 0x4 of
    // the byte after it.
    const uint16_t flags = 0x1 | 0x100 | 0x400 | 0x800 | 0x1000 | (hard ? 0xE000 : 0);
    Bytes b;
    b.U16(flags).U8(uint8_t(0x1 | 0x2 | (hard ? 0x4 : 0)));
    // A corner is stored as its distance back from the newest vertex, in one byte: with newest 7,
    // corner 2 becomes 5. A corner may therefore lie at most 255 behind the newest vertex and not
    // after it.
    for (uint32_t c : corners)
        b.U8(uint8_t(newest - c));
    return Command(b);
}

std::vector<uint8_t> O2cPayload(const O2cSpec& spec)
{
    Bytes object;
    object.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).U32(spec.optionWord).U16(spec.flags);
    uint32_t vertices = 0, faces = 0;
    for (const O2cPartSpec& part : spec.parts) {
        vertices += part.vertexCount;
        faces += part.faceCount;
    }
    Bytes textures;
    for (const std::string& name : spec.textures)
        textures.Text(name, true);
    // The name's length counts its terminator, so "object" is written as 7. The texture names were
    // collected in a buffer of their own because their total size has to stand here, before the
    // text.
    object.U32(vertices).U32(faces).U16(uint16_t(spec.name.size() + 1)).U16(uint16_t(textures.data.size()));
    object.U16(uint16_t(spec.lights.size())).U16(uint16_t(spec.materials.size()));
    object.U16(uint16_t(spec.textures.size())).U16(uint16_t(spec.parts.size()));
    object.Text(spec.name, true).Append(textures.data);
    for (const O2cLightSpec& light : spec.lights)
        object.U8(light.color[0]).U8(light.color[1]).U8(light.color[2]).F32(light.position[0]).F32(light.position[1]).F32(light.position[2]);
    for (const O2cMaterialSpec& m : spec.materials) {
        object.U8(m.color[0]).U8(m.color[1]).U8(m.color[2]).U8(m.secondColor[0]).U8(m.secondColor[1]).U8(m.secondColor[2]);
        object.U16(m.opacity).U16(m.ambient).U16(m.diffuse).U16(m.specular).U16(m.shininess).U16(m.texture).U8(0).U8(m.flags);
    }
    for (const O2cPartSpec& part : spec.parts) {
        object.U8(part.instance ? 1 : 0);
        // An instance carries twelve transform floats and the number of its source part in place
        // of bounds and counts, and has no stream below.
        if (part.instance) {
            for (float f : part.transform)
                object.F32(f);
            object.U16(part.source);
        } else {
            for (float f : part.bounds)
                object.F32(f);
            object.U16(part.vertexCount).U16(part.faceCount).U16(part.stream.commands);
        }
    }
    // The streams follow after all part records, in the order of the parts. Nothing between them
    // marks where one ends; the command counts in the records tell that.
    for (const O2cPartSpec& part : spec.parts) {
        if (!part.instance)
            object.Append(part.stream.bytes.data);
    }

    Bytes payload;
    for (int i = 0; i < spec.guids; ++i)
        payload.Append(std::vector<uint8_t>(kObjectGuid, kObjectGuid + 16));
    // Leading guids shift the head, and the chunk offset counts from the start of the payload: one
    // guid puts the head at 16 and the object at 56.
    const uint32_t headAt = uint32_t(payload.data.size());
    const uint32_t chunksAt = headAt + 40 + uint32_t(object.data.size());
    Bytes chunks;
    for (const auto& chunk : spec.chunks)
        chunks.U32(chunk.first).U32(uint32_t(chunk.second.size())).Append(chunk.second);
    // The head is 40 bytes long, four of text and nine words, which chunksAt relies on. Without
    // chunks their offset is written as 0 and does not point at the payload's end.
    payload.Text("O2C1").U32(0).U32(1).U32(0).U32(0).U32(40).U32(0);
    payload.U32(spec.chunks.empty() ? 0 : chunksAt).U32(uint32_t(chunks.data.size())).U32(0);
    payload.Append(object.data).Append(chunks.data);
    return payload.data;
}

std::vector<uint8_t> O2cFile(const std::vector<uint8_t>& payload, bool compressed)
{
    const std::vector<uint8_t> body = compressed ? entrytest::ZlibCompress(payload) : payload;
    // The size field holds the length of the payload before compression in both cases. Four bytes
    // of text, four words and four zeros make up the 24 bytes that the head states.
    return Bytes().Text("o2c!").U32(0).U32(24).U32(compressed ? 1 : 0).U32(uint32_t(payload.size())).Zeros(4).Append(body).data;
}

O2cPartSpec CubePart()
{
    O2cPartSpec part;
    part.vertexCount = 8;
    part.faceCount = 6;
    std::vector<std::array<int16_t, 3>> corners;
    // The bits of i choose the corner: bit 0 is x, bit 1 y, bit 2 z, so corner 5 is (32767, 0,
    // 32767).
    for (int i = 0; i < 8; ++i)
        corners.push_back({int16_t((i & 1) ? 32767 : 0), int16_t((i & 2) ? 32767 : 0), int16_t((i & 4) ? 32767 : 0)});
    part.stream.Vertices(corners);
    // The corners run so that the right-hand normal points out of the cube: 0, 2, 3 on the side z
    // = 0 gives -z. Turning one quad round would make that side face inwards.
    const std::array<uint32_t, 4> quads[6] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& quad : quads)
        part.stream.StoredQuad(7, quad, true);
    return part;
}

std::vector<uint8_t> RawObjectBytes(const RawObject& o, bool textureRecords)
{
    // 65535 vertices widen the vertex words and the face records, as faces hold vertex numbers;
    // 65535 faces widen the faces alone.
    const bool wideVertices = o.vertices.size() >= 65535;
    const bool wideFaces = wideVertices || o.faces.size() >= 65535;
    Bytes b;
    // The header is 64 bytes, eight words and 32 zeros. The texture count is written even when the
    // name records are left out.
    b.U32(uint32_t(o.lights.size())).U32(uint32_t(o.materials.size())).U32(uint32_t(o.textureNames.size()));
    b.U32(uint32_t(o.objects.size())).U32(0).U32(uint32_t(o.normals.size())).U32(uint32_t(o.vertices.size()));
    b.U32(uint32_t(o.faces.size())).Zeros(32);
    for (const RawLight& l : o.lights) {
        for (float f : l.color)
            b.F32(f);
        for (float f : l.position)
            b.F32(f);
        b.Zeros(8);
    }
    for (const RawMaterial& m : o.materials) {
        for (float f : m.color)
            b.F32(f);
        for (float f : m.secondColor)
            b.F32(f);
        b.F32(m.transparency).F32(m.ambient).F32(m.diffuse).F32(m.specular).F32(m.shininess);
        b.U32(uint32_t(m.textureIndex)).U32(m.flags).Zeros(12);
    }
    if (textureRecords) {
        // A record is 256 bytes: length, text, zeros. Names must not exceed 255 characters, or the
        // unsigned padding size would wrap.
        for (const std::string& name : o.textureNames)
            b.U8(uint8_t(name.size())).Text(name).Zeros(255 - name.size());
    }
    // The face count may be negative, which marks a mirrored object; the cast keeps its bits, so
    // -2 is written as 0xFFFFFFFE.
    for (const RawObjectRecord& r : o.objects)
        b.Zeros(24).U32(r.vertexCount).U32(uint32_t(r.faceCount)).Zeros(8);
    for (const auto& n : o.normals)
        b.F32(n[0]).F32(n[1]).F32(n[2]);
    for (const RawVertex& v : o.vertices) {
        for (float f : v.position)
            b.F32(f);
        b.F32(v.uv[0]).F32(v.uv[1]);
        if (wideVertices)
            b.U32(v.word);
        else
            b.U16(uint16_t(v.word));
        b.U16(v.flags);
    }
    for (const RawFace& f : o.faces) {
        b.U32(0);
        for (uint32_t c : f.corner)
            wideFaces ? b.U32(c) : b.U16(uint16_t(c));
        for (uint32_t n : f.neighbour)
            wideFaces ? b.U32(n) : b.U16(uint16_t(n));
        b.U16(f.flags);
        wideFaces ? b.U32(f.normal) : b.U16(uint16_t(f.normal));
        b.U16(f.material).U16(f.texture);
    }
    return b.data;
}

std::vector<uint8_t> AcoFile(const std::vector<uint8_t>& object, const AcoSpec& spec)
{
    // The header has a fixed 256 bytes, so the first block starts at offset 256. The tag goes to
    // byte 1, and eight characters are copied from it whatever its length.
    std::vector<uint8_t> file(256, 0);
    std::memcpy(file.data() + 1, spec.tag.data(), 8);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = uint8_t(value >> (8 * i));
    };
    std::vector<std::array<uint32_t, 3>> entries;
    for (const auto& block : spec.blocks) {
        // The offset must be taken before the insert, while the file's end is still the block's
        // start.
        entries.push_back({block.first, uint32_t(file.size()), uint32_t(block.second.size())});
        file.insert(file.end(), block.second.begin(), block.second.end());
    }
    // The header keeps three entries; the fourth slot, at 72, holds the marker, the offset of the
    // continuation and the number of all entries, the first three included. Five blocks leave two
    // entries of 16 bytes at that offset.
    if (spec.continuedTable) {
        for (size_t i = 0; i < entries.size() && i < 3; ++i) {
            put(24 + 16 * i, entries[i][0]);
            put(28 + 16 * i, entries[i][1]);
            put(32 + 16 * i, entries[i][2]);
        }
        put(72, 0xFFFFFFFFu);
        put(76, uint32_t(file.size()));
        put(80, uint32_t(entries.size()));
        for (size_t i = 3; i < entries.size(); ++i) {
            Bytes e;
            e.U32(entries[i][0]).U32(entries[i][1]).U32(entries[i][2]).U32(0);
            file.insert(file.end(), e.data.begin(), e.data.end());
        }
    } else {
        // Four entries fill the bytes from 24 to 87. A fifth would reach into the flags at 92, so
        // longer lists need the continued table.
        for (size_t i = 0; i < entries.size(); ++i) {
            put(24 + 16 * i, entries[i][0]);
            put(28 + 16 * i, entries[i][1]);
            put(32 + 16 * i, entries[i][2]);
        }
    }
    put(92, spec.flags);
    put(108, spec.optionWord);
    put(220, uint32_t(file.size()));
    put(224, uint32_t(object.size()));
    uint32_t sum = 0;
    for (uint8_t byte : object)
        sum += byte;
    // The sum wraps at 32 bits. A nonzero adjustment makes it disagree with the object's bytes,
    // for tests of a wrong checksum.
    put(228, sum + uint32_t(spec.checksumAdjust));
    file.insert(file.end(), object.begin(), object.end());
    return file;
}

std::vector<uint8_t> EmbeddedAnimationBlock()
{
    std::vector<uint8_t> b(300, 0);
    auto put = [&](size_t at, uint32_t value) { std::memcpy(&b[at], &value, 4); };
    auto putF = [&](size_t at, float value) { std::memcpy(&b[at], &value, 4); };
    // The node's last field ends at 256, where the map begins, so the two offsets must move
    // together.
    const size_t node = 108, map = 256;
    putF(60, 15.0f);
    put(64, 1);    // nodes
    put(84, 2);    // map entries
    put(88, node);
    put(104, map);
    // The translation sits in the fourth row, so element 14 is the lift of 5 in z.
    const float post[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (int i = 0; i < 16; ++i)
        putF(node + 64 + 4 * size_t(i), post[i]);
    put(node + 144, 0xFFFFFFFFu);  // no parent
    put(map, 0);
    put(map + 4, 0xFFFFFFFFu);
    return b;
}

RawMaterial Material(float r, float g, float b, uint32_t flags, int32_t texture)
{
    RawMaterial m = {};
    m.color[0] = r;
    m.color[1] = g;
    m.color[2] = b;
    m.ambient = m.diffuse = 1.0f;
    m.textureIndex = texture;
    m.flags = flags;
    return m;
}

RawVertex Vertex(float x, float y, float z, float u, float v)
{
    return RawVertex{{x, y, z}, {u, v}, 0, 0};
}

RawFace Triangle(uint32_t a, uint32_t b, uint32_t c, uint16_t material, uint16_t flags)
{
    RawFace f = {};
    f.corner[0] = a;
    f.corner[1] = b;
    f.corner[2] = c;
    // A triangle repeats its first corner in the fourth place. Neighbours and normal start as
    // 0xFFFF, meaning none; ComputeFaceAdjacency can fill in the neighbours later.
    f.corner[3] = a;
    for (uint32_t& n : f.neighbour)
        n = 0xFFFF;
    f.flags = flags;
    f.normal = 0xFFFF;
    f.material = material;
    return f;
}

RawFace Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint16_t material, uint16_t flags)
{
    // Triangle supplies the defaults; the quad flag then makes the fourth corner count, and d
    // replaces the repeated first corner.
    RawFace f = Triangle(a, b, c, material, uint16_t(flags | RAW_FACE_QUAD));
    f.corner[3] = d;
    return f;
}

}  // namespace objtest
