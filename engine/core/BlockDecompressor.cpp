/*
 * Decompresses a bzip2 block in one call, starting from an output size estimated from the input
 * and doubling the buffer whenever it fills before the stream ends. Decompress leaves the result
 * in the base class, which frees it on destruction unless DetachOutput has handed it over.
 */
#include "engine/core/BlockDecompressor.h"

#include <cstring>
#include <new>

namespace bzlib {

unsigned char* GrowBuffer(unsigned char*& buffer, uint32_t used, uint32_t newSize)
{
    if (used >= newSize)
        return buffer;
    unsigned char* grown = new (std::nothrow) unsigned char[newSize];
    if (!grown)
        return nullptr;
    if (used && buffer)
        std::memcpy(grown, buffer, used);
    // Freed only after the copy, so a failed allocation above leaves the caller's bytes intact.
    delete[] buffer;
    buffer = grown;
    return grown;
}

CBZLIBBase::CBZLIBBase() : m_output(nullptr), m_outputSize(0), m_ownsOutput(true)
{
    // Null allocator fields make the library use its default allocation functions.
    std::memset(&m_stream, 0, sizeof(m_stream));
}

CBZLIBBase::~CBZLIBBase()
{
    if (m_ownsOutput)
        delete[] m_output;
}

bool CBZLIBBase::DetachOutput(unsigned char*& buffer, uint32_t& size)
{
    buffer = m_output;
    size = m_outputSize;
    // Forgetting the buffer keeps the destructor from freeing what the caller now holds.
    m_output = nullptr;
    m_outputSize = 0;
    return m_ownsOutput;
}

bool CZLIBDecompressor::Decompress(const void* input, uint32_t inputSize)
{
    if (!input || inputSize == 0)
        return false;
    if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
        return false;

    // The result of an earlier call is dropped.
    if (m_ownsOutput)
        delete[] m_output;
    m_output = nullptr;
    m_ownsOutput = true;

    // Computed in 64 bits because doubling can pass the 32-bit range: 1000 input bytes give 3024,
    // while 3 GB is capped at UINT32_MAX.
    uint64_t capacity = 2ull * inputSize + 1024;
    if (capacity > UINT32_MAX)
        capacity = UINT32_MAX;
    m_outputSize = static_cast<uint32_t>(capacity);
    m_output = new (std::nothrow) unsigned char[m_outputSize];
    if (!m_output) {
        m_outputSize = 0;
        BZ2_bzDecompressEnd(&m_stream);
        return false;
    }

    m_stream.next_in = const_cast<char*>(static_cast<const char*>(input));
    m_stream.avail_in = inputSize;
    m_stream.next_out = reinterpret_cast<char*>(m_output);
    m_stream.avail_out = m_outputSize;

    for (;;) {
        const int rc = BZ2_bzDecompress(&m_stream);
        const uint32_t used = m_outputSize - m_stream.avail_out;
        if (rc == BZ_STREAM_END) {
            m_outputSize = used;
            BZ2_bzDecompressEnd(&m_stream);
            return true;
        }
        // The library answers BZ_OK both for a full output buffer and for input that ran out.
        // With room left the input ended before the stream's end marker: the block is truncated.
        if (rc != BZ_OK || m_stream.avail_out != 0 || m_outputSize == UINT32_MAX) {
            // The bytes decoded before the failure stay readable through GetOutput, with their
            // exact count.
            m_outputSize = used;
            BZ2_bzDecompressEnd(&m_stream);
            return false;
        }
        const uint64_t doubled = 2ull * m_outputSize;
        const uint32_t newSize = doubled > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(doubled);
        if (!GrowBuffer(m_output, used, newSize)) {
            m_outputSize = used;
            BZ2_bzDecompressEnd(&m_stream);
            return false;
        }
        m_outputSize = newSize;
        // The buffer has moved, so output resumes behind the bytes already written: a full 3024
        // grows to 6048 with 3024 free.
        m_stream.next_out = reinterpret_cast<char*>(m_output + used);
        m_stream.avail_out = newSize - used;
    }
}

}  // namespace bzlib
