// libFuzzer entry for the project reader end to end: the fuzzer's bytes are a whole project file
// (header, chunks, end chunk) read into engine objects, lights and player records on a started
// engine. The chunks' checksums are set right before reading, so that damaged sizes, bzip2
// streams and records get past them; the container target checks the checksums themselves.
// Built a second time reading on several threads (KORVELIN_FUZZ_READ_THREADS).
#include "ProjectReadFuzz.h"
#include "projectfile/CP3DCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#ifndef KORVELIN_FUZZ_READ_THREADS
#define KORVELIN_FUZZ_READ_THREADS 1
#endif

namespace {

// The fixtures' producer and the two the player accepts.
const GUID kDesignProducer = {0xDBC6CF11, 0x5657, 0x4893, {0xA0, 0x2D, 0x7B, 0x27, 0xFA, 0x4A, 0xBA, 0x82}};
const GUID kPublisherProducer = {0x5B3F54BB, 0x7B2A, 0x46EA, {0x81, 0xB0, 0x84, 0xDA, 0x5E, 0xD3, 0x0C, 0x8C}};
const GUID* const kAccepted[] = {&fuzzproject::kTestProducer, &kDesignProducer, &kPublisherProducer, nullptr};

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Writes each chunk's CRC-32 over the bytes it states, as far as the chunks are framed.
void SetChunkChecksums(std::vector<uint8_t>& bytes)
{
    size_t at = R3E_FILE_HEADER_SIZE;
    while (at + R3E_CHUNK_HEADER_SIZE <= bytes.size()) {
        const uint32_t kind = U32(bytes, at + 4);
        const uint32_t stored = U32(bytes, at + 12);
        if (kind != R3E_CHUNK_BZIP2 && kind != R3E_CHUNK_STORED)
            return;
        const size_t body = at + R3E_CHUNK_HEADER_SIZE;
        if (stored > bytes.size() - body)
            return;
        CP3DCodec::BlobStorageData chunk;
        chunk.Append(bytes.data() + body, stored);
        const uint32_t crc = chunk.Crc32();
        for (int i = 0; i < 4; ++i)
            bytes[at + 16 + i] = uint8_t(crc >> (8 * i));
        at = body + stored;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzproject::StartEngine(KORVELIN_FUZZ_READ_THREADS);
    std::vector<uint8_t> bytes(data, data + size);
    SetChunkChecksums(bytes);
    bytes.shrink_to_fit();
    fuzzproject::ReadAndRelease(bytes, kAccepted);
    return 0;
}
