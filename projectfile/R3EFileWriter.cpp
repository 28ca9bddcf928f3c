/*
 * Builds a whole project file in one growing heap block while a side thread hashes what is
 * finished. Each chunk is compressed beyond the counted bytes, and only then gets its header and
 * moves m_size forward; if the compressed form is not used, the raw records overwrite it. The side
 * thread reads the same block, so growing the block or touching the checksum first waits for it. A
 * successful Finish ends the writer's use, as the checksum takes no more data after it.
 */
#include "projectfile/R3EFileWriter.h"

#include "projectfile/Bzip2Blocks.h"
#include "projectfile/ChunkBytes.h"
#include "projectfile/ParallelWork.h"
#include "projectfile/R3ECodecSettings.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

using BlobStorageData = CP3DCodec::BlobStorageData;

namespace {

void Digest(GChecksum* digest, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // gssize is signed and glib takes a negative length to mean a zero-terminated string, so a
        // part is at most 1 GiB.
        const size_t part = std::min<size_t>(size, size_t(1) << 30);
        g_checksum_update(digest, data, static_cast<gssize>(part));
        data += part;
        size -= part;
    }
}

// The stream's bound for a compressed chunk: the compressor's worst case stays below 1% plus 600
// bytes.
size_t CompressedCapacity(uint32_t size)
{
    // 1.01f lies just under 1.01 and the result is truncated: 1000 bytes give 1609, not 1610.
    const double factor = static_cast<double>(1.01f);
    return static_cast<unsigned int>(static_cast<double>(size) * factor + 600.0);
}

}  // namespace

R3EFileWriter::R3EFileWriter(size_t firstCapacity)
    : m_firstCapacity(std::max<size_t>(firstCapacity, 1)), m_digest(g_checksum_new(G_CHECKSUM_SHA512))
{
}

R3EFileWriter::~R3EFileWriter()
{
    WaitForDigest();
    g_checksum_free(m_digest);
    std::free(m_data);
}

void R3EFileWriter::Reserve(size_t n)
{
    if (n <= m_capacity - m_size)
        return;
    // Checked before the sum is formed, which could otherwise wrap round to a small capacity.
    if (n > SIZE_MAX / 2 - m_size)
        throw std::bad_alloc();
    const size_t capacity = std::max({m_size + n, m_capacity * 2, m_firstCapacity});
    WaitForDigest();  // the block may move
    auto* data = static_cast<uint8_t*>(std::realloc(m_data, capacity));
    if (!data)
        throw std::bad_alloc();  // the block stays as it was
    m_data = data;
    m_capacity = capacity;
    AdviseHugePages(m_data + m_size, m_capacity - m_size);
}

void R3EFileWriter::Append(const void* bytes, size_t n)
{
    Reserve(n);
    if (n)
        std::memcpy(m_data + m_size, bytes, n);
    m_size += n;
}

void R3EFileWriter::AppendChunkHeader(uint32_t kind, uint32_t rawSize, uint32_t storedSize, uint32_t crc)
{
    const uint32_t fields[5] = {1, kind, rawSize, storedSize, crc};
    uint8_t bytes[R3E_CHUNK_HEADER_SIZE];
    // The shifts put the low byte first on any host: 0x1234 becomes 34 12 00 00.
    for (size_t i = 0; i < 5; ++i)
        for (size_t k = 0; k < 4; ++k)
            bytes[i * 4 + k] = uint8_t(fields[i] >> (8 * k));
    Append(bytes, sizeof bytes);
}

void R3EFileWriter::WriteFileHeader(const GUID& producer, FILETIME* time)
{
    BlobStorageData header;
    header.WriteFileHeader(producer, time);
    Append(header.Data(), header.Size());
}

void R3EFileWriter::AppendStored(const BlobStorageData& records)
{
    AppendChunkHeader(R3E_CHUNK_STORED, records.Size(), records.Size(), records.Crc32());
    Append(records.Data(), records.Size());
    DigestBeside();
}

size_t R3EFileWriter::CompressAfterHeader(const BlobStorageData& records, bool fastBlock)
{
    const size_t capacity = CompressedCapacity(records.Size());
    Reserve(R3E_CHUNK_HEADER_SIZE + capacity);
    return Bzip2Compress(records.Data(), records.Size(), fastBlock ? 1 : 9, m_data + m_size + R3E_CHUNK_HEADER_SIZE,
                         capacity, R3ECodecThreads());
}

void R3EFileWriter::WriteChunk(const BlobStorageData& records, bool fastBlock)
{
    const size_t stored = CompressAfterHeader(records, fastBlock);
    if (stored == 0)
        AppendStored(records);
    else
        AppendCompressed(records, stored);
}

void R3EFileWriter::WriteChunkOrStored(const BlobStorageData& records, float ratio)
{
    const size_t stored = CompressAfterHeader(records, true);
    // With ratio 2, 1000 bytes must shrink to 499 or less; at exactly 500 they go in raw.
    if (stored == 0 || !(static_cast<float>(stored) < static_cast<float>(records.Size()) / ratio))
        AppendStored(records);
    else
        AppendCompressed(records, stored);
}

void R3EFileWriter::AppendCompressed(const BlobStorageData& records, size_t stored)
{
    // The header goes in front of the bytes already in place.
    const uint8_t* bytes = m_data + m_size + R3E_CHUNK_HEADER_SIZE;
    const uint32_t crc = uint32_t(crc32_z(crc32_z(0, Z_NULL, 0), bytes, stored));
    // CompressAfterHeader reserved this room too, so the append does not move the block and the
    // header lands right in front of the compressed bytes.
    AppendChunkHeader(R3E_CHUNK_BZIP2, records.Size(), uint32_t(stored), crc);
    m_size += stored;
    DigestBeside();
}

void R3EFileWriter::WaitForDigest()
{
    for (std::thread& thread : m_digesting)
        thread.join();
    m_digesting.clear();
}

void R3EFileWriter::DigestBeside()
{
    // The hash depends on byte order, so the earlier range must be taken in before the next one
    // starts.
    WaitForDigest();
    if (m_digested == m_size)
        return;
    // These bytes lie below m_size, where the writer no longer writes, so the thread can read them
    // while later chunks are appended.
    const uint8_t* from = m_data + m_digested;
    const size_t n = m_size - m_digested;
    m_digested = m_size;
    if (!StartWorkThread(m_digesting, [this, from, n] { Digest(m_digest, from, n); }))
        Digest(m_digest, from, n);
}

bool R3EFileWriter::Finish(uint8_t** block, uint32_t* size)
{
    AppendChunkHeader(R3E_CHUNK_END, R3E_DIGEST_SIZE, 0, 0);
    Reserve(R3E_DIGEST_SIZE);
    WaitForDigest();
    if (m_size + R3E_DIGEST_SIZE > 0xFFFFFFFFull)
        return false;
    // The digest covers the end chunk's header but not itself.
    Digest(m_digest, m_data + m_digested, m_size - m_digested);
    m_digested = m_size;
    gsize length = R3E_DIGEST_SIZE;
    g_checksum_get_digest(m_digest, m_data + m_size, &length);
    m_size += R3E_DIGEST_SIZE;
    *block = m_data;
    *size = static_cast<uint32_t>(m_size);
    // The block is the caller's now; without this the destructor would free it.
    m_data = nullptr;
    m_size = m_capacity = 0;
    return true;
}
