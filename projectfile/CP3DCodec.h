// The base of the project file reader and writer and its byte stream. A project file (".qrb") is a
// 76-byte header, a run of chunks of typed records (bzip2-compressed or stored, each with a CRC-32
// of its stored bytes), an end chunk and a SHA-512 digest of everything before it. Files are read
// and written whole in memory.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ChunkBytes;

// Chunk kinds.
constexpr uint32_t R3E_CHUNK_BZIP2 = 0x10000000;
constexpr uint32_t R3E_CHUNK_STORED = 0x20000000;
constexpr uint32_t R3E_CHUNK_END = 0x80008000;

constexpr uint32_t R3E_FILE_HEADER_SIZE = 76;
constexpr uint32_t R3E_CHUNK_HEADER_SIZE = 20;
constexpr uint32_t R3E_RECORD_HEADER_SIZE = 8;
constexpr uint32_t R3E_DIGEST_SIZE = 64;
constexpr uint32_t R3E_FORMAT_VERSION = 3;
// Record types.
enum : uint32_t {
    R3E_RECORD_OBJECT_OLDEST = 1,  // model blob before the instances
    R3E_RECORD_MATERIAL_ARCHIVE = 2,
    R3E_RECORD_ANIMATION = 3,
    R3E_RECORD_IMAGE_OLD = 4,  // without flags
    R3E_RECORD_OBJECT = 5,
    R3E_RECORD_IMAGE = 6,
    R3E_RECORD_TAGGED_BLOCKS = 7,
    R3E_RECORD_OBJECT_SIZED = 8,  // with the size of an instance
    R3E_RECORD_LIGHT_GROUP = 9,
    R3E_RECORD_PART_SETTINGS = 10,  // object lights and part settings
    R3E_RECORD_LIGHT_SETTINGS = 11,
    R3E_RECORD_LIGHT = 12,
    R3E_RECORD_ENVIRONMENT = 13,
    R3E_RECORD_FLOOR_TABLES = 14,
    R3E_RECORD_VIEWPOINT_EXTRAS = 15,
};
// Record types run from 1 to this; others are skipped by their size.
constexpr uint32_t R3E_LAST_RECORD_TYPE = R3E_RECORD_VIEWPOINT_EXTRAS;

// The file header (76 bytes at offset 0).
struct R3EFileHeader {
    uint8_t signature[16];  // MD5 of four zero bytes
    uint32_t version;       // 3
    uint32_t one;           // 1
    uint32_t timeLow;       // FILETIME of writing, UTC
    uint32_t timeHigh;
    GUID producer;  // the program that wrote the file
    GUID file;      // new for every file written
};

// The header in front of every chunk's stored bytes (20 bytes).
struct R3EChunkHeader {
    uint32_t one;  // written as 1, not read
    uint32_t kind;
    uint32_t rawSize;     // record bytes before compression (end chunk: 64)
    uint32_t storedSize;  // bytes following the header (end chunk: 0)
    uint32_t crc;         // CRC-32 of the stored bytes (end chunk: 0)
};

// The header in front of every record's payload (8 bytes).
struct R3ERecordHeader {
    uint32_t type;
    uint32_t size;
};

class CP3DCodec {
public:
    // The codec's byte stream, for reading and for writing: a position and a growable block of
    // bytes. Reads never pass the end: each either consumes exactly what it reports or leaves the
    // position where it was. A stream may instead view bytes held elsewhere (the file image, a
    // decoded chunk): the reader's streams do, so that a chunk's bytes are held once; appending
    // to a view first copies it.
    class BlobStorageData {
    public:
        BlobStorageData() = default;
        // A view of n bytes that owner (when given) keeps alive; without one the caller does.
        BlobStorageData(const uint8_t* bytes, uint32_t n, std::shared_ptr<const ChunkBytes> owner = {});

        bool Read(void* destination, uint32_t n);
        bool Skip(uint32_t n);
        // An absolute offset; the size itself is allowed.
        bool Seek(uint32_t offset);
        uint32_t ReadU32(uint32_t fallback);
        uint8_t ReadByte(uint8_t fallback);
        float ReadFloat(float fallback);
        // A NUL-terminated string from the position; false (nothing moved) without a NUL before
        // the end.
        bool ReadString(std::string& out);
        // This stream becomes the n bytes at the parent's position (position 0), and the parent
        // moves past them; false (both unchanged) when fewer than n remain in the parent. The bytes
        // are a view when the parent is one, else a copy.
        bool TakeBytes(BlobStorageData& parent, uint32_t n);
        // The stream's bytes to keep beyond the read of their chunk: a view that shares the chunk
        // when they are most of it, else a copy (a small record does not hold a large chunk).
        BlobStorageData Kept() const;
        // The n bytes at the position (not consumed) to use after the read of their chunk, on
        // another thread: a view sharing the chunk where one is shared, else a copy. n must
        // not pass the end.
        BlobStorageData Shared(uint32_t n) const;

        // Writes at the position and leaves it at the end (the writer's streams always stand at
        // their end, so this appends).
        void Append(const void* bytes, uint32_t n);
        void AppendStream(const BlobStorageData& other);
        void AppendU32(uint32_t value);
        void AppendByte(uint8_t value);
        void AppendFloat(float value);
        // The string and its NUL.
        void AppendString(const std::string& text);

        // Room for n bytes in all without moving them again, its pages taken as they are written.
        void Reserve(size_t n);
        void Rewind() { m_position = 0; }
        void Clear();
        uint32_t Crc32() const;
        // Replaces the data by its bzip2 compression (block size 100k, or 900k unless fastBlock);
        // false, with the data unchanged, when the compressor fails. The blocks are compressed on
        // the codec's threads with the bytes of a one-thread compression.
        bool Compress(bool fastBlock);
        // Replaces the data by its bzip2 decompression of at most rawSize bytes. Reading stops at
        // the end of the stream, at damaged data or at rawSize; the data then holds what was
        // decompressed. True when exactly rawSize bytes came out.
        bool Decompress(uint32_t rawSize);
        // As Decompress, on the codec's threads and within its memory limit: false, with the data
        // emptied, when the chunk would decode to more than the limit allows.
        enum class Decoded { Whole, Short, OverLimit };
        Decoded Decode(uint32_t rawSize);

        // Appends a new file header and gives the time it put in.
        void WriteFileHeader(const GUID& producer, FILETIME* time);
        // Appends one bzip2 chunk of the records (a stored one when compression fails).
        void WriteChunk(const BlobStorageData& records, bool fastBlock = false);
        // Appends a bzip2 chunk when compression (block size 100k) shrinks the records below
        // size / ratio, else a stored chunk.
        void WriteChunkOrStored(const BlobStorageData& records, float ratio);
        // The complete file: this stream, the end chunk and the digest, in one block freed with
        // FreeR3EBuffer. False when it does not fit in 32 bits or memory.
        bool FinishFile(uint8_t** block, uint32_t* size) const;

        uint32_t Position() const { return m_position; }
        uint32_t Size() const { return m_view ? m_viewSize : static_cast<uint32_t>(m_data.size()); }
        uint32_t Remaining() const { return Size() - m_position; }
        const uint8_t* Data() const { return m_view ? m_view : m_data.data(); }
        std::span<const uint8_t> View() const { return {Data(), Size()}; }
        // A copy of the bytes.
        std::vector<uint8_t> Bytes() const { return {Data(), Data() + Size()}; }
        void Assign(std::vector<uint8_t> bytes)
        {
            DropView();
            m_data = std::move(bytes);
            m_position = 0;
        }

    private:
        void AppendChunk(uint32_t kind, uint32_t rawSize, const BlobStorageData& stored);
        // A view becomes a copy of its bytes.
        void MakeOwned();
        void DropView();

        uint32_t m_position = 0;
        std::vector<uint8_t> m_data;
        const uint8_t* m_view = nullptr;
        uint32_t m_viewSize = 0;
        std::shared_ptr<const ChunkBytes> m_owner;
    };
};

// Receives every record of every intact data chunk, in file order.
class IR3ERecordSink {
public:
    // The payload is a stream of its own (position 0); a handler never reads outside it.
    virtual void OnRecord(uint32_t type, CP3DCodec::BlobStorageData& payload) = 0;

protected:
    ~IR3ERecordSink() = default;
};

// The signature every project file begins with: the MD5 digest of four zero bytes.
void R3ESignature(uint8_t signature[16]);

enum R3EContainerRead {
    R3E_REFUSED = 0,        // the header was refused: nothing read, nothing written
    R3E_READ = 1,           // the header was accepted, whatever the chunks held
    R3E_OUT_OF_MEMORY = 2,  // a chunk decodes to more than the machine can hold; reading stopped
    R3E_READ_PARTLY = 3,    // accepted, but part of the file was left out: a chunk whose CRC fails or
                            // that does not decode whole, a chunk or record cut off, a chunk of an
                            // unknown kind, or a file that ends without its end chunk
};

// Checks the header and hands the records of types 1 to 15 to the sink. acceptedIds is a list of
// producer identifiers ended by a null pointer. Chunks with a wrong CRC are skipped; a chunk of
// another kind than bzip2 or stored ends reading, as does a chunk or record that does not fit in
// what remains of its stream. The image is not copied: it stays valid for the whole call.
R3EContainerRead ReadContainer(const void* image, uint32_t size, uint32_t* timeLow, uint32_t* timeHigh,
                               const GUID* const* acceptedIds, IR3ERecordSink& sink);
