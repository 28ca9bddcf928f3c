/*
 * Checks how a model format is recognised from its first bytes, and how a model's folder is taken
 * from its name. Small builders produce a head padded with zeros to an exact size, so a table can
 * place a format at its smallest accepted size next to a neighbour that is one byte short or has
 * one field changed. No engine is started, since both tested functions work on plain arguments.
 */
#include "EntryFixture.h"
#include "engine/import/FormatDetection.h"
#include "engine/import/ModelFileEntry.h"
#include "win32/kernel/Files.h"

#include <filesystem>

namespace entrytest {
namespace {

// The size is exact: it pads a shorter head with zeros and would cut a longer one.
std::vector<uint8_t> Padded(std::vector<uint8_t> head, size_t size)
{
    head.resize(size, 0);
    return head;
}

std::vector<uint8_t> Head(const std::string& magic, size_t size)
{
    return Padded(std::vector<uint8_t>(magic.begin(), magic.end()), size);
}

// A chunk head is 6 bytes, a 16-bit id and a 32-bit length. The length is given apart from the
// real size so that the two can disagree.
std::vector<uint8_t> Studio(uint16_t id, uint32_t length, size_t size)
{
    return Padded(Bytes().U16(id).U32(length).data, size);
}

// The tag starts at offset 1, behind one arbitrary byte.
std::vector<uint8_t> Aco(const std::string& tag, size_t size)
{
    return Padded(Bytes().U8('x').Text(tag).data, size);
}

// An o2c head with the 40-byte object head right after it, stored or zlib-compressed.
std::vector<uint8_t> O2c(bool compressed, uint32_t format = 1, bool guidFirst = false)
{
    Bytes object;
    // These 16 bytes push "O2C1" from offset 0 of the object to offset 16, where it is not
    // recognised.
    if (guidFirst)
        object.U32(0x0800D40A).U32(0x11D3279B).U32(0x60002888).U32(0x5CF45708);
    object.Text("O2C1").U32(0).U32(format).Zeros(28);
    const std::vector<uint8_t> payload = compressed ? ZlibCompress(object.data) : object.data;
    // The object size written here is the uncompressed one in both forms, 40 bytes without the
    // GUID.
    return Bytes()
        .Text("o2c!")
        .U32(0)
        .U32(20)
        .U32(compressed ? 1 : 0)
        .U32(static_cast<uint32_t>(object.data.size()))
        .Append(payload)
        .data;
}

std::vector<uint8_t> Chunked(uint32_t second, size_t size)
{
    return Padded(Bytes().U32(0xA7B6C5D4).U32(second).data, size);
}

TEST(FormatDetection, RecognisesEachFormatAtItsMinimumSize)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        ModelFileFormat expected;
    };
    // The 3DS rows show the length rule: a chunk of 10 bytes in a 12-byte file is accepted, one of
    // 13 is not.
    const Case cases[] = {
        {"TL3D at 20", Head("TL3D", 20), ModelFileFormat::TL3D},
        {"TL3D at 19 is not a container", Head("TL3D", 19), ModelFileFormat::None},
        {"T3DD", Head("T3DD", 20), ModelFileFormat::T3DD},
        {"T3dD", Head("T3dD", 20), ModelFileFormat::T3DD},
        {"T3DD at 19", Head("T3DD", 19), ModelFileFormat::None},
        {"DO3D at 4", Head("DO3D", 4), ModelFileFormat::DO3D},
        {"DO3D at 3", Head("DO3", 3), ModelFileFormat::None},
        {"xof", Head("xof 0302txt 0032", 16), ModelFileFormat::DirectX},
        {"3DS main chunk", Studio(0x4D4D, 6, 6), ModelFileFormat::Studio3DS},
        {"3DS alternative main chunk", Studio(0xC23D, 10, 12), ModelFileFormat::Studio3DS},
        {"3DS chunk longer than the file", Studio(0x4D4D, 13, 12), ModelFileFormat::None},
        {"3DS at 5", Head("MM", 5), ModelFileFormat::None},
        {"VRML", Head("#VRML V2.0 utf8", 15), ModelFileFormat::VRML},
        {"#VRM", Head("#VRM", 4), ModelFileFormat::None},
        {"X3D text", Head("<?xml version", 13), ModelFileFormat::None},
        {"o2c stored", O2c(false), ModelFileFormat::O2C},
        {"o2c compressed", O2c(true), ModelFileFormat::O2C},
        {"o2c format word 2", O2c(false, 2), ModelFileFormat::None},
        {"o2c payload after the GUID", O2c(true, 1, true), ModelFileFormat::None},
        {"o2c head only", Head("o2c!", 20), ModelFileFormat::None},
        {"ACO at 255", Aco("ACO V1.1", 255), ModelFileFormat::None},
        {"ACO at 256", Aco("ACO V1.1", 256), ModelFileFormat::ACO},
        {"ACO V1.0", Aco("ACO V1.0", 300), ModelFileFormat::ACO},
        {"LMO V1.0", Aco("LMO V1.0", 256), ModelFileFormat::ACO},
        {"LMO V1.1", Aco("LMO V1.1", 256), ModelFileFormat::ACO},
        {"ACO V2.0", Aco("ACO V2.0", 256), ModelFileFormat::None},
        {"chunked at 48", Chunked(0, 48), ModelFileFormat::ChunkedObject},
        {"chunked at 47", Chunked(0, 47), ModelFileFormat::None},
        {"chunked with a second word", Chunked(1, 64), ModelFileFormat::None},
        {"empty", {}, ModelFileFormat::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DetectModelFileFormat(c.data.data(), static_cast<uint32_t>(c.data.size()))) << c.what;
    // A null pointer gives None even with a non-zero size.
    EXPECT_EQ(ModelFileFormat::None, DetectModelFileFormat(nullptr, 100));
}

TEST(FormatDetection, ModelDirectoryIsTheNameUpToItsLastSeparator)
{
    // A backslash takes precedence over a later slash: the name is cut at its last backslash,
    // giving "C:" and not "C:\a". The next case has no backslash, so there the last slash decides.
    EXPECT_EQ("C:", ModelDirectoryOf("C:\\a/b"));
    EXPECT_EQ("a/b", ModelDirectoryOf("a/b/c.x"));
    EXPECT_EQ("dir\\sub", ModelDirectoryOf("dir\\sub\\model.wrl"));
    char current[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, current), 0u);
    // A name without any separator yields the current directory, not an empty string.
    EXPECT_EQ(std::string(current), ModelDirectoryOf("model.wrl"));
}

}  // namespace
}  // namespace entrytest
