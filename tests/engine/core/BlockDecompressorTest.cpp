/*
 * Packs known bytes with bzip2's own one-call compressor, unpacks them with CZLIBDecompressor and
 * compares the two. The cases cover a stream that expands far, cut and damaged streams, and who
 * owns the output once it is detached.
 */
#include "engine/core/BlockDecompressor.h"

#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstring>
#include <vector>

namespace {

std::vector<char> Compress(const std::vector<char>& data)
{
    // Room for the worst case bzip2 asks for, the input plus one percent plus 600 bytes: 200000
    // bytes get 202600.
    std::vector<char> out(data.size() + data.size() / 100 + 600);
    unsigned int outLen = static_cast<unsigned int>(out.size());
    EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(out.data(), &outLen, const_cast<char*>(data.data()),
                                              static_cast<unsigned int>(data.size()), 9, 0, 0));
    out.resize(outLen);
    return out;
}

// Text that bzip2 shrinks to about a fiftieth.
std::vector<char> FiftyFoldText(size_t size)
{
    std::vector<char> data(size);
    unsigned seed = 1;
    for (size_t i = 0; i < size; ++i) {
        // Each full run of 64 holds one letter from a to d 63 times and then the letter after it.
        // The fixed seed makes the same text on every run.
        if (i % 64 == 0)
            seed = seed * 1103515245u + 12345u;
        data[i] = static_cast<char>('a' + ((seed >> 16) % 4) + (i % 64 == 63 ? 1 : 0));
    }
    return data;
}

TEST(BlockDecompressor, GrowsTheBufferUntilAnExpandingStreamFits)
{
    const std::vector<char> original = FiftyFoldText(200000);
    const std::vector<char> packed = Compress(original);
    ASSERT_GT(original.size(), 40 * packed.size());

    bzlib::CZLIBDecompressor d;
    ASSERT_TRUE(d.Decompress(packed.data(), static_cast<uint32_t>(packed.size())));
    ASSERT_EQ(original.size(), d.GetOutputSize());
    EXPECT_EQ(0, std::memcmp(original.data(), d.GetOutput(), original.size()));
}

TEST(BlockDecompressor, TruncatedStreamFails)
{
    const std::vector<char> packed = Compress(FiftyFoldText(200000));
    // One byte short cuts only into the checksum that closes the stream, so even a cut behind all
    // the packed data has to fail.
    for (size_t cut : {packed.size() - 1, packed.size() / 2, size_t(20)}) {
        bzlib::CZLIBDecompressor d;
        EXPECT_FALSE(d.Decompress(packed.data(), static_cast<uint32_t>(cut))) << cut;
    }
}

TEST(BlockDecompressor, RejectsEmptyAndCorruptInput)
{
    bzlib::CZLIBDecompressor d;
    EXPECT_FALSE(d.Decompress(nullptr, 10));
    const char byte = 'B';
    EXPECT_FALSE(d.Decompress(&byte, 0));
    EXPECT_EQ(nullptr, d.GetOutput());

    std::vector<char> packed = Compress(FiftyFoldText(5000));
    // The middle byte is damaged, so the stream's header stays whole and the error has to be found
    // while decoding.
    packed[packed.size() / 2] ^= 0x55;
    EXPECT_FALSE(d.Decompress(packed.data(), static_cast<uint32_t>(packed.size())));
}

TEST(BlockDecompressor, DetachOutputHandsOverTheBuffer)
{
    const std::vector<char> original(3000, 'x');
    const std::vector<char> packed = Compress(original);
    unsigned char* buffer = nullptr;
    uint32_t size = 0;
    {
        bzlib::CZLIBDecompressor d;
        ASSERT_TRUE(d.Decompress(packed.data(), static_cast<uint32_t>(packed.size())));
        EXPECT_TRUE(d.DetachOutput(buffer, size));
        EXPECT_EQ(nullptr, d.GetOutput());
        EXPECT_EQ(0u, d.GetOutputSize());
    }
    ASSERT_EQ(original.size(), size);
    EXPECT_EQ(0, std::memcmp(original.data(), buffer, size));
    delete[] buffer;  // the decompressor freed nothing: no double free under the sanitizer
}

TEST(BlockDecompressor, GrowBufferKeepsTheUsedBytes)
{
    unsigned char* buffer = new unsigned char[4]{1, 2, 3, 4};
    unsigned char* same = bzlib::GrowBuffer(buffer, 4, 4);
    EXPECT_EQ(buffer, same);
    // Only three bytes are declared used, so the fourth is not checked. The test goes on reading
    // and freeing through buffer, which therefore has to point at the grown block after the call.
    ASSERT_NE(nullptr, bzlib::GrowBuffer(buffer, 3, 16));
    EXPECT_EQ(3, buffer[2]);
    delete[] buffer;
}

}  // namespace
