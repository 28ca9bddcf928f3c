// libFuzzer entry for the project reader's records: the fuzzer's bytes are the records of one
// stored chunk of an accepted file, read into engine objects and player records on a started
// engine (the tests' memory Direct3D module) and released again.
#include "ProjectReadFuzz.h"
#include "projectfile/CP3DCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const GUID* const kAccepted[] = {&fuzzproject::kTestProducer, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzproject::StartEngine();
    CP3DCodec::BlobStorageData records;
    records.Append(data, uint32_t(size));
    CP3DCodec::BlobStorageData file;
    file.WriteFileHeader(fuzzproject::kTestProducer, nullptr);
    // A stored chunk, framed as the writer frames it: compressing first only to store after all
    // cost a bzip2 compressor's megabytes for every input.
    file.AppendU32(1);
    file.AppendU32(R3E_CHUNK_STORED);
    file.AppendU32(records.Size());
    file.AppendU32(records.Size());
    file.AppendU32(records.Crc32());
    file.AppendStream(records);
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (!file.FinishFile(&block, &length))
        return 0;
    const std::vector<uint8_t> bytes(block, block + length);
    std::free(block);
    // The file around the records is sound: the read must succeed.
    if (fuzzproject::ReadAndRelease(bytes, kAccepted) != S_OK)
        __builtin_trap();
    return 0;
}
