// The project file container: the file header, checksummed chunks of records, the end chunk and
// the trailing digest.
#include "projectfile/CP3DCodec.h"

#include "win32/kernel/Guid.h"
#include "win32/kernel/Time.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using BlobStorageData = CP3DCodec::BlobStorageData;

namespace {

// Writes the 16 bytes of the GUID with the low byte first whatever the machine's own order: a
// Data2 of 0x1234 is stored as 34 12. ReadGuid must mirror it.
void AppendGuid(BlobStorageData& out, const GUID& guid)
{
    out.AppendU32(guid.Data1);
    const uint8_t words[4] = {uint8_t(guid.Data2), uint8_t(guid.Data2 >> 8), uint8_t(guid.Data3),
                              uint8_t(guid.Data3 >> 8)};
    out.Append(words, 4);
    out.Append(guid.Data4, 8);
}

GUID ReadGuid(BlobStorageData& in)
{
    GUID guid = {};
    guid.Data1 = in.ReadU32(0);
    uint8_t words[4] = {};
    in.Read(words, 4);
    // The low byte comes first: 0x34 and 0x12 give 0x34 | 0x12 << 8 = 0x1234.
    guid.Data2 = static_cast<uint16_t>(words[0] | words[1] << 8);
    guid.Data3 = static_cast<uint16_t>(words[2] | words[3] << 8);
    in.Read(guid.Data4, 8);
    return guid;
}

// The fields and the two skipped gaps add up to 76 bytes, laid out as WriteFileHeader writes them.
// Only the length is checked here; ReadContainer judges the values.
bool ReadHeader(BlobStorageData& file, R3EFileHeader& header)
{
    if (file.Remaining() < R3E_FILE_HEADER_SIZE)
        return false;
    file.Read(header.signature, 16);
    header.version = file.ReadU32(0);
    header.one = file.ReadU32(0);
    header.timeLow = file.ReadU32(0);
    header.timeHigh = file.ReadU32(0);
    file.Skip(8);
    header.producer = ReadGuid(file);
    header.file = ReadGuid(file);
    file.Skip(4);
    return true;
}

// The list is an array of pointers ended by a null pointer. Without a list no producer is
// accepted.
bool IsAccepted(const GUID& producer, const GUID* const* acceptedIds)
{
    if (!acceptedIds)
        return false;
    for (const GUID* const* id = acceptedIds; *id; ++id)
        if (std::memcmp(*id, &producer, sizeof(GUID)) == 0)
            return true;
    return false;
}

// Hands the records of one chunk to the sink; a record that does not fit ends the chunk. False
// when the chunk did not end with its last record.
bool ReadRecords(BlobStorageData& chunk, IR3ERecordSink& sink)
{
    while (chunk.Remaining() >= R3E_RECORD_HEADER_SIZE) {
        const uint32_t type = chunk.ReadU32(0);
        const uint32_t size = chunk.ReadU32(0);
        // Types outside this range are skipped by their size and do not count as a loss, so a
        // chunk may carry records this reader has no use for.
        if (type >= 1 && type <= R3E_LAST_RECORD_TYPE) {
            BlobStorageData payload;
            // The size reaches past the chunk, so there is no telling where a next record would
            // start. Records handed over before this one stay with the sink.
            if (!payload.TakeBytes(chunk, size))
                return false;
            sink.OnRecord(type, payload);
        } else if (!chunk.Skip(size)) {
            return false;
        }
    }
    // Bytes left over that are too few for a record head also make the chunk incomplete.
    return chunk.Remaining() == 0;
}

}  // namespace

namespace {

// The digest of `size` bytes with the checksum of the kind, `length` bytes of it into `digest`.
void Digest(GChecksumType kind, const uint8_t* data, size_t size, uint8_t* digest, gsize length)
{
    GChecksum* checksum = g_checksum_new(kind);
    while (size > 0) {
        // GLib takes the length as a signed value and reads a negative one as "up to the
        // terminating zero". Parts of at most 1 GiB stay positive even where that type has 32
        // bits: 2.5 GiB go in as 1, 1 and 0.5.
        const size_t part = std::min<size_t>(size, size_t(1) << 30);
        g_checksum_update(checksum, data, static_cast<gssize>(part));
        data += part;
        size -= part;
    }
    // length has to cover the full digest of the kind, 16 bytes for MD5 and 64 for SHA-512. GLib
    // writes the real length back, here into the local parameter only.
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
}

}  // namespace

void R3ESignature(uint8_t signature[16])
{
    // The MD5 digest of four zero bytes.
    const uint8_t zeros[4] = {};
    Digest(G_CHECKSUM_MD5, zeros, sizeof zeros, signature, 16);
}

// Has to come first in the stream, as ReadContainer expects the header at the very start. The
// file's own GUID is new on each call, so two files with the same content still differ. The time
// handed back is the one stored, which ReadContainer returns as its two halves.
void BlobStorageData::WriteFileHeader(const GUID& producer, FILETIME* time)
{
    uint8_t signature[16];
    R3ESignature(signature);
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    GUID file = {};
    CoCreateGuid(&file);

    Append(signature, 16);
    AppendU32(R3E_FORMAT_VERSION);
    AppendU32(1);
    AppendU32(now.dwLowDateTime);
    AppendU32(now.dwHighDateTime);
    const uint8_t zeros[8] = {};
    Append(zeros, 8);
    AppendGuid(*this, producer);
    AppendGuid(*this, file);
    Append(zeros, 4);
    if (time)
        *time = now;
}

// The checksum covers the bytes as stored, after compression, so the reader can test a chunk
// before decoding it. rawSize is the size before compression, which decoding needs.
void BlobStorageData::AppendChunk(uint32_t kind, uint32_t rawSize, const BlobStorageData& stored)
{
    AppendU32(1);
    AppendU32(kind);
    AppendU32(rawSize);
    AppendU32(stored.Size());
    AppendU32(stored.Crc32());
    AppendStream(stored);
}

void BlobStorageData::WriteChunk(const BlobStorageData& records, bool fastBlock)
{
    BlobStorageData compressed(records.Data(), records.Size());  // compressing replaces the view
    if (compressed.Compress(fastBlock))
        AppendChunk(R3E_CHUNK_BZIP2, records.Size(), compressed);
    else
        AppendChunk(R3E_CHUNK_STORED, records.Size(), records);
}

// Keeps the compressed form only when it is smaller than the raw size divided by ratio. For 1000
// bytes and a ratio of 1.25 it must be below 800; at exactly 800 the records are stored as they
// are.
void BlobStorageData::WriteChunkOrStored(const BlobStorageData& records, float ratio)
{
    BlobStorageData compressed(records.Data(), records.Size());
    const bool shrunk = compressed.Compress(true) &&
                        static_cast<float>(compressed.Size()) < static_cast<float>(records.Size()) / ratio;
    if (shrunk)
        AppendChunk(R3E_CHUNK_BZIP2, records.Size(), compressed);
    else
        AppendChunk(R3E_CHUNK_STORED, records.Size(), records);
}

// Leaves the stream unchanged and returns a new block from malloc, which the caller has to free.
// On false neither output is set.
bool BlobStorageData::FinishFile(uint8_t** block, uint32_t* size) const
{
    // Sizes in this format have 32 bits, so the sum is taken in 64 and a larger file is turned
    // down.
    const uint64_t total = uint64_t(Size()) + R3E_CHUNK_HEADER_SIZE + R3E_DIGEST_SIZE;
    if (total > 0xFFFFFFFFull)
        return false;
    auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(total)));
    if (!bytes)
        return false;
    if (Size())
        std::memcpy(bytes, Data(), Size());
    BlobStorageData end;
    end.AppendU32(1);
    end.AppendU32(R3E_CHUNK_END);
    // The end chunk gives the digest's length as its raw size and 0 as its stored size: the digest
    // follows the head but is not a chunk body.
    end.AppendU32(R3E_DIGEST_SIZE);
    end.AppendU32(0);
    end.AppendU32(0);
    std::memcpy(bytes + Size(), end.Data(), R3E_CHUNK_HEADER_SIZE);
    // The digest covers everything before it, the end chunk's head included. For a stream of 1000
    // bytes, a head of 20 and a digest of 64, the block has 1084 bytes and the first 1020 are
    // digested.
    const size_t digested = size_t(total) - R3E_DIGEST_SIZE;
    Digest(G_CHECKSUM_SHA512, bytes, digested, bytes + digested, R3E_DIGEST_SIZE);
    *block = bytes;
    *size = static_cast<uint32_t>(total);
    return true;
}

// Records go to the sink while the file is being read. When the result is R3E_READ_PARTLY or
// R3E_OUT_OF_MEMORY, the sink may already have some of them, and the caller decides what to do
// with those.
R3EContainerRead ReadContainer(const void* image, uint32_t size, uint32_t* timeLow, uint32_t* timeHigh,
                               const GUID* const* acceptedIds, IR3ERecordSink& sink)
{
    if (!image || size < R3E_FILE_HEADER_SIZE)
        return R3E_REFUSED;
    BlobStorageData file(static_cast<const uint8_t*>(image), size);

    R3EFileHeader header = {};
    if (!ReadHeader(file, header))
        return R3E_REFUSED;
    uint8_t signature[16];
    R3ESignature(signature);
    if (std::memcmp(header.signature, signature, 16) != 0 || header.version != R3E_FORMAT_VERSION ||
        !IsAccepted(header.producer, acceptedIds) || header.one != 1)
        return R3E_REFUSED;
    // The times are set only after the header has been accepted; a refused file leaves them alone.
    if (timeLow)
        *timeLow = header.timeLow;
    if (timeHigh)
        *timeHigh = header.timeHigh;

    // Whatever stops reading before the end chunk, or is skipped on the way, leaves part of the
    // file out; the caller is told so.
    bool whole = false;
    bool partly = false;
    while (file.Remaining() >= R3E_CHUNK_HEADER_SIZE) {
        R3EChunkHeader chunkHeader;
        chunkHeader.one = file.ReadU32(0);
        chunkHeader.kind = file.ReadU32(0);
        chunkHeader.rawSize = file.ReadU32(0);
        chunkHeader.storedSize = file.ReadU32(0);
        chunkHeader.crc = file.ReadU32(0);
        if (chunkHeader.kind != R3E_CHUNK_BZIP2 && chunkHeader.kind != R3E_CHUNK_STORED) {
            whole = chunkHeader.kind == R3E_CHUNK_END;
            break;  // the end chunk, or a kind this reader does not know
        }
        BlobStorageData chunk;
        // The chunk claims more than the file has left. Reading stops with whole still false, so
        // the result is a partial read.
        if (!chunk.TakeBytes(file, chunkHeader.storedSize))
            break;
        // The chunk's bytes have already been taken from the file, so the next round starts at the
        // next chunk's head and only this chunk is lost.
        if (chunk.Crc32() != chunkHeader.crc) {
            partly = true;
            continue;
        }
        if (chunkHeader.kind == R3E_CHUNK_BZIP2) {
            const BlobStorageData::Decoded decoded = chunk.Decode(chunkHeader.rawSize);
            // This ends the read at once, unlike other decoding trouble, where the records that
            // did come out are still handed on.
            if (decoded == BlobStorageData::Decoded::OverLimit)
                return R3E_OUT_OF_MEMORY;
            partly = partly || decoded != BlobStorageData::Decoded::Whole;
        }
        chunk.Rewind();
        // ReadRecords stands on the left so that it always runs. With partly first, one damaged
        // chunk would keep the records of all later chunks from the sink.
        partly = !ReadRecords(chunk, sink) || partly;
    }
    return whole && !partly ? R3E_READ : R3E_READ_PARTLY;
}
