// Decompresses one complete bzip2 stream held in memory into a buffer that grows as needed.
#pragma once

#include <cstdint>

#include <bzlib.h>

namespace bzlib {

// Grows `buffer` to newSize bytes keeping its first `used` bytes. Answers the buffer (unchanged
// when used >= newSize), or null when the allocation fails; the old buffer then stays.
unsigned char* GrowBuffer(unsigned char*& buffer, uint32_t used, uint32_t newSize);

class CBZLIBBase {
public:
    CBZLIBBase();
    CBZLIBBase(const CBZLIBBase&) = delete;
    CBZLIBBase& operator=(const CBZLIBBase&) = delete;
    virtual ~CBZLIBBase();

    // Hands the output and its size to the caller (who frees it with delete[]); the object then
    // holds nothing. Answers whether the object owned the buffer.
    bool DetachOutput(unsigned char*& buffer, uint32_t& size);

    const unsigned char* GetOutput() const { return m_output; }
    uint32_t GetOutputSize() const { return m_outputSize; }

protected:
    bz_stream m_stream;
    unsigned char* m_output;
    // Capacity while decompressing, the decompressed length after success.
    uint32_t m_outputSize;
    bool m_ownsOutput;
};

class CZLIBDecompressor : public CBZLIBBase {
public:
    // True when the whole stream up to its end marker was decompressed.
    bool Decompress(const void* input, uint32_t inputSize);
};

}  // namespace bzlib
