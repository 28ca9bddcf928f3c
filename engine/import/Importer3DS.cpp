/*
 * Turns the bytes of a 3DS model file into a Scene3DS of meshes, materials, lights and keyframer
 * nodes. The reader descends the tree of nested chunks, one method per kind of container, with a
 * walker stepping through the child chunks and a BlobReader taking the values inside one chunk.
 * Parts are built in local objects and join the scene once their chunk has been read through
 * without damage. A damage flag shared by the methods ends the walks, and the first damage found
 * becomes the reported reason. A caller gets either a scene with at least one mesh or an emptied
 * scene and a failure reason.
 */
#include "engine/import/Importer3DS.h"

#include "engine/core/BlobReader.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/Chunk3DS.h"
#include "engine/import/KeyframerNodes3DS.h"

#include <algorithm>
#include <cstdio>

namespace {

// Ids have the 16-bit width of the id in a chunk header. Some appear under several parents, such
// as kPercent in shininess and in maps, so an id has its meaning only together with the chunk that
// holds it.
enum : uint16_t {
    kMain = 0x4D4D,
    kMainAlternative = 0xC23D,
    kVersion = 0x0002,
    kEditor = 0x3D3D,
    kKeyframer = 0xB000,
    kMasterScale = 0x0100,
    kObject = 0x4000,
    kTriangleMesh = 0x4100,
    kVertexList = 0x4110,
    kFaceList = 0x4120,
    kMaterialGroup = 0x4130,
    kTexCoords = 0x4140,
    kMeshMatrix = 0x4160,
    kLight = 0x4600,
    kSpotlight = 0x4610,
    kLightOff = 0x4620,
    kLightMultiplier = 0x465B,
    kColorFloat = 0x0010,
    kColorBytes = 0x0011,
    kColorBytesGamma = 0x0012,
    kColorFloatGamma = 0x0013,
    kPercent = 0x0030,
    kMaterial = 0xAFFF,
    kMaterialName = 0xA000,
    kAmbient = 0xA010,
    kDiffuse = 0xA020,
    kSpecular = 0xA030,
    kShininess = 0xA040,
    kShininessStrength = 0xA041,
    kTransparency = 0xA050,
    kSelfIllumination = 0xA084,
    kSelfIlluminationOn = 0xA080,
    kTwoSided = 0xA081,
    kTextureMap = 0xA200,
    kOpacityMap = 0xA210,
    kReflectionMap = 0xA220,
    kBumpMap = 0xA230,
    kMapFileName = 0xA300,
    kMapUScale = 0xA354,
    kMapVScale = 0xA356,
    kMapUOffset = 0xA358,
    kMapVOffset = 0xA35A,
    kMapRotation = 0xA35C,
    kObjectNode = 0xB002,
    kCameraNode = 0xB003,
    kCameraTargetNode = 0xB004,
    kLightNode = 0xB005,
    kSpotTargetNode = 0xB006,
    kSpotlightNode = 0xB007,
    kNodeHeader = 0xB010,
    kInstanceName = 0xB011,
    kPivot = 0xB013,
    kPositionTrack = 0xB020,
    kRotationTrack = 0xB021,
    kScaleTrack = 0xB022,
    kRollTrack = 0xB024,
    kNodeId = 0xB030,
};

// The keyframer's node chunks.
struct NodeChunk {
    uint16_t id;
    NodeKind3DS kind;
};
constexpr NodeChunk kNodeChunks[] = {
    {kObjectNode, NodeKind3DS::Object},
    {kCameraNode, NodeKind3DS::Camera},
    {kCameraTargetNode, NodeKind3DS::CameraTarget},
    {kLightNode, NodeKind3DS::Light},
    {kSpotlightNode, NodeKind3DS::Spotlight},
    {kSpotTargetNode, NodeKind3DS::SpotTarget},
};

// Longest names accepted, in characters without the terminator. Exceeding one is not damage: the
// object, group or name concerned is left out and reading goes on.
constexpr size_t kObjectNameLimit = 10;
constexpr size_t kMaterialNameLimit = 16;
constexpr size_t kMapNameLimit = 12;
// A track that states more keys than this is taken as having none, and the file is still read.
constexpr uint32_t kTrackKeyLimit = 0xFFFF;

// Walks one file once. The scene is filled in place, so after a failed Read it can hold the parts
// read before the damage, and the caller has to empty it.
class Reader3DS {
public:
    Reader3DS(const uint8_t* data, size_t size, Scene3DS& scene) : m_data(data), m_size(size), m_scene(scene) {}

    // False for a file whose contents do not fit their chunks or name what is not there.
    bool Read()
    {
        // Each walker reports to the same m_misfit, so a chunk that does not fit is known to
        // Failure() whatever its depth. A misfit does not set m_damaged: a file with a usable mesh
        // still loads.
        ChunkWalker3DS top(m_data, 0, m_size, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && top.Next(chunk)) {
            if (chunk.id == kMain || chunk.id == kMainAlternative) {
                ChunkWalker3DS main(m_data, chunk.begin, chunk.end, &m_misfit);
                Chunk3DS inner;
                while (!m_damaged && main.Next(inner))
                    ReadSection(inner);
            } else {
                // An editor or keyframer section standing at the top level, without a main chunk
                // around it, is read in the same way.
                ReadSection(chunk);
            }
        }
        if (m_damaged)
            return false;
        // Nodes are settled after the whole walk, when the list is complete, because a node may
        // stand before the one it names as its parent.
        Settle3DSNodes(m_scene.nodes);
        return true;
    }

    // Why the file was refused: the damage found, else (for a file without meshes) a chunk that
    // did not fit where it stands, else that there is no mesh.
    ModelFileFailure Failure() const
    {
        if (m_failure.reason != ModelFileReason::None || !m_misfit.found)
            return m_failure.reason != ModelFileReason::None ? m_failure
                                                             : ModelFileFailure{ModelFileReason::StudioNoMesh, {}, 0};
        // The file counts as cut off when the misfit's space ends with the file and its stated end
        // lies beyond. A chunk said to end at 5000 in a file of 4096 bytes gives the arguments
        // "5000" and "4096". A misfit inside a shorter parent gets the other reason.
        if (m_misfit.end == m_size && m_misfit.statedEnd > m_size)
            return {ModelFileReason::StudioCutOff, {std::to_string(m_misfit.statedEnd), std::to_string(m_size)}, 0};
        return {ModelFileReason::StudioChunkPastParent, {ChunkName(m_misfit.id)}, 0};
    }

private:
    static std::string ChunkName(uint16_t id)
    {
        // Four hex digits and the terminator need 5 bytes, as a 16-bit id has no more digits:
        // 0x0100 becomes "0100".
        char name[8];
        std::snprintf(name, sizeof name, "%04X", static_cast<unsigned>(id));
        return name;
    }

    // Opens a chunk for reading and notes its id for the damage message. Check names the chunk
    // opened last, so a reader has to be checked before a different chunk is opened, or the wrong
    // id would be reported.
    BlobReader Contents(const Chunk3DS& chunk)
    {
        m_reading = chunk.id;
        return BlobReader(m_data + chunk.begin, chunk.end - chunk.begin);
    }

    // The first damage found is the file's reason.
    void Damaged(ModelFileReason reason, std::vector<std::string> arguments)
    {
        if (!m_damaged)
            m_failure = {reason, std::move(arguments), 0};
        m_damaged = true;
    }

    // Reads stay inside their chunk; a read that would leave it marks the file damaged.
    bool Check(const BlobReader& r)
    {
        if (!r.Ok())
            Damaged(ModelFileReason::StudioChunkOverrun, {ChunkName(m_reading)});
        // Also false for damage found earlier, so a value is not stored once the file has been
        // given up.
        return !m_damaged;
    }

    void ReadSection(const Chunk3DS& chunk)
    {
        if (chunk.id == kEditor)
            ReadEditor(chunk);
        else if (chunk.id == kKeyframer)
            ReadKeyframer(chunk);
    }

    void ReadEditor(const Chunk3DS& editor)
    {
        ChunkWalker3DS walker(m_data, editor.begin, editor.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            if (chunk.id == kMasterScale) {
                BlobReader r = Contents(chunk);
                const float scale = r.F32();
                if (Check(r))
                    m_scene.masterScale = scale;
            } else if (chunk.id == kObject) {
                ReadObject(chunk);
            } else if (chunk.id == kMaterial) {
                ReadMaterial(chunk);
            }
        }
    }

    // An object is a zero-terminated name followed directly by its sub-chunks. The name is handed
    // on to the mesh; a light is stored without it.
    void ReadObject(const Chunk3DS& object)
    {
        BlobReader r = Contents(object);
        const std::string name = r.CString();
        // An overlong name skips the whole object with its meshes and lights, but does not refuse
        // the file.
        if (!Check(r) || name.size() > kObjectNameLimit)
            return;
        // The reader now stands behind the name's terminator, where the first sub-chunk begins:
        // "Box01" takes 6 bytes, so the walk starts at object.begin + 6.
        ChunkWalker3DS walker(m_data, object.begin + r.Position(), object.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            if (chunk.id == kTriangleMesh)
                ReadMesh(chunk, name);
            else if (chunk.id == kLight)
                ReadLight(chunk);
        }
    }

    // Collects one mesh from its sub-chunks, which may come in any order, then checks the indices
    // between them. The mesh joins the scene at the very end, so later code can use its face and
    // group indices without testing them again.
    void ReadMesh(const Chunk3DS& meshChunk, const std::string& name)
    {
        Mesh3DS mesh;
        mesh.name = name;
        // The first vertex list, face list and coordinate list count, and repeats are skipped.
        // Material groups add up instead, and of several matrices the last one stays.
        bool haveVertices = false, haveFaces = false, haveTexCoords = false;
        ChunkWalker3DS walker(m_data, meshChunk.begin, meshChunk.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            BlobReader r = Contents(chunk);
            if (chunk.id == kVertexList && !haveVertices) {
                haveVertices = true;
                const uint16_t count = r.U16();
                // A vertex is three 4-byte floats. The count is tested against the chunk before
                // the resize, so a wrong count does not lead to a large allocation.
                if (r.NeedRecords(count, 12)) {
                    mesh.vertices.resize(size_t(count) * 3);
                    r.F32s(mesh.vertices.data(), mesh.vertices.size());
                }
                Check(r);
            } else if (chunk.id == kFaceList && !haveFaces) {
                haveFaces = true;
                const uint16_t count = r.U16();
                // A face is four 16-bit values: three corners and the flags.
                if (r.NeedRecords(count, 8)) {
                    mesh.faces.resize(count);
                    for (Face3DS& face : mesh.faces) {
                        face.a = r.U16();
                        face.b = r.U16();
                        face.c = r.U16();
                        face.flags = r.U16();
                    }
                }
                // This check has to precede the walk below, whose start is taken from the reader's
                // position.
                if (!Check(r))
                    return;
                // Sub-chunks follow the face records: with 2 faces they start 2 + 2 * 8 = 18 bytes
                // into the chunk.
                ChunkWalker3DS groups(m_data, chunk.begin + r.Position(), chunk.end, &m_misfit);
                Chunk3DS group;
                while (!m_damaged && groups.Next(group)) {
                    if (group.id == kMaterialGroup)
                        ReadMaterialGroup(group, mesh);
                }
            } else if (chunk.id == kMaterialGroup) {
                // Groups standing directly in the mesh are accepted as well as those inside the
                // face list.
                ReadMaterialGroup(chunk, mesh);
            } else if (chunk.id == kTexCoords && !haveTexCoords) {
                haveTexCoords = true;
                const uint16_t count = r.U16();
                if (r.NeedRecords(count, 8)) {
                    mesh.texCoords.resize(size_t(count) * 2);
                    for (size_t i = 0; i < count; ++i) {
                        mesh.texCoords[2 * i] = r.F32();
                        // The vertical coordinate is flipped: a stored 0.25 becomes 0.75.
                        mesh.texCoords[2 * i + 1] = 1.0f - r.F32();
                    }
                }
                Check(r);
            } else if (chunk.id == kMeshMatrix) {
                // Read into a local array first, so a matrix that is cut short leaves the mesh's
                // own values untouched.
                float m[12];
                r.F32s(m, 12);
                if (Check(r))
                    std::copy(m, m + 12, &mesh.matrix[0][0]);
            }
        }
        if (m_damaged)
            return;
        // The tests wait until here because a face list may stand before the vertex list, and a
        // group before the faces it names.
        const size_t vertexCount = mesh.vertices.size() / 3;
        // Coordinates that do not match the vertices one to one are not used.
        if (mesh.texCoords.size() / 2 != vertexCount)
            mesh.texCoords.clear();
        for (const Face3DS& face : mesh.faces) {
            for (const uint16_t corner : {face.a, face.b, face.c}) {
                // With 8 vertices the corners 0 to 7 are valid, and a corner of 8 refuses the
                // whole file, not just this mesh.
                if (corner >= vertexCount) {
                    Damaged(ModelFileReason::StudioFaceVertex,
                            {mesh.name, std::to_string(corner), std::to_string(vertexCount)});
                    return;
                }
            }
        }
        for (const MaterialGroup3DS& group : mesh.groups) {
            for (uint16_t f : group.faces) {
                // Groups hold indices into mesh.faces, so without faces any group entry is damage.
                if (f >= mesh.faces.size()) {
                    Damaged(ModelFileReason::StudioGroupFace,
                            {group.name, mesh.name, std::to_string(f), std::to_string(mesh.faces.size())});
                    return;
                }
            }
        }
        // A mesh with vertices but no faces, or with neither, is dropped quietly. Faces without
        // vertices do not get this far, since even corner 0 fails the test above.
        if (vertexCount == 0 || mesh.faces.empty())
            return;
        m_scene.meshes.push_back(std::move(mesh));
    }

    // Reads a material name and the 16-bit indices of the faces that use it. The indices are
    // stored untested here; ReadMesh tests them once the faces are known.
    void ReadMaterialGroup(const Chunk3DS& chunk, Mesh3DS& mesh)
    {
        BlobReader r = Contents(chunk);
        MaterialGroup3DS group;
        group.name = r.CString();
        const uint16_t count = r.U16();
        if (r.NeedRecords(count, 2)) {
            group.faces.resize(count);
            for (uint16_t& face : group.faces)
                face = r.U16();
        }
        // A group with an overlong name is dropped while the mesh keeps its faces. A group with no
        // faces is kept.
        if (Check(r) && group.name.size() <= kMaterialNameLimit)
            mesh.groups.push_back(std::move(group));
    }

    // A light starts with its position, three floats, so its sub-chunks begin 12 bytes in. Values
    // without a sub-chunk keep the defaults of Light3DS.
    void ReadLight(const Chunk3DS& lightChunk)
    {
        Light3DS light;
        BlobReader r = Contents(lightChunk);
        r.F32s(light.position, 3);
        if (!Check(r))
            return;
        ChunkWalker3DS walker(m_data, lightChunk.begin + r.Position(), lightChunk.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            BlobReader c = Contents(chunk);
            if (chunk.id == kColorFloat) {
                c.F32s(light.color, 3);
            } else if (chunk.id == kSpotlight) {
                // The presence of this chunk makes the light a spotlight. Its target is read here,
                // and whatever follows in the chunk is left alone.
                c.F32s(light.target, 3);
                light.spot = true;
            } else if (chunk.id == kLightOff) {
                // The chunk's presence is the whole message, so nothing is read from it.
                light.off = true;
            } else if (chunk.id == kLightMultiplier) {
                light.multiplier = c.F32();
            }
            Check(c);
        }
        if (!m_damaged)
            m_scene.lights.push_back(light);
    }

    // The colour sub-chunks of a colour chunk, the last one counting; false when there is none.
    bool ReadColor(const Chunk3DS& colorChunk, float color[3])
    {
        bool found = false;
        ChunkWalker3DS walker(m_data, colorChunk.begin, colorChunk.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            BlobReader r = Contents(chunk);
            if (chunk.id == kColorFloat || chunk.id == kColorFloatGamma) {
                r.F32s(color, 3);
                found = true;
            } else if (chunk.id == kColorBytes || chunk.id == kColorBytesGamma) {
                // Bytes are scaled so that 255 gives 1.0 and 51 gives 0.2. Gamma and plain
                // variants are treated alike.
                for (int k = 0; k < 3; ++k)
                    color[k] = r.U8() / 255.0f;
                found = true;
            }
            Check(r);
        }
        // The colour is written in place, so without a colour sub-chunk the caller's default
        // remains.
        return found && !m_damaged;
    }

    // The percentage sub-chunk of a chunk as a fraction; the value stays when there is none.
    void ReadPercent(const Chunk3DS& percentChunk, float& value)
    {
        ChunkWalker3DS walker(m_data, percentChunk.begin, percentChunk.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            if (chunk.id != kPercent)
                continue;
            BlobReader r = Contents(chunk);
            // The percentage is signed and not clamped: 35 gives 0.35, 150 gives 1.5 and a
            // negative value stays negative.
            const int16_t percent = r.I16();
            if (Check(r))
                value = percent * 0.01f;
        }
    }

    // Fills one map of a material in place. Settings without a sub-chunk keep their defaults, and
    // a repeated sub-chunk replaces the earlier value.
    void ReadMap(const Chunk3DS& mapChunk, Map3DS& map)
    {
        ChunkWalker3DS walker(m_data, mapChunk.begin, mapChunk.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            BlobReader r = Contents(chunk);
            switch (chunk.id) {
            case kPercent:
                map.amount = r.I16() * 0.01f;
                break;
            case kMapFileName: {
                const std::string name = r.CString();
                // An overlong name leaves the file name as it was, while the map's other settings
                // still apply.
                if (name.size() <= kMapNameLimit)
                    map.fileName = name;
                break;
            }
            case kMapUScale:
                map.uScale = r.F32();
                break;
            case kMapVScale:
                map.vScale = r.F32();
                break;
            case kMapUOffset:
                map.uOffset = r.F32();
                break;
            case kMapVOffset:
                map.vOffset = r.F32();
                break;
            case kMapRotation:
                map.rotation = r.F32();
                break;
            default:
                break;
            }
            Check(r);
        }
    }

    // Gathers a material from its sub-chunks and hands colours, percentages and maps to the shared
    // readers. Damage found in those is seen through m_damaged, which stops the loop and keeps the
    // material out of the scene.
    void ReadMaterial(const Chunk3DS& materialChunk)
    {
        Material3DS material;
        ChunkWalker3DS walker(m_data, materialChunk.begin, materialChunk.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            switch (chunk.id) {
            case kMaterialName: {
                BlobReader r = Contents(chunk);
                const std::string name = r.CString();
                // Unlike an object, a material with an overlong name is still stored, just without
                // that name.
                if (Check(r) && name.size() <= kMaterialNameLimit)
                    material.name = name;
                break;
            }
            case kAmbient:
                // The flag depends on a colour really being found, so an ambient chunk without one
                // counts as no ambient colour.
                if (ReadColor(chunk, material.ambient))
                    material.hasAmbient = true;
                break;
            case kDiffuse:
                ReadColor(chunk, material.diffuse);
                break;
            case kSpecular:
                ReadColor(chunk, material.specular);
                material.hasSpecular = true;
                break;
            case kShininess:
                ReadPercent(chunk, material.shininess);
                break;
            case kShininessStrength:
                ReadPercent(chunk, material.shininessStrength);
                break;
            case kTransparency:
                ReadPercent(chunk, material.transparency);
                break;
            case kSelfIllumination:
                ReadPercent(chunk, material.selfIllumination);
                break;
            case kSelfIlluminationOn:
                // A switch without a value: the chunk being there turns it on.
                material.selfIlluminationOn = true;
                break;
            case kTwoSided:
                material.twoSided = true;
                break;
            case kTextureMap:
                ReadMap(chunk, material.texture);
                break;
            case kOpacityMap:
                ReadMap(chunk, material.opacity);
                break;
            case kReflectionMap:
                ReadMap(chunk, material.reflection);
                break;
            case kBumpMap:
                ReadMap(chunk, material.bump);
                break;
            default:
                break;
            }
        }
        if (!m_damaged)
            m_scene.materials.push_back(std::move(material));
    }

    void ReadKeyframer(const Chunk3DS& keyframer)
    {
        ChunkWalker3DS walker(m_data, keyframer.begin, keyframer.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            // Chunks that are not in the table, such as other keyframer settings, are passed over.
            for (const NodeChunk& known : kNodeChunks) {
                if (chunk.id == known.id) {
                    ReadNode(chunk, known.kind);
                    break;
                }
            }
        }
    }

    // Builds one node from its header, pivot, tracks and id. Parents are recorded by id and linked
    // later, as the parent may not have been read yet.
    void ReadNode(const Chunk3DS& nodeChunk, NodeKind3DS kind)
    {
        Node3DS node;
        node.kind = kind;
        // Without an id of its own, an object node is known by its place among the object
        // nodes; another node then cannot be named as a parent.
        node.nodeId = kind == NodeKind3DS::Object ? static_cast<int16_t>(m_objectNodes) : int16_t(-1);
        ChunkWalker3DS walker(m_data, nodeChunk.begin, nodeChunk.end, &m_misfit);
        Chunk3DS chunk;
        while (!m_damaged && walker.Next(chunk)) {
            BlobReader r = Contents(chunk);
            switch (chunk.id) {
            case kNodeHeader: {
                const std::string name = r.CString();
                // Two 16-bit words stand between the name and the parent id and have to be read to
                // reach it.
                r.U16();
                r.U16();
                const int16_t parent = r.I16();
                // Name and parent are taken together or not at all, so an overlong name also
                // leaves parentId at its default.
                if (Check(r) && name.size() <= kObjectNameLimit) {
                    node.name = name;
                    node.parentId = parent;
                }
                break;
            }
            case kInstanceName: {
                const std::string name = r.CString();
                if (Check(r) && name.size() <= kObjectNameLimit)
                    node.instanceName = name;
                break;
            }
            case kPivot:
                r.F32s(node.pivot, 3);
                break;
            case kPositionTrack:
                ReadTrack(r, node.position, 3, node.restPosition);
                break;
            case kRotationTrack:
                ReadTrack(r, node.rotation, 4, node.restRotation);
                break;
            case kScaleTrack:
                ReadTrack(r, node.scale, 3, node.restScale);
                break;
            case kRollTrack:
                ReadTrack(r, node.roll, 1, &node.restRoll);
                break;
            case kNodeId:
                // An id in the file replaces the one assigned above, wherever the chunk stands in
                // the node.
                node.nodeId = r.I16();
                break;
            default:
                break;
            }
            Check(r);
        }
        if (m_damaged)
            return;
        // Object nodes with an id of their own are counted too, so the third object node without
        // one gets id 2 whatever the first two carry.
        if (kind == NodeKind3DS::Object)
            ++m_objectNodes;
        m_scene.nodes.push_back(std::move(node));
    }

    // A track and, from its key with the smallest frame number, the node's rest value.
    void ReadTrack(BlobReader& r, Track3DS& track, uint32_t values, float* rest)
    {
        track.flags = r.U16();
        // These 8 bytes lie between the flags and the key count and are not used.
        r.Skip(8);
        uint32_t count = r.U32();
        if (count > kTrackKeyLimit)
            count = 0;
        // This is the smallest size a key can have: 4 bytes of frame, 2 of flags and the values,
        // which makes 18 for a position, 22 for a rotation and 10 for a roll. Optional floats come
        // on top, and a chunk too short for them shows in r.Ok() below.
        if (!r.NeedRecords(count, 6 + 4 * values))
            return;
        track.keys.resize(count);
        for (Key3DS& key : track.keys) {
            key.frame = r.U32();
            key.flags = r.U16();
            // The five optional floats stand in this fixed order, each present only when its flag
            // is set. A key with tension and ease-to is 8 bytes longer; skipping or swapping one
            // would misread the rest of the track.
            if (key.flags & kKey3DSTension)
                key.tension = r.F32();
            if (key.flags & kKey3DSContinuity)
                key.continuity = r.F32();
            if (key.flags & kKey3DSBias)
                key.bias = r.F32();
            if (key.flags & kKey3DSEaseTo)
                key.easeTo = r.F32();
            if (key.flags & kKey3DSEaseFrom)
                key.easeFrom = r.F32();
            r.F32s(key.value, values);
            // A rotation is an angle followed by an axis. An axis of zero length has no direction,
            // so it becomes the z axis and the angle is kept: (0.5, 0, 0, 0) turns into (0.5, 0,
            // 0, 1).
            if (values == 4 && key.value[1] == 0.0f && key.value[2] == 0.0f && key.value[3] == 0.0f)
                key.value[3] = 1.0f;
        }
        // Without complete keys the rest value keeps its default.
        if (!r.Ok() || track.keys.empty())
            return;
        // Keys stay in file order, so the earliest has to be searched: frames 10, 0, 20 give the
        // second key. When several share the smallest frame, the first in the file is taken.
        const auto first = std::min_element(track.keys.begin(), track.keys.end(),
                                            [](const Key3DS& a, const Key3DS& b) { return a.frame < b.frame; });
        std::copy(first->value, first->value + values, rest);
    }

    // Borrowed from the caller and needed for as long as the reader works. Chunk begin and end are
    // offsets from here.
    const uint8_t* m_data;
    size_t m_size;
    Scene3DS& m_scene;
    // Once set it stays set, and the chunk loops test it, so damage deep in the tree ends the
    // walks above it as well.
    bool m_damaged = false;
    // Object nodes stored so far, which is also the default id of the next one.
    size_t m_objectNodes = 0;
    uint16_t m_reading = 0;  // the chunk whose contents are being read
    ModelFileFailure m_failure;
    ChunkMisfit3DS m_misfit;
};

}  // namespace

// Loads a file in one call. Both outputs are reset first, so nothing of an earlier import survives
// a failure; failure may be null, while a null scene just returns false.
bool Import3DS(const void* data, uint32_t size, Scene3DS* scene, ModelFileFailure* failure)
{
    if (failure)
        *failure = ModelFileFailure();
    if (!scene)
        return false;
    Free3DSScene(scene);
    if (!data) {
        if (failure)
            failure->reason = ModelFileReason::StudioNoMesh;
        return false;
    }
    Reader3DS reader(static_cast<const uint8_t*>(data), size, *scene);
    // A file that reads without damage is still refused when it yields no mesh, for instance one
    // with materials alone.
    if (!reader.Read() || scene->meshes.empty()) {
        Free3DSScene(scene);
        // The reason comes from the reader's own state, so emptying the scene beforehand does not
        // affect it.
        if (failure)
            *failure = reader.Failure();
        return false;
    }
    return true;
}

// Tells a shortened 3DS file from other data by its first two chunk headers, without reading
// further. A file of 1000 bytes whose main chunk states 4000 qualifies if a known section follows.
bool Is3DSFileCutOff(const void* data, uint32_t size, ModelFileFailure* failure)
{
    // Two headers have to be present, or the reads below would leave the data.
    if (!data || size < 2 * ChunkWalker3DS::kHeaderSize)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint16_t main = LoadU16(bytes);
    const uint32_t length = LoadU32(bytes + 2);
    const uint16_t first = LoadU16(bytes + ChunkWalker3DS::kHeaderSize);
    // The main id alone is a weak sign, being just two bytes, so the first inner chunk has to be a
    // known one too. A stated length equal to the size means a complete file.
    if ((main != kMain && main != kMainAlternative) || length <= size ||
        (first != kVersion && first != kEditor && first != kKeyframer))
        return false;
    if (failure)
        *failure = {ModelFileReason::StudioCutOff, {std::to_string(length), std::to_string(size)}, 0};
    return true;
}

// Assigning a fresh scene releases the lists and also puts single values such as masterScale back
// to their defaults, so the scene can be filled again.
void Free3DSScene(Scene3DS* scene)
{
    if (!scene)
        return;
    *scene = Scene3DS();
}
