/*
 * Feeds DirectX mesh files to the .x loader, as text, binary and compressed bytes, and checks the
 * mesh, materials and adjacency that come back, or the failure that is reported. Inputs come from
 * shared sample files, from text written inside the tests, or from byte-level helpers that build
 * binary and compressed files. Most tests send the bytes through a small wrapper around the public
 * entry point. Those that look at the reported problem call the inner loader, which also fills in
 * a failure record. A holder object releases whatever a load handed out, and its accessors lock
 * the mesh buffers and copy their contents for comparison.
 */
#include "FakeDevice.h"
#include "TestData.h"
#include "support/FailingLibraryMalloc.h"
#include "support/GermanLocale.h"

#include "d3dx8/XFileReader.h"
#include "d3dx8/XFileTokenizer.h"
#include "win32/kernel/CNumberText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using testing_d3dx8::FakeDevice;

// Owns what one load returns. The pointers start out null and the result starts as a failure, so a
// test that never reaches the load cannot pass for a success.
struct Loaded {
    HRESULT result = E_FAIL;
    ID3DXMesh* mesh = nullptr;
    LPD3DXBUFFER adjacency = nullptr;
    LPD3DXBUFFER materials = nullptr;
    DWORD materialCount = 0;

    // The casts give the three unrelated pointer types one common type, which the braced list
    // needs. The null check matters because a failed load leaves nothing to release, and some
    // tests ask for the mesh alone.
    ~Loaded()
    {
        for (IUnknown* object : {static_cast<IUnknown*>(mesh), static_cast<IUnknown*>(adjacency),
                                 static_cast<IUnknown*>(materials)})
            if (object)
                object->Release();
    }
    // Reads the material buffer as a plain array. The index is not checked, so it must be below
    // materialCount, and the reference is good only while this object holds the buffer.
    const D3DXMATERIAL& material(DWORD i) const
    {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i];
    }
    // Walks the vertex buffer by the stride worked out from the vertex format and takes the first
    // 12 bytes of each vertex, where the position lies. The result is flat: vertex v starts at
    // element 3 * v.
    std::vector<float> positions() const
    {
        BYTE* data = nullptr;
        mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
        const UINT stride = D3DXGetFVFVertexSizeForTest(mesh->GetFVF());
        std::vector<float> out;
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
            float p[3];
            std::memcpy(p, data + v * stride, 12);
            out.insert(out.end(), p, p + 3);
        }
        mesh->UnlockVertexBuffer();
        return out;
    }
    // Copies three 16-bit indices per face, hence the size times 2 in bytes. It relies on a mesh
    // with 16-bit indices; with 32-bit ones the copy would cover half of the buffer.
    std::vector<uint16_t> indices() const
    {
        BYTE* data = nullptr;
        mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
        std::vector<uint16_t> out(mesh->GetNumFaces() * 3);
        std::memcpy(out.data(), data, out.size() * 2);
        mesh->UnlockIndexBuffer();
        return out;
    }
    // Adds up the parts these meshes use: 12 bytes of position, 12 of normal, 4 of colour and 8
    // for each set of two-float texture coordinates. Position, colour and one set make 12 + 4 + 8
    // = 24. Any other field would need a line here, or the accessors would step by the wrong
    // stride.
    static UINT D3DXGetFVFVertexSizeForTest(DWORD fvf)
    {
        UINT size = 12;
        if (fvf & D3DFVF_NORMAL)
            size += 12;
        if (fvf & D3DFVF_DIFFUSE)
            size += 4;
        return size + 8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    }
};

// Goes through the public entry point, which gives no reason for a failure. Pass a fresh Loaded
// each time, as nothing here releases pointers that it already holds.
void load(FakeDevice& device, const std::vector<uint8_t>& bytes, Loaded& out)
{
    out.result = D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), D3DXMESH_MANAGED, &device,
                                           &out.adjacency, &out.materials, &out.materialCount, &out.mesh);
}

// Takes the string by its length, so zero bytes inside it are kept and no terminator is added.
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The values expected from one sample file, with one texture entry for each material.
struct FileCase {
    const char* name;
    DWORD vertices;
    DWORD faces;
    DWORD materials;
    std::vector<std::string> textures;  // per material, "" for none
};

TEST(XFileReader, LoadsEveryValidSampleFile)
{
    // Four backslashes in the source are two in the string, so the names are expected with their
    // separators still doubled, as the test.png entry below also is.
    const std::string kw = "C:\\\\code\\\\sourceforge\\\\kwxport\\\\trunkMerged\\\\test\\\\data\\\\";
    // The vertex counts are those after corners with different normals have been split. A cube has
    // 8 corners but 24 vertices here, four for each of its 6 sides, and 12 faces, two for each
    // side.
    const FileCase cases[] = {
        {"BCN_Epileptic.X", 3014, 5126, 1, {""}},
        {"Testwuson.X", 3205, 3732, 1, {""}},
        {"anim_test.x", 1720, 840, 1, {""}},
        {"fromtruespace_bin32.x", 4132, 6656, 1, {""}},
        {"kwxport_test_cubewithvcolors.x", 24, 12, 3, {kw + "bottom.tga", kw + "top.tga", kw + "updown.tga"}},
        {"test.x", 24, 12, 1, {".\\\\test.png"}},
        {"test_cube_binary.x", 24, 12, 1, {""}},
        {"test_cube_compressed.x", 24, 12, 1, {""}},
        {"test_cube_text.x", 24, 12, 1, {""}},
    };
    FakeDevice device;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = testdata::shared(std::string("x/") + c.name);
        KORVELIN_REQUIRE_SHARED(path);
        Loaded loaded;
        load(device, readFile(path), loaded);
        ASSERT_EQ(loaded.result, S_OK);
        EXPECT_EQ(loaded.mesh->GetNumVertices(), c.vertices);
        EXPECT_EQ(loaded.mesh->GetNumFaces(), c.faces);
        // The mask leaves other format bits out of the comparison, so a mesh that also carries
        // vertex colours still passes.
        EXPECT_EQ(loaded.mesh->GetFVF() & (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1),
                  static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
        ASSERT_EQ(loaded.materialCount, c.materials);
        for (DWORD i = 0; i < c.materials; ++i) {
            // A material without a texture has a null name, which must not reach the std::string
            // constructor; it is compared as an empty string instead.
            const char* name = loaded.material(i).pTextureFilename;
            EXPECT_EQ(name ? std::string(name) : std::string(), c.textures[i]);
        }
        // Adjacency: three entries per face, each naming a face that names it back.
        ASSERT_EQ(loaded.adjacency->GetBufferSize(), c.faces * 3 * sizeof(DWORD));
        const DWORD* adjacency = static_cast<const DWORD*>(loaded.adjacency->GetBufferPointer());
        for (DWORD i = 0; i < c.faces * 3; ++i) {
            const DWORD g = adjacency[i];
            // This value marks an edge with no neighbour, so there is no face to look up.
            if (g == 0xFFFFFFFFu)
                continue;
            // Has to stop the test on failure, since g is used as an index into the adjacency just
            // below.
            ASSERT_LT(g, c.faces);
            // Entries run three to a face, so entry 7 belongs to face 2. The neighbour may name
            // that face at any of its own three edges.
            const DWORD f = i / 3;
            EXPECT_TRUE(adjacency[g * 3] == f || adjacency[g * 3 + 1] == f || adjacency[g * 3 + 2] == f);
        }
        // The mesh is sorted: one table entry per material used.
        DWORD ranges = 0;
        // With a null table the call only reports how many ranges there are. A material that no
        // face uses gets no range, so the number may be lower than the material count.
        loaded.mesh->GetAttributeTable(nullptr, &ranges);
        EXPECT_GE(ranges, 1u);
        EXPECT_LE(ranges, c.materials);
    }
}

TEST(XFileReader, TextBinaryAndCompressedFormsGiveTheSameMesh)
{
    FakeDevice device;
    // The three results stay alive together because the binary and compressed meshes are each
    // compared with the text mesh at index 0.
    Loaded forms[3];
    const char* names[3] = {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"};
    for (int i = 0; i < 3; ++i) {
        const auto path = testdata::shared(std::string("x/") + names[i]);
        KORVELIN_REQUIRE_SHARED(path);
        load(device, readFile(path), forms[i]);
        ASSERT_EQ(forms[i].result, S_OK) << names[i];
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(forms[i].positions(), forms[0].positions()) << names[i];
        EXPECT_EQ(forms[i].indices(), forms[0].indices()) << names[i];
        // Positions and indices must match exactly, while the materials are compared with a
        // tolerance. D3DMATERIAL8 is four colours of four floats and a power, 17 floats in a row
        // starting at Diffuse.r, so it can be walked as an array.
        const D3DMATERIAL8& a = forms[0].material(0).MatD3D;
        const D3DMATERIAL8& b = forms[i].material(0).MatD3D;
        // The text form prints six decimals, so its floats may differ in the last bit.
        const float* fa = &a.Diffuse.r;
        const float* fb = &b.Diffuse.r;
        for (size_t k = 0; k < sizeof(a) / sizeof(float); ++k)
            EXPECT_NEAR(fa[k], fb[k], 1e-6f) << names[i] << " material float " << k;
    }
}

TEST(XFileReader, EmptyAndMalformedSampleFilesFail)
{
    FakeDevice device;
    for (const char* name : {"empty.x", "malformed_skinweights_oob.x"}) {
        const auto path = testdata::shared(std::string("x/") + name);
        KORVELIN_REQUIRE_SHARED(path);
        Loaded loaded;
        load(device, readFile(path), loaded);
        EXPECT_TRUE(FAILED(loaded.result)) << name;
        // A failed load must leave no output behind, even where part of the file was read before
        // the error was found.
        EXPECT_EQ(loaded.mesh, nullptr);
        EXPECT_EQ(loaded.materials, nullptr);
        EXPECT_EQ(loaded.adjacency, nullptr);
    }
}

// A file cut anywhere fails without harm, and says that it is cut off: where a template or data
// object is open, that the file ends inside it, also when the cut falls inside a token (a quoted
// string, a class id, a binary name or value list); elsewhere that it is cut off. It is never taken
// for a file whose tokens are out of order.
TEST(XFileReader, EveryTruncationOfTheSampleCubesFailsCleanlyAndSaysItIsCutOff)
{
    using P = d3dx8::XFileProblem;
    // One device serves the thousands of loads, while each load gets its own Loaded, released at
    // the end of its pass.
    FakeDevice device;
    for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
        const auto path = testdata::shared(std::string("x/") + name);
        KORVELIN_REQUIRE_SHARED(path);
        const std::vector<uint8_t> bytes = readFile(path);
        // Counts how often each problem was reported. Looking up a problem that never came up
        // gives 0, which the check after the loop depends on.
        std::map<P, int> said;
        // No bytes at all are no file (an invalid call).
        for (size_t size = 1; size < bytes.size(); ++size) {
            // A copy of exactly `size` bytes, so that the sanitizer sees any read beyond it.
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
            Loaded loaded;
            d3dx8::XFileFailure failure;
            loaded.result = d3dx8::LoadMeshFromXInMemory(prefix.data(), static_cast<DWORD>(prefix.size()),
                                                         D3DXMESH_MANAGED, &device, &loaded.adjacency,
                                                         &loaded.materials, &loaded.materialCount, &loaded.mesh,
                                                         &failure);
            // A shortened file may still load, but only with the complete cube of 12 faces; a mesh
            // with fewer would mean that a cut had gone unnoticed.
            if (SUCCEEDED(loaded.result)) {
                // Only trailing white space may be cut from a text file.
                EXPECT_EQ(loaded.mesh->GetNumFaces(), 12u) << name << " cut at " << size;
                continue;
            }
            EXPECT_EQ(loaded.mesh, nullptr);
            ++said[failure.problem];
            // The header takes 16 bytes, as in \"xof 0303txt 0032\", so any shorter prefix must be
            // reported as a header problem whatever the encoding.
            if (size < 16) {
                EXPECT_EQ(P::Header, failure.problem) << name << " cut at " << size;
            } else if (failure.problem == P::EndsInside) {
                // The single argument is the name of the template or object that was open at the
                // cut. The assertion comes first because the next line reads element 0.
                ASSERT_EQ(1u, failure.arguments.size()) << name << " cut at " << size;
                EXPECT_FALSE(failure.arguments[0].empty()) << name << " cut at " << size;
            } else {
                // Cut between the templates that come first, the file holds no mesh.
                EXPECT_TRUE(failure.problem == P::CutOff || failure.problem == P::NoMesh)
                    << name << " cut at " << size << ": " << failure.message;
            }
        }
        // Each kind of file is cut inside templates and objects, and the compressed one inside its
        // compressed data.
        EXPECT_GT(said[std::string(name).find("compressed") == std::string::npos ? P::EndsInside : P::CutOff], 0)
            << name;
    }
}

const char kHeader[] = "xof 0303txt 0032\n";

TEST(XFileReader, FramesPlaceMeshesAndPolygonsBecomeFans)
{
    // A quad in a frame moved by (10, 0, 0) inside a frame scaled by 2, and the same mesh placed
    // again by reference from a top-level frame without transform.
    const std::string file = std::string(kHeader) + R"(
Frame Outer {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
  Frame Inner {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
    Mesh Quad {
      4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
      1; 4; 0,1,2,3;;
    }
  }
}
Frame Again { { Quad } }
)";
    // Nothing in this mesh gives normals, colours or texture coordinates, so the vertex format
    // below must be position alone.
    FakeDevice device;
    Loaded loaded;
    load(device, text(file), loaded);
    ASSERT_EQ(loaded.result, S_OK);
    // The quad becomes two triangles, and it is placed twice.
    EXPECT_EQ(loaded.mesh->GetNumFaces(), 4u);
    EXPECT_EQ(loaded.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));
    const std::vector<float> p = loaded.positions();
    // Two placements of four vertices with three floats each. Corner (1, 0, 0) of the first
    // becomes (11, 0, 0) by the translation and then (22, 0, 0) by the scale; the opposite order
    // would give (12, 0, 0).
    ASSERT_EQ(p.size(), 24u);
    // Row vectors: the inner translation applies before the outer scale.
    EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + 12),
              (std::vector<float>{20, 0, 0, 22, 0, 0, 22, 2, 0, 20, 2, 0}));
    EXPECT_EQ(std::vector<float>(p.begin() + 12, p.end()), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    // The fan turns corners 0,1,2,3 into 0,1,2 and 0,2,3. The second placement has vertices of its
    // own, so its indices are the same with 4 added.
    EXPECT_EQ(loaded.indices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // No material list: one default material, no texture.
    ASSERT_EQ(loaded.materialCount, 1u);
    // The default material must come with a null name, not an empty one.
    EXPECT_EQ(loaded.material(0).pTextureFilename, nullptr);
}

// What each vertex of the loaded mesh holds at `offset` bytes: `count` values of type T.
template <class T>
std::vector<T> vertexField(const Loaded& loaded, size_t offset, size_t count)
{
    // The offset depends on the vertex format, so a caller has to check the format first. The
    // result is flat, with count values for each vertex in turn.
    BYTE* data = nullptr;
    loaded.mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    const UINT stride = Loaded::D3DXGetFVFVertexSizeForTest(loaded.mesh->GetFVF());
    std::vector<T> out;
    for (DWORD v = 0; v < loaded.mesh->GetNumVertices(); ++v) {
        // Room for four values, so count must not be more than 4.
        T field[4];
        std::memcpy(field, data + v * stride + offset, count * sizeof(T));
        out.insert(out.end(), field, field + count);
    }
    loaded.mesh->UnlockVertexBuffer();
    return out;
}

TEST(XFileReader, ObjectsAmongAnObjectsValuesKeepTheirOwnValues)
{
    // A nested object, a comment and a reference between the mesh's vertices and faces: the
    // mesh's values run on past them, and theirs stay theirs.
    const std::string file = std::string(kHeader) + R"(
MeshVertexColors Colours { 3; 0;1;0;0;1;;, 1;0;1;0;1;;, 2;0;0;1;1;;; }
Mesh M {
  3; 0;0;0;, 1;0;0;,
  MeshTextureCoords { 3; 0.25;0;, 1;0;, 0;1;; }  # 7; 7; 7;
  0;1;0;;
  1; { Colours } 3; 0,1,2;;
}
)";
    FakeDevice device;
    Loaded loaded;
    load(device, text(file), loaded);
    ASSERT_EQ(loaded.result, S_OK);
    // Stops the test on a mismatch because the offsets below rest on this layout: position at 0,
    // colour at 12, texture coordinates at 16.
    ASSERT_EQ(loaded.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    EXPECT_EQ(loaded.positions(), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(loaded.indices(), (std::vector<uint16_t>{0, 1, 2}));
    // Each colour entry is a vertex index followed by red, green, blue and alpha, and the vertex
    // holds them packed as alpha, red, green, blue. Entry 0;1;0;0;1 thus makes vertex 0 opaque
    // red, 0xFFFF0000.
    EXPECT_EQ(vertexField<uint32_t>(loaded, 12, 1), (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
    EXPECT_EQ(vertexField<float>(loaded, 16, 2), (std::vector<float>{0.25f, 0, 1, 0, 0, 1}));
}

TEST(XFileReader, TextNumbersReadTheSameUnderAGermanLocale)
{
    // strtod honours the locale's decimal comma: "1.5" must not become a name there.
    const std::string file = std::string(kHeader) + R"(
Mesh { 3; 0.5;0;0;, 1.5;0;0;, 0;2.25;-1.0e-1;; 1; 3; 0,1,2;; }
)";
    // Set up before the load, so that the numbers are read while this locale is in force.
    testsupport::GermanLocale german;
    KORVELIN_REQUIRE_GERMAN_LOCALE(german);
    FakeDevice device;
    Loaded loaded;
    load(device, text(file), loaded);
    ASSERT_EQ(loaded.result, S_OK);
    // Each number checked for its fraction would show a reader that stops at the point: 1.5 would
    // come out as 1 and 2.25 as 2.
    EXPECT_EQ(loaded.positions(), (std::vector<float>{0.5f, 0, 0, 1.5f, 0, 0, 0, 2.25f, -0.1f}));
}

// Every word that reads whole as a C number is that number, to the last bit; the rest are names.
TEST(XFileReader, TextNumbersAreTheCReadersNumbers)
{
    using d3dx8::XToken;
    // Besides plain numbers the list holds edge cases. 1e999 is beyond the range of a double and
    // -1e-999 too small for it; 9007199254740993 is 2^53 + 1, which no double holds exactly; 1e22
    // is the last power of ten that is exact, and 1e23 the first that is not. Words such as 1.5f
    // and 1.2.3 begin like numbers but do not read whole.
    const char* const words[] = {
        "0", "17", "-3", "+4", "4294967295", "0.5", "-0.25", ".5", "5.", "-.75", "1e3", "1E-2", "2.5e+10",
        "0.1", "0.30000000000000004", "123456789.123456789", "4.9e-324", "2.2250738585072011e-308", "1e999",
        "-1e-999", "0x1A", "0x1.8p1", "1.#INF00", "-1.#IND00", "1.#QNAN0", "-", "+-1", "1.2.3", "1e", "1.5f",
        "-inf", "Mesh", ".", "e5",
        // Read in one step where two exact doubles give them, by the general reader elsewhere.
        "-0", "-0.000000", "0.000000", "000123.4500", "123456789012345", "1234567890123456",
        "9007199254740993", "0.1234567890123456789", "1e22", "1e23", "1e-22", "3e-23", "8.5e-21", "0e999",
        "-1.5E+3", "5.e2", "1.7976931348623157e308", "4.4501477170144023e-308",
    };
    for (const char* word : words) {
        SCOPED_TRACE(word);
        // The semicolon ends the word, so the tokenizer meets a separator as it would inside a
        // file and not the end of its input.
        const std::string text = std::string(word) + ";";
        d3dx8::XTextTokenizer tokens(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        const XToken token = tokens.next();
        char* end = nullptr;
        // Provides the reference value, and through end the place where reading stopped.
        const double expected = korvelin::StrtodC(word, &end);
        const bool special = std::strchr(word, '#') != nullptr;
        // Anything left over makes the word a name: 1.5f stops at the f, and a lone minus sign is
        // not consumed at all. Words with a # are kept out of this rule and must come back as
        // numbers.
        if (!special && *end != 0) {
            EXPECT_EQ(XToken::Kind::Name, token.kind);
            EXPECT_EQ(word, token.text);
            continue;
        }
        ASSERT_TRUE(token.kind == XToken::Kind::Integer || token.kind == XToken::Kind::Float);
        // The spelling decides the kind, not the value: 17 is an integer, while 1e3 is a float
        // although it is whole.
        EXPECT_EQ(token.kind == XToken::Kind::Float, std::strpbrk(word, ".eE#") != nullptr);
        // For the words with a # only the kind is compared, not the value.
        if (special)
            continue;
        // The bytes are compared, not the values, so that -0 and 0 count as different, which ==
        // would not notice. A NaN has more than one bit pattern and is tested for being one
        // instead.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(token.number));
        else
            EXPECT_EQ(0, std::memcmp(&expected, &token.number, sizeof expected));
    }
}

TEST(XFileReader, VerticesSplitByNormalsStayJoinedInTheAdjacency)
{
    // Two triangles folded along the edge 1-2: the shared corners carry a different normal per face.
    const std::string file = std::string(kHeader) + R"(
Mesh Fold {
  4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;1;;
  2; 3; 0,1,2;, 3; 2,1,3;;
  MeshNormals { 2; 0;0;1;, 0;-1;1;; 2; 3; 0,0,0;, 3; 1,1,1;; }
  MeshTextureCoords { 4; 0;0;, 1;0;, 0;1;, 1;1;; }
  MeshMaterialList { 2; 1; 1;; Material Red { 1;0;0;1;; 5; 1;1;1;; 0;0;0;; TextureFilename { "red.bmp"; } }
                     Material Blue { 0;0;1;0.5;; 0; 0;0;0;; 0;0;0;; } }
}
)";
    FakeDevice device;
    Loaded loaded;
    load(device, text(file), loaded);
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(loaded.mesh->GetNumVertices(), 6u);  // 1 and 2 copied for the second face
    EXPECT_EQ(loaded.mesh->GetNumFaces(), 2u);
    const DWORD* adjacency = static_cast<const DWORD*>(loaded.adjacency->GetBufferPointer());
    // Two faces have six edge entries. The fold fills one in each face and leaves four open. The
    // second face uses copies of corners 1 and 2 under new numbers, so comparing final vertex
    // indices alone would not find the shared edge.
    EXPECT_EQ(std::count(adjacency, adjacency + 6, 0xFFFFFFFFu), 4);
    // A list shorter than the faces repeats its last entry: both faces use material 1.
    ASSERT_EQ(loaded.materialCount, 2u);
    D3DXATTRIBUTERANGE range;
    // Goes in as the room in the table, one range, and comes back as the number of ranges.
    DWORD count = 1;
    loaded.mesh->GetAttributeTable(&range, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(range.AttribId, 1u);
    EXPECT_EQ(range.FaceCount, 2u);
    EXPECT_STREQ(loaded.material(0).pTextureFilename, "red.bmp");
    EXPECT_EQ(loaded.material(0).MatD3D.Power, 5.0f);
    EXPECT_EQ(loaded.material(0).MatD3D.Specular.r, 1.0f);
    // The alpha is the fourth value of the face colour, 0;0;1;0.5.
    EXPECT_EQ(loaded.material(1).MatD3D.Diffuse.a, 0.5f);
    EXPECT_EQ(loaded.material(1).pTextureFilename, nullptr);
}

// Each refusal says why: the problem, the template and numbers it concerns, and the line of a text
// file (the header is line 1).
TEST(XFileReader, DamagedDataFailsWithoutHarmAndSaysWhy)
{
    using P = d3dx8::XFileProblem;
    // Left open on purpose: a case adds child objects and then the closing brace, or omits the
    // brace to have a file that ends inside the mesh.
    const std::string mesh = "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; ";
    // One row for each kind of damage, with the complete failure record expected for it.
    const struct {
        const char* what;
        std::string file;
        P problem;
        // Numbers are given as text as well. A face that names vertex 3 of a mesh with three
        // vertices gives the template, the bad index and the vertex count: Mesh, 3, 3.
        std::vector<std::string> arguments;
        int line;
    } cases[] = {
        {"short header", "xof 0303txt", P::Header, {}, 0},
        {"unknown encoding", "xof 0303zip 0032 Mesh M {}", P::UnknownEncoding, {"zip "}, 0},
        {"unknown float size", "xof 0303txt 0016 Mesh M {}", P::UnknownFloatSize, {"0016"}, 0},
        {"no mesh", std::string(kHeader) + "Frame F { }", P::NoMesh, {}, 0},
        {"unclosed object", std::string(kHeader) + mesh, P::EndsInside, {"Mesh"}, 2},
        {"unclosed template", std::string(kHeader) + "template Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n",
         P::EndsInside, {"template"}, 4},
        // Cut inside a token, and between a template's first tokens.
        {"cut inside a class id", std::string(kHeader) + "template Mesh {\n <3D82AB44-62DA", P::EndsInside,
         {"template"}, 3},
        {"cut after the template keyword", std::string(kHeader) + "template ", P::EndsInside, {"template"}, 2},
        {"cut inside a quoted string", std::string(kHeader) + mesh + "\nSkinWeights {\n \"Bo", P::EndsInside,
         {"SkinWeights"}, 4},
        {"cut inside a reference", std::string(kHeader) + mesh + "MeshMaterialList { 1; 1; 0;; { Red <1234",
         P::EndsInside, {"MeshMaterialList"}, 2},
        {"cut inside a quoted string between objects", std::string(kHeader) + "\n\"abc", P::CutOff, {}, 3},
        {"face index out of range", std::string(kHeader) + "Mesh M {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3; 0,1,3;; }",
         P::VertexOutOfRange, {"Mesh", "3", "3"}, 4},
        {"huge vertex count", std::string(kHeader) + "Mesh M { 4000000000; 0;0;0;; 1; 3; 0,1,2;; }", P::ShortData,
         {"Mesh"}, 2},
        {"face with two corners", std::string(kHeader) + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2; 0,1;; }",
         P::FaceTooSmall, {}, 2},
        {"normals for other faces", std::string(kHeader) + mesh + "MeshNormals { 1; 0;0;1;; 2; 3; 0,0,0;, 3; 0,0,0;; } }",
         P::NormalsDoNotMatch, {}, 2},
        {"normal index out of range", std::string(kHeader) + mesh + "MeshNormals { 1; 0;0;1;; 1; 3; 0,0,1;; } }",
         P::NormalOutOfRange, {"1", "1"}, 2},
        {"too few texture coordinates", std::string(kHeader) + mesh + "MeshTextureCoords { 2; 0;0;, 1;0;; } }",
         P::TooFewEntries, {"MeshTextureCoords", "2", "3"}, 2},
        {"material index out of range",
         std::string(kHeader) + mesh + "MeshMaterialList { 1; 1; 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         P::MaterialOutOfRange, {"1", "1"}, 2},
        {"missing material", std::string(kHeader) + mesh + "MeshMaterialList { 2; 1; 0;; { Nowhere } } }",
         P::MaterialsMissing, {"2", "0"}, 2},
        {"skin weights past the vertices",
         std::string(kHeader) + mesh + "\nSkinWeights {\n \"Bone\";\n 2;\n 0,\n 1000000;\n 1.0, 1.0;\n"
                                       " 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }",
         P::VertexOutOfRange, {"SkinWeights", "1000000", "3"}, 7},
        {"string where a number belongs", std::string(kHeader) + "Mesh M { \"3\"; }", P::ShortData, {"Mesh"}, 2},
        {"nesting without end", std::string(kHeader) + std::string(100000, '{'), P::Structure, {}, 2},
        {"objects nested too deeply", std::string(kHeader) + [] {
             // A thousand open frames go far past the depth of 200 that the failure has to name.
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += "Frame {";
             return s;
         }(), P::NestedTooDeep, {"200"}, 2},
        {"damaged compressed data", std::string("xof 0303tzip0032") + std::string("\x40\0\0\0\x30\0\x08\0CKgarbage", 16),
         P::Compression, {}, 0},
    };
    // Shared by the whole test, so that the reference count at the end covers each load made here.
    FakeDevice device;
    for (const auto& c : cases) {
        Loaded loaded;
        d3dx8::XFileFailure failure;
        const std::vector<uint8_t> bytes = text(c.file);
        loaded.result = d3dx8::LoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), D3DXMESH_MANAGED,
                                                     &device, &loaded.adjacency, &loaded.materials,
                                                     &loaded.materialCount, &loaded.mesh, &failure);
        // A well-formed file without a mesh has its own result code; the other problems share the
        // one for invalid data.
        EXPECT_EQ(c.problem == P::NoMesh ? D3DXERR_LOADEDMESHHASNODATA : D3DXERR_INVALIDDATA, loaded.result) << c.what;
        EXPECT_EQ(loaded.mesh, nullptr) << c.what;
        EXPECT_EQ(loaded.materials, nullptr) << c.what;
        EXPECT_EQ(c.problem, failure.problem) << c.what << ": " << failure.message;
        EXPECT_EQ(c.arguments, failure.arguments) << c.what;
        EXPECT_EQ(c.line, failure.line) << c.what;
        EXPECT_FALSE(failure.message.empty()) << c.what;
    }
    {
        // A file read whole says nothing.
        d3dx8::XFileFailure failure;
        // Set to a problem beforehand, so that finding None afterwards proves that a successful
        // load clears the record.
        failure.problem = P::Structure;
        Loaded loaded;
        const std::vector<uint8_t> bytes = text(std::string(kHeader) + mesh + "}");
        // The adjacency, materials and count are optional outputs, and null stands for each one
        // that is not wanted.
        ASSERT_EQ(D3D_OK, d3dx8::LoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), D3DXMESH_MANAGED,
                                                       &device, nullptr, nullptr, nullptr, &loaded.mesh, &failure));
        EXPECT_EQ(P::None, failure.problem);
    }
    Loaded none;
    // A null pointer is refused as an invalid call even when the stated size is not zero, which
    // keeps it apart from damaged data.
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(nullptr, 10, D3DXMESH_MANAGED, &device, nullptr, nullptr, nullptr, &none.mesh),
              D3DERR_INVALIDCALL);
    // Only the reference of the test itself may remain. A mesh or buffer left over from a failed
    // load and still holding the device would raise the count.
    EXPECT_EQ(device.references(), 1u);
}

// Binary encoding helpers.
void word(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// Writes the low byte first whatever the host's byte order: 5 becomes 05 00 00 00.
void dword(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Writes a name token: the code 1, the length as 32 bits, then the characters with no terminator.
void name(std::vector<uint8_t>& out, const std::string& s)
{
    word(out, 1);
    dword(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

TEST(XFileReader, BinaryWithDoublePrecisionFloatsAndWideStringTerminators)
{
    // The 0064 in the header makes each entry of a float list eight bytes long, while list counts
    // and integers stay at four.
    std::vector<uint8_t> file = text("xof 0303bin 0064");
    name(file, "Mesh");
    word(file, 10);  // {
    word(file, 6);   // integer list: vertex count
    dword(file, 1);
    dword(file, 3);
    word(file, 7);  // float list, 64-bit
    dword(file, 9);
    for (double v : {0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 0.0, 2.5, 0.0}) {
        uint8_t bytes[8];
        std::memcpy(bytes, &v, 8);
        file.insert(file.end(), bytes, bytes + 8);
    }
    word(file, 6);  // faces
    // One list can run over several fields of the template: one face, its corner count 3, then the
    // corners 0, 1 and 2.
    dword(file, 5);
    for (uint32_t v : {1u, 3u, 0u, 1u, 2u})
        dword(file, v);
    name(file, "MeshMaterialList");
    word(file, 10);
    word(file, 6);
    // One material, one face entry, and material 0 for that face.
    dword(file, 3);
    for (uint32_t v : {1u, 1u, 0u})
        dword(file, v);
    name(file, "Material");
    word(file, 10);
    word(file, 7);
    // Eleven values fill a Material: four for the face colour, one for the power, three for the
    // specular and three for the emissive colour.
    dword(file, 11);
    for (int i = 0; i < 11; ++i) {
        const double one = 1.0;
        uint8_t bytes[8];
        std::memcpy(bytes, &one, 8);
        file.insert(file.end(), bytes, bytes + 8);
    }
    name(file, "TextureFilename");
    word(file, 10);
    word(file, 2);  // string, then a terminator written as 32 bits
    dword(file, 5);
    file.insert(file.end(), {'a', '.', 'p', 'n', 'g'});
    // The other tokens here are 16-bit words. If only two bytes of this one were consumed, its
    // upper half would be taken for the next token and the closing braces would no longer line up.
    dword(file, 20);
    // Four closing braces, for TextureFilename, Material, MeshMaterialList and Mesh in that order.
    word(file, 11);
    word(file, 11);
    word(file, 11);
    word(file, 11);
    FakeDevice device;
    Loaded loaded;
    load(device, file, loaded);
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(loaded.positions(), (std::vector<float>{0, 0, 0, 1.5f, 0, 0, 0, 2.5f, 0}));
    ASSERT_EQ(loaded.materialCount, 1u);
    EXPECT_STREQ(loaded.material(0).pTextureFilename, "a.png");
}

TEST(XFileReader, BinaryObjectsAmongAnObjectsValuesKeepTheirOwnValues)
{
    // Writes a 32-bit float list. Going through the bit pattern and dword gives the file's byte
    // order on any host.
    auto floats = [](std::vector<uint8_t>& out, std::initializer_list<float> values) {
        word(out, 7);
        dword(out, static_cast<uint32_t>(values.size()));
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            dword(out, bits);
        }
    };
    auto integers = [](std::vector<uint8_t>& out, std::initializer_list<uint32_t> values) {
        word(out, 6);
        dword(out, static_cast<uint32_t>(values.size()));
        for (uint32_t v : values)
            dword(out, v);
    };
    std::vector<uint8_t> file = text("xof 0303bin 0032");
    name(file, "Mesh");
    word(file, 10);
    integers(file, {3});
    // Six of the nine coordinates. The nested object comes next, and the last three follow it in a
    // list of their own, so the reader has to resume the vertices where it left them.
    floats(file, {0, 0, 0, 1, 0, 0});
    name(file, "MeshTextureCoords");
    word(file, 10);
    integers(file, {3});
    floats(file, {0.25f, 0, 1, 0, 0, 1});
    word(file, 11);
    floats(file, {0, 1, 0});
    // Continues with the face count, the corner count and the three corners.
    integers(file, {1, 3, 0, 1, 2});
    word(file, 11);
    FakeDevice device;
    Loaded loaded;
    load(device, file, loaded);
    ASSERT_EQ(loaded.result, S_OK);
    ASSERT_EQ(loaded.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_TEX1));
    EXPECT_EQ(loaded.positions(), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // Without normals or colours the texture coordinates follow the position directly, at byte 12.
    EXPECT_EQ(vertexField<float>(loaded, 12, 2), (std::vector<float>{0.25f, 0, 1, 0, 0, 1}));
}

// A text file compressed in two blocks; the second block's deflate stream refers back into the first.
std::vector<uint8_t> compressedInTwoBlocks(const std::string& body)
{
    // Cuts by bytes, so the border may fall in the middle of a word; the reader has to join the
    // blocks before it splits them into tokens.
    const size_t split = body.size() / 2;
    std::vector<uint8_t> file = text("xof 0303tzip0032");
    // The stated size is that of the unpacked file including its 16-byte header, so a body of 100
    // bytes is written as 116.
    dword(file, static_cast<uint32_t>(16 + body.size()));
    for (int block = 0; block < 2; ++block) {
        const std::string part = block == 0 ? body.substr(0, split) : body.substr(split);
        z_stream stream{};
        // The negative window size makes zlib write a bare deflate stream, without its own header
        // and checksum, over a window of 32 KB.
        EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // Primes the second block with the first half of the text. Its matches may then point back
        // into that half, and it can be unpacked only with the same text at hand.
        if (block == 1)
            deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(split));
        // The packed half has to fit in here, because deflate is called just once; if it did not,
        // the call would not return Z_STREAM_END.
        std::vector<uint8_t> packed(1024);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        stream.avail_in = static_cast<uInt>(part.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        // Must come before deflateEnd, while the stream still holds the number of bytes written.
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        // Each block starts with two 16-bit sizes, unpacked and then packed. The packed size
        // counts the two bytes CK as well, hence the + 2. Both halves must stay below 64 KB for
        // the sizes to fit.
        word(file, static_cast<uint16_t>(part.size()));
        word(file, static_cast<uint16_t>(packed.size() + 2));
        file.insert(file.end(), {'C', 'K'});
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

// Repeats many short pieces such as \"1;1;1;\", and has its texture name near the end, which puts
// the name in the second block.
const char kShinyTriangle[] = R"(
Mesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;
  MeshMaterialList { 1; 1; 0;; Material Shiny { 1;1;1;1;; 8; 1;1;1;; 0;0;0;; TextureFilename { "shiny.bmp"; } } }
})";

TEST(XFileReader, CompressedBlocksUseTheEarlierOutputAsDictionary)
{
    const std::vector<uint8_t> file = compressedInTwoBlocks(kShinyTriangle);
    FakeDevice device;
    Loaded loaded;
    load(device, file, loaded);
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(loaded.mesh->GetNumFaces(), 1u);
    ASSERT_EQ(loaded.materialCount, 1u);
    // The name comes out right only if the second block was unpacked against the output of the
    // first.
    EXPECT_STREQ(loaded.material(0).pTextureFilename, "shiny.bmp");

    // A stated size that the blocks do not reach is damage.
    std::vector<uint8_t> wrongSize = file;
    // Byte 16 is the first after the header and the low byte of the stated size, which now asks
    // for one byte more than the blocks deliver.
    wrongSize[16] += 1;
    Loaded damaged;
    load(device, wrongSize, damaged);
    EXPECT_EQ(damaged.result, D3DXERR_INVALIDDATA);
}

// zlib's own memory running out (each of its allocations refused in turn: its state, and the
// window that inflating and priming with the earlier block make) is no damage: the load answers
// E_OUTOFMEMORY, and the next load with memory gives the mesh.
TEST(XFileReader, CompressedFilesThatZlibRanShortForFailAsOutOfMemory)
{
    const std::vector<uint8_t> file = compressedInTwoBlocks(kShinyTriangle);
    FakeDevice device;
    // Counts from 1 and says which allocation is refused in this pass.
    uint64_t n = 1;
    for (;; ++n) {
        Loaded loaded;
        // Declared outside the inner block because it is needed after the failing allocator has
        // gone.
        uint64_t refused = 0;
        {
            // Lives only in this block, so the second load further down runs with memory available
            // again.
            const testsupport::FailNthLibraryAllocation fail({"libz.so"}, n);
            load(device, file, loaded);
            refused = fail.Refused();
        }
        // No refusal means that n has passed the last allocation: the load ran undisturbed and
        // must succeed. This is also the only regular way out of the loop.
        if (refused == 0) {
            EXPECT_EQ(loaded.result, S_OK);
            break;
        }
        EXPECT_EQ(loaded.result, E_OUTOFMEMORY) << "zlib's allocation " << n << " refused";
        EXPECT_EQ(loaded.mesh, nullptr);
        // Loads the same file into a fresh holder, which shows that the failed attempt left
        // nothing behind that spoils later loads.
        Loaded again;
        load(device, file, again);
        ASSERT_EQ(again.result, S_OK) << "after allocation " << n;
        EXPECT_EQ(again.mesh->GetNumFaces(), 1u);
    }
    // The sweep reached zlib's state and windows: three refusals at least.
    EXPECT_GE(n, 4u);
}

}  // namespace
