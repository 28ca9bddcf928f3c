/*
 * Builds DO3D model files in memory and checks how they are read at three levels: the merging of
 * neighbouring parts, the unpacking and checking of the contents, and a whole load through
 * LoadModel. A Do3dSource describes the block, Inner writes it out as bytes, and Outer deflates it
 * behind a short head. The tests of whole files start from ThreeParts, so the counts they expect
 * (ten vertices, four triangles, two parts after merging) follow from that source and change with
 * it.
 */
#include "EntryFixture.h"
#include "engine/import/Do3dFormat.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"
#include "support/FailingLibraryMalloc.h"

#include <cstring>

namespace entrytest {
namespace {

// Nothing here checks that the fields agree, so a test can describe a block that contradicts
// itself, such as a part claiming more vertices than there are.
struct Do3dSource {
    uint32_t skipBytes = 0;
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> images;
    std::vector<Do3dPart> parts;
    std::vector<float> vertices;               // five per vertex
    std::vector<std::vector<uint32_t>> faces;  // per part, relative to its first vertex
    // Added to the triangle count in the head only: with 1, the head of ThreeParts declares 5
    // triangles while its parts still add up to 4.
    int32_t triangleAdjust = 0;
    uint32_t declaredSkip = 0;  // when not 0, the head's skip count instead of skipBytes

    std::vector<uint8_t> Inner(const char* magic = "DO3D") const
    {
        uint32_t triangles = 0;
        for (const Do3dPart& part : parts)
            triangles += part.triangleCount;
        Bytes b;
        // Only the declared count changes with declaredSkip; the zeros written below still number
        // skipBytes. A declared 100000 therefore points far past the end of the block.
        b.Text(magic).U32(0).U32(declaredSkip ? declaredSkip : skipBytes).U32(static_cast<uint32_t>(names.size()));
        b.U32(static_cast<uint32_t>(parts.size())).U32(static_cast<uint32_t>(vertices.size() / 5));
        b.U32(triangles + static_cast<uint32_t>(triangleAdjust)).Zeros(skipBytes);
        for (const std::string& name : names)
            b.Text(name, true);
        // The head counts the names but not the images, so a well-formed block needs one image for
        // each name, in the same order.
        for (const auto& image : images)
            b.U32(static_cast<uint32_t>(image.size())).Append(image);
        for (const Do3dPart& part : parts) {
            b.U32(static_cast<uint32_t>(part.textureIndex));
            for (float c : part.color)
                b.F32(c);
            b.U32(part.vertexCount).U32(part.triangleCount);
        }
        for (float v : vertices)
            b.F32(v);
        // Indices go out as the source has them, counted from each part's first vertex. Adding the
        // vertices of the parts before is left to the reader.
        for (const auto& list : faces) {
            for (uint32_t i : list)
                b.U32(i);
        }
        return b.data;
    }
};

// The head takes 18 bytes (magic, unpacked size, ten zero bytes) and the raw deflate stream
// follows it. The size is a parameter so that a test can declare one that the block does not have.
std::vector<uint8_t> Outer(const std::vector<uint8_t>& inner, uint32_t unpackedSize)
{
    return Bytes().Text("DO3D").U32(unpackedSize).Zeros(10).Append(RawDeflate(inner)).data;
}

std::vector<uint8_t> Outer(const std::vector<uint8_t>& inner)
{
    return Outer(inner, static_cast<uint32_t>(inner.size()));
}

const float kRed[4] = {1, 0, 0, 1};
const float kGreenHalf[4] = {0, 1, 0, 0.5f};

Do3dPart Part(int32_t texture, const float color[4], uint32_t vertices, uint32_t triangles)
{
    Do3dPart part = {texture, {color[0], color[1], color[2], color[3]}, vertices, triangles};
    return part;
}

// Three parts of a quad, a triangle and a triangle: the first two alike (red, texture 0), the
// last green and half transparent without texture.
Do3dSource ThreeParts()
{
    Do3dSource s;
    s.skipBytes = 3;
    s.names = {"checker.bmp"};
    s.images = {rendertest::MakeBmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF})};
    // The parts take their vertices in order from the one list, so their vertex counts 4 + 3 + 3
    // must match the ten vertices below, and each list in faces must hold three indices per
    // triangle of its part.
    s.parts = {Part(0, kRed, 4, 2), Part(0, kRed, 3, 1), Part(-1, kGreenHalf, 3, 1)};
    // A vertex is a position followed by a texture coordinate. The last triangle has x = 9 at all
    // its corners and no other vertex has, which lets a test tell whose vertices a part was given.
    s.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1,   // quad
                  5, 0, 0, 0, 0, 6, 0, 0, 1, 0, 5, 1, 0, 0, 1,                 // triangle
                  9, 0, 2, 0, 0, 9, 1, 2, 0, 0, 9, 0, 3, 0, 0};                // triangle
    s.faces = {{0, 1, 2, 0, 2, 3}, {0, 1, 2}, {0, 1, 2}};
    return s;
}

TEST(Do3dParts, AdjacentPartsThatLookAlikeMerge)
{
    const float redTransparent[4] = {1, 0, 0, 0.5f};
    struct Case {
        const char* what;
        std::vector<Do3dPart> parts;
        std::vector<std::pair<uint32_t, uint32_t>> merged;  // first triangle, count
    };
    // firstTriangle counts on across the parts: with 2, 1 and 4 triangles the starts are 0, 2 and
    // 3. The outer two parts there are alike, but their triangles do not adjoin, so one range
    // could not cover both.
    const Case cases[] = {
        {"equal neighbours", {Part(0, kRed, 3, 2), Part(0, kRed, 3, 3)}, {{0, 5}}},
        {"separated by another part",
         {Part(0, kRed, 3, 2), Part(1, kRed, 3, 1), Part(0, kRed, 3, 4)},
         {{0, 2}, {2, 1}, {3, 4}}},
        {"alpha differs", {Part(-1, kRed, 3, 1), Part(-1, redTransparent, 3, 1)}, {{0, 1}, {1, 1}}},
        {"texture differs", {Part(-1, kRed, 3, 1), Part(0, kRed, 3, 1)}, {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<Do3dMergedPart> merged = MergeDo3dParts(c.parts);
        ASSERT_EQ(c.merged.size(), merged.size()) << c.what;
        for (size_t i = 0; i < merged.size(); ++i) {
            EXPECT_EQ(c.merged[i].first, merged[i].firstTriangle) << c.what;
            EXPECT_EQ(c.merged[i].second, merged[i].triangleCount) << c.what;
        }
    }
}

TEST(Do3dContents, IndicesAreMadeAbsoluteAndTheStreamMayEndAtTheDeclaredSize)
{
    const std::vector<uint8_t> inner = ThreeParts().Inner();
    const std::vector<uint8_t> file = Outer(inner);
    Do3dContents contents;
    ASSERT_EQ(S_OK, ReadDo3dContents(file.data(), static_cast<uint32_t>(file.size()), contents));
    EXPECT_EQ(inner, contents.block);
    EXPECT_EQ((std::vector<std::string>{"checker.bmp"}), contents.textureNames);
    // The parts' first vertices are 0, 4 and 7, so the last part's 0 1 2 becomes 7 8 9.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9}), contents.indices);
    EXPECT_EQ(50u, contents.vertices.size());
}

TEST(Do3dContents, DamagedFilesFailWithoutReadingPastTheData)
{
    const Do3dSource good = ThreeParts();
    // Each call changes a fresh copy, so the damage of one case does not reach the next. Inner
    // works the counts out again, which is why clearing the parts gives a head that truly declares
    // none.
    auto with = [&](auto change) {
        Do3dSource s = good;
        change(s);
        return Outer(s.Inner());
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> wrongInner = Outer(good.Inner("DO3X"));
    // The first byte's low bits ask for block type 3, which deflate reserves, so inflating fails
    // at once.
    std::vector<uint8_t> notDeflate = Bytes().Text("DO3D").U32(100).Zeros(10).U32(0xFFFFFFFF).U32(0xFFFFFFFF).data;
    std::vector<uint8_t> tooSmall = Outer(good.Inner(), static_cast<uint32_t>(good.Inner().size()) - 1);
    // Several cases miss by just one. Four vertices in the last part make 4 + 3 + 4 = 11 where ten
    // exist, and its index 3 becomes 7 + 3 = 10 where 9 is the last.
    const Case cases[] = {
        {"4 bytes", Bytes().Text("DO3D").data},
        {"no stream", Bytes().Text("DO3D").U32(40).Zeros(10).data},
        {"not a deflate stream", notDeflate},
        {"wrong inner magic", wrongInner},
        {"declared size smaller than the block", tooSmall},
        {"no parts", with([](Do3dSource& s) { s.parts.clear(); s.faces.clear(); })},
        {"triangle count not the parts' sum", with([](Do3dSource& s) { s.triangleAdjust = 1; })},
        {"part vertices beyond the vertices", with([](Do3dSource& s) { s.parts[2].vertexCount = 4; })},
        {"index beyond the vertices", with([](Do3dSource& s) { s.faces[2][2] = 3; })},
        {"skipped area beyond the block", with([](Do3dSource& s) { s.declaredSkip = 100000; })},
        {"name without its NUL", with([](Do3dSource& s) { s.names[0] = std::string(); s.images.clear(); })},
    };
    for (const Case& c : cases) {
        // An exact-size copy, so that any read past the end is caught.
        const std::vector<uint8_t> bytes = c.file;
        Do3dContents contents;
        EXPECT_EQ(E_FAIL, ReadDo3dContents(bytes.data(), static_cast<uint32_t>(bytes.size()), contents)) << c.what;
    }
    // A cut stream either still holds the whole block (its end marker was all that was cut) or
    // fails.
    const std::vector<uint8_t> file = Outer(good.Inner());
    Do3dContents whole;
    ASSERT_EQ(S_OK, ReadDo3dContents(file.data(), static_cast<uint32_t>(file.size()), whole));
    // Starts with no bytes at all and ends one byte short of the file, so every shorter beginning
    // of it is read.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        const std::vector<uint8_t> bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
        Do3dContents contents;
        if (ReadDo3dContents(bytes.data(), static_cast<uint32_t>(bytes.size()), contents) == S_OK) {
            EXPECT_EQ(whole.block, contents.block) << cut;
        }
    }
}

using Do3dFormat = EntryTest;

TEST_F(Do3dFormat, PartsGetMaterialsAndEmbeddedTextures)
{
    ModelFiles files;
    files.Add("model.do3d", Outer(ThreeParts().Inner()));
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("model.do3d", &model));
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(2u, model->m_partCount);

    const ModelPart& red = model->m_parts[0];
    // The two red parts came in as one: 2 + 1 triangles.
    EXPECT_EQ(3, red.faceCount);
    EXPECT_EQ(0, red.sourceId[0]);
    EXPECT_EQ(0, red.sourceId[1]);
    EXPECT_EQ(0, red.sourceId[2]);
    ASSERT_NE(nullptr, red.material);
    const D3DMATERIAL8& colors = red.material->m_d3d;
    // The file gives a part a single colour. Its red stays in m_keptColor, while a specular green
    // of 0.6 and a power of 8 are not in the file and come from the load.
    EXPECT_EQ(0.2f, colors.Ambient.r);
    EXPECT_EQ(0.6f, colors.Specular.g);
    EXPECT_EQ(0.0f, colors.Emissive.a);
    EXPECT_EQ(8.0f, colors.Power);
    EXPECT_EQ(1.0f, red.material->m_keptColor.r);
    ASSERT_NE(nullptr, red.material->m_baseTexture);
    UINT width = 0, height = 0;
    EXPECT_EQ(S_OK, red.material->m_baseTexture->GetSize(&width, &height));
    EXPECT_EQ(2u, width);

    const ModelPart& green = model->m_parts[1];
    EXPECT_EQ(1, green.faceCount);
    // The first number counts the parts after merging: green is the third in the file but gets 1.
    // The second is the texture index, -1 for none.
    EXPECT_EQ(1, green.sourceId[0]);
    EXPECT_EQ(-1, green.sourceId[1]);
    ASSERT_NE(nullptr, green.material);
    EXPECT_EQ(nullptr, green.material->m_baseTexture);
    EXPECT_EQ(0.5f, green.material->m_keptColor.a);
    // The green part's triangle stands where its own vertices are.
    for (const D3DXVECTOR3& p : PartPositions(model, 1))
        EXPECT_EQ(9.0f, p.x);
    ReleaseModel(model);
}

// zlib's own memory running out is no damage: the load answers
// E_OUTOFMEMORY, and the next load with memory gives the model.
TEST_F(Do3dFormat, AFileThatZlibRanShortForFailsAsOutOfMemory)
{
    ModelFiles files;
    files.Add("model.do3d", Outer(ThreeParts().Inner()));
    uint64_t n = 1;
    // Refuses zlib's first allocation, then its second, and so on. The loop ends with the first
    // load that makes fewer than n of them, which has nothing refused and must succeed.
    for (;; ++n) {
        Model_* model = nullptr;
        HRESULT hr = E_FAIL;
        uint64_t refused = 0;
        {
            // The refusal lasts only for this block, so the second load below runs with memory.
            const testsupport::FailNthLibraryAllocation fail({"libz.so"}, n);
            hr = LoadModel("model.do3d", &model);
            refused = fail.Refused();
        }
        if (refused == 0) {
            EXPECT_EQ(S_OK, hr);
            ReleaseModel(model);
            break;
        }
        EXPECT_EQ(E_OUTOFMEMORY, hr) << "zlib's allocation " << n << " refused";
        EXPECT_EQ(nullptr, model);
        Model_* again = nullptr;
        ASSERT_EQ(S_OK, LoadModel("model.do3d", &again)) << "after allocation " << n;
        EXPECT_EQ(2u, again->m_partCount);
        ReleaseModel(again);
    }
    // The sweep reached zlib's own allocations.
    EXPECT_GE(n, 2u);
}

TEST_F(Do3dFormat, ATextureThatDoesNotDecodeLeavesItsPartsUntextured)
{
    Do3dSource source = ThreeParts();
    // Covers two ways to lose a picture: the red parts name an image that is there but cannot be
    // decoded, and the last part names image 5 of one. Neither fails the load.
    source.images[0] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    source.parts[2].textureIndex = 5;  // no such image
    ModelFiles files;
    files.Add("model.do3d", Outer(source.Inner()));
    files.Add("four.do3d", Bytes().Text("DO3D").data);
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("model.do3d", &model));
    ASSERT_NE(nullptr, model);
    for (uint32_t i = 0; i < model->m_partCount; ++i) {
        ASSERT_NE(nullptr, model->m_parts[i].material);
        EXPECT_EQ(nullptr, model->m_parts[i].material->m_baseTexture);
    }
    ReleaseModel(model);
    // Damage to the file itself is different: with only the four letters of the magic there is no
    // head to read, and the load fails.
    EXPECT_EQ(E_FAIL, LoadModel("four.do3d", &model));
    EXPECT_EQ(nullptr, model);
}

}  // namespace
}  // namespace entrytest
