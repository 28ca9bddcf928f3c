// Small 3D Studio files for the importer tests, made chunk by chunk.
#pragma once

#include "engine/core/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace importtest {

class Chunk {
public:
    explicit Chunk(uint16_t id) : m_id(id) {}

    Chunk& U8(uint8_t v)
    {
        m_data.push_back(v);
        return *this;
    }
    Chunk& U16(uint16_t v)
    {
        m_data.push_back(uint8_t(v));
        m_data.push_back(uint8_t(v >> 8));
        return *this;
    }
    Chunk& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Chunk& F32(float v) { return U32(FloatBits(v)); }
    Chunk& F32s(std::initializer_list<float> values)
    {
        for (float v : values)
            F32(v);
        return *this;
    }
    Chunk& Text(const std::string& text)
    {
        m_data.insert(m_data.end(), text.begin(), text.end());
        m_data.push_back(0);
        return *this;
    }
    Chunk& Add(const Chunk& child)
    {
        m_children.push_back(child);
        return *this;
    }

    // The six-byte header (id, size), the chunk's own data, then its children's bytes, in one
    // buffer of the whole size.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<std::vector<uint8_t>> children;
        size_t size = 6 + m_data.size();
        for (const Chunk& child : m_children) {
            children.push_back(child.Bytes());
            size += children.back().size();
        }
        std::vector<uint8_t> out(size);
        auto at = std::copy(m_data.begin(), m_data.end(), out.begin() + 6);
        for (const std::vector<uint8_t>& bytes : children)
            at = std::copy(bytes.begin(), bytes.end(), at);
        StoreU16(out.data(), m_id);
        StoreU32(out.data() + 2, static_cast<uint32_t>(out.size()));
        return out;
    }

private:
    uint16_t m_id;
    std::vector<uint8_t> m_data;
    std::vector<Chunk> m_children;
};

// A triangle-mesh object: vertices (x, y, z each), faces (a, b, c each), optional extras.
inline Chunk MeshObject(const std::string& name, const std::vector<float>& vertices,
                        const std::vector<uint16_t>& faces, std::initializer_list<Chunk> extras = {})
{
    Chunk vertexList(0x4110);
    vertexList.U16(static_cast<uint16_t>(vertices.size() / 3));
    for (float v : vertices)
        vertexList.F32(v);
    Chunk faceList(0x4120);
    faceList.U16(static_cast<uint16_t>(faces.size() / 3));
    for (size_t i = 0; i < faces.size(); i += 3)
        faceList.U16(faces[i]).U16(faces[i + 1]).U16(faces[i + 2]).U16(0);
    Chunk mesh(0x4100);
    mesh.Add(vertexList).Add(faceList);
    for (const Chunk& extra : extras)
        mesh.Add(extra);
    return Chunk(0x4000).Text(name).Add(mesh);
}

inline Chunk MaterialGroup(const std::string& name, std::initializer_list<uint16_t> faces)
{
    Chunk group(0x4130);
    group.Text(name).U16(static_cast<uint16_t>(faces.size()));
    for (uint16_t f : faces)
        group.U16(f);
    return group;
}

// A keyframer track with keys of (frame, value...) and no spline values.
inline Chunk Track(uint16_t id, std::initializer_list<std::initializer_list<float>> keys, uint16_t flags = 0)
{
    Chunk track(id);
    track.U16(flags).U32(0).U32(0).U32(static_cast<uint32_t>(keys.size()));
    for (const auto& key : keys) {
        auto v = key.begin();
        track.U32(static_cast<uint32_t>(*v++)).U16(0);
        for (; v != key.end(); ++v)
            track.F32(*v);
    }
    return track;
}

// A keyframer node of any kind: 0xB002 object, 0xB003 camera, 0xB004 its target, 0xB005 light,
// 0xB006 spotlight target, 0xB007 spotlight.
inline Chunk KeyframerNode(uint16_t kind, int16_t id, const std::string& name, int16_t parent,
                           std::initializer_list<Chunk> tracks = {})
{
    Chunk node(kind);
    node.Add(Chunk(0xB030).U16(uint16_t(id)));
    node.Add(Chunk(0xB010).Text(name).U16(0).U16(0).U16(uint16_t(parent)));
    for (const Chunk& track : tracks)
        node.Add(track);
    return node;
}

inline Chunk ObjectNode(int16_t id, const std::string& name, int16_t parent, std::initializer_list<Chunk> tracks = {})
{
    return KeyframerNode(0xB002, id, name, parent, tracks);
}

// The main chunk around an editor chunk and, when given, a keyframer chunk.
inline std::vector<uint8_t> File(std::initializer_list<Chunk> editor, std::initializer_list<Chunk> keyframer = {})
{
    Chunk main(0x4D4D);
    Chunk edit(0x3D3D);
    for (const Chunk& c : editor)
        edit.Add(c);
    main.Add(edit);
    if (keyframer.size()) {
        Chunk frames(0xB000);
        for (const Chunk& c : keyframer)
            frames.Add(c);
        main.Add(frames);
    }
    return main.Bytes();
}

}  // namespace importtest
