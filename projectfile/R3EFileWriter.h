// The writer's project file: the header, the chunks and the trailing digest, made in the one
// block the caller gets (freed with FreeR3EBuffer). Chunks are compressed straight into the block,
// and the SHA-512 digest takes in each finished chunk on a thread of its own while the writer
// goes on with the next ones.
#pragma once

#include "projectfile/CP3DCodec.h"

#include <glib.h>

#include <thread>
#include <vector>

class R3EFileWriter {
public:
    // The block starts with room for firstCapacity bytes (tests give a small one to see it grow).
    explicit R3EFileWriter(size_t firstCapacity = kFirstCapacity);
    ~R3EFileWriter();
    R3EFileWriter(const R3EFileWriter&) = delete;
    R3EFileWriter& operator=(const R3EFileWriter&) = delete;

    // The same bytes as the stream's calls of these names.
    void WriteFileHeader(const GUID& producer, FILETIME* time);
    void WriteChunk(const CP3DCodec::BlobStorageData& records, bool fastBlock = false);
    void WriteChunkOrStored(const CP3DCodec::BlobStorageData& records, float ratio);
    // The complete file: the chunks, the end chunk and the digest. False when it does not fit in
    // 32 bits; nothing is handed out then. Memory that runs out, here or in the calls before,
    // throws std::bad_alloc.
    bool Finish(uint8_t** block, uint32_t* size);

    size_t Size() const { return m_size; }

    // Large enough that the block is a mapping of its own from the start, which grows without
    // copies; pages are only taken as they are written.
    static constexpr size_t kFirstCapacity = size_t(64) << 20;

private:
    // Room for n more bytes; std::bad_alloc when memory is short.
    void Reserve(size_t n);
    void Append(const void* bytes, size_t n);
    void AppendChunkHeader(uint32_t kind, uint32_t rawSize, uint32_t storedSize, uint32_t crc);
    void AppendStored(const CP3DCodec::BlobStorageData& records);
    // A chunk CompressAfterHeader left in place, stored bytes long, gets its header and counts.
    void AppendCompressed(const CP3DCodec::BlobStorageData& records, size_t stored);
    // Compressed records straight after a chunk header's room: their size, 0 when the compressor
    // fails or they do not fit the stream's bound.
    size_t CompressAfterHeader(const CP3DCodec::BlobStorageData& records, bool fastBlock);
    // Hands the bytes not digested yet to the digest's thread.
    void DigestBeside();
    void WaitForDigest();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_firstCapacity;
    GChecksum* m_digest;
    size_t m_digested = 0;
    std::vector<std::thread> m_digesting;  // at most one thread
};
