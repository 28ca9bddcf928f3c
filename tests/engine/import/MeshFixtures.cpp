/*
 * Builds small meshes from plain arrays, turns them into device meshes and reads device meshes
 * back into plain arrays, so that tests can compare content without handling locks. Cube, Grid and
 * Append fill a TestMesh on the CPU; MakeMesh copies it into a new mesh on a given device.
 * ReadMesh goes the other way, and Faces expands its result into corners that no longer depend on
 * vertex numbering. The fixture owns the device for one test, so meshes must be released before
 * TearDown.
 */
#include "MeshFixtures.h"

#include "d3dx8/MeshUtilities.h"

#include <cstring>

namespace importtest {

TestMesh Cube()
{
    TestMesh m;
    // Each side: axis, sign; corners in a consistent winding.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = 0; sign < 2; ++sign) {
            // Sides share no vertices, since each needs its own normal. The second side starts at
            // base 4, so its triangles are 4, 5, 6 and 5, 7, 6.
            const uint32_t base = static_cast<uint32_t>(m.vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                const int u = corner & 1, v = (corner >> 1) & 1;
                EngineVertex vertex{};
                vertex.position[axis] = float(sign);
                // The modulo turns u and v onto the two remaining axes: for axis 2 they run along
                // x and y, for axis 1 along z and x.
                vertex.position[(axis + 1) % 3] = float(u);
                vertex.position[(axis + 2) % 3] = float(v);
                vertex.normal[axis] = sign ? 1.0f : -1.0f;
                vertex.tex0[0] = float(u);
                vertex.tex0[1] = float(v);
                vertex.tex1[0] = 0.5f;
                vertex.tex1[1] = 0.25f;
                m.vertices.push_back(vertex);
            }
            m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base + 1, base + 3, base + 2});
            m.attributes.insert(m.attributes.end(), {uint32_t(axis), uint32_t(axis)});
        }
    }
    return m;
}

TestMesh Grid(uint32_t n, float height, uint32_t attribute)
{
    TestMesh m;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            EngineVertex vertex{};
            vertex.position[0] = float(x) * 0.75f - 3.0f;
            vertex.position[1] = float(y) * 0.5f + 1.0f;
            // Heights are uneven: the remainder is 0 to 4, so z lies between height and height +
            // 0.4. At x = 1, y = 0 it is 7 % 5 = 2, giving height + 0.2.
            vertex.position[2] = height + 0.1f * float((x * 7 + y * 3) % 5);
            vertex.normal[2] = 1.0f;
            vertex.tex0[0] = float(x) / float(n - 1);
            vertex.tex0[1] = 1.0f - float(y) / float(n - 1);
            vertex.tex1[0] = 1.0f;
            m.vertices.push_back(vertex);
        }
    }
    // Adding 1 to y, rather than subtracting 1 from the unsigned n, keeps the loop from wrapping
    // when n is 0.
    for (uint32_t y = 0; y + 1 < n; ++y) {
        for (uint32_t x = 0; x + 1 < n; ++x) {
            // v is the cell's corner with the lowest x and y, and v + n lies one row on. With n =
            // 3, cell (1, 1) has v = 4 and gives 4, 5, 7 and 5, 8, 7.
            const uint32_t v = y * n + x;
            m.indices.insert(m.indices.end(), {v, v + 1, v + n, v + 1, v + n + 1, v + n});
            m.attributes.insert(m.attributes.end(), {attribute, attribute});
        }
    }
    return m;
}

void Append(TestMesh& a, const TestMesh& b)
{
    // Must be taken before the insert, while it still counts only a's vertices. Appending to a
    // 24-vertex cube turns b's index 0 into 24.
    const uint32_t base = static_cast<uint32_t>(a.vertices.size());
    a.vertices.insert(a.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (uint32_t index : b.indices)
        a.indices.push_back(base + index);
    a.attributes.insert(a.attributes.end(), b.attributes.begin(), b.attributes.end());
}

// On success the caller owns the returned mesh and has to release it.
ID3DXMesh* MakeMesh(IDirect3DDevice8* device, const TestMesh& m)
{
    static_assert(sizeof(EngineVertex) == 40, "the engine's 40-byte vertex");
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(m.FaceCount(), static_cast<DWORD>(m.vertices.size()), D3DXMESH_MANAGED,
                                 Model_::kFvf, device, &mesh)))
        return nullptr;
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, m.vertices.data(), m.vertices.size() * sizeof(EngineVertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    for (size_t i = 0; i < m.indices.size(); ++i) {
        // The mesh is created without D3DXMESH_32BIT, so its indices are 16 bits wide and those in
        // m must stay below 65536.
        const uint16_t index = static_cast<uint16_t>(m.indices[i]);
        std::memcpy(data + 2 * i, &index, 2);
    }
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    std::copy(m.attributes.begin(), m.attributes.end(), attributes);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

std::vector<ModelPart> Parts(const std::vector<int32_t>& meshIndex)
{
    std::vector<ModelPart> parts(meshIndex.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        // Clears pointers and face ranges too, so only the fields set below differ from zero.
        std::memset(&parts[k], 0, sizeof parts[k]);
        parts[k].meshIndex = meshIndex[k];
        parts[k].sourceId[0] = static_cast<int32_t>(k);
        parts[k].sourceId[1] = -1;
        parts[k].sourceId[2] = -1;
    }
    return parts;
}

std::vector<Face> MeshContents::Faces() const
{
    // Corners are copied by value, which lets two meshes with differently ordered vertices compare
    // equal face by face. An index past the vertices throws from at().
    std::vector<Face> faces;
    for (size_t f = 0; f < indices.size(); ++f) {
        Face face;
        for (int k = 0; k < 3; ++k)
            face.corners[k] = vertices.at(indices[f][k]);
        face.attribute = attributes[f];
        faces.push_back(face);
    }
    return faces;
}

MeshContents ReadMesh(ID3DXMesh* mesh)
{
    MeshContents out;
    out.fvf = mesh->GetFVF();
    out.vertexCount = mesh->GetNumVertices();
    const UINT stride = D3DXGetFVFVertexSize(out.fvf);
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    for (uint32_t v = 0; v < out.vertexCount; ++v) {
        // The stride follows from the FVF: 0x102 has 20 bytes and gives 5 floats. Packed colours
        // keep their raw bits, merely viewed as a float.
        std::vector<float> floats(stride / 4);
        std::memcpy(floats.data(), data + size_t(v) * stride, stride);
        out.vertices.push_back(floats);
    }
    mesh->UnlockVertexBuffer();
    // The index width comes from the mesh's options, so meshes not made by MakeMesh can be read as
    // well. Both widths end up as 32-bit values.
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        std::array<uint32_t, 3> face{};
        for (int k = 0; k < 3; ++k) {
            if (wide) {
                std::memcpy(&face[k], data + (size_t(f) * 3 + k) * 4, 4);
            } else {
                uint16_t index = 0;
                std::memcpy(&index, data + (size_t(f) * 3 + k) * 2, 2);
                face[k] = index;
            }
        }
        out.indices.push_back(face);
    }
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    out.attributes.assign(attributes, attributes + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return out;
}

void MemoryDeviceTest::SetUp()
{
    device = new rendertest::MemoryDevice(nullptr, rendertest::MemoryAdapter{});
}

void MemoryDeviceTest::TearDown()
{
    // Every mesh and buffer a test made is gone again.
    EXPECT_EQ(0, device->m_liveResources.load());
    // Comes after the count is read, because the device may be gone once released. EXPECT_EQ,
    // unlike ASSERT_EQ, lets this run even when the count is wrong.
    device->Release();
}

}  // namespace importtest
