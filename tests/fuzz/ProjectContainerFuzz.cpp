// libFuzzer entry for the project file container: header, chunks (stored and bzip2), CRCs and
// the record framing.
#include "projectfile/CP3DCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const GUID kProducer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID* const kAccepted[] = {&kProducer, nullptr};

class Sink : public IR3ERecordSink {
public:
    void OnRecord(uint32_t type, CP3DCodec::BlobStorageData& payload) override
    {
        if (type < 1 || type > 15 || payload.Position() != 0)
            __builtin_trap();
        // Reading a payload in every way stays inside it.
        std::string text;
        while (payload.Remaining()) {
            payload.ReadU32(0);
            payload.ReadString(text);
            payload.ReadByte(0);
        }
        total += payload.Size();
    }
    uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's bytes follow a valid header, so that the chunks are reached.
    CP3DCodec::BlobStorageData file;
    file.WriteFileHeader(kProducer, nullptr);
    std::vector<uint8_t> bytes(file.Bytes());
    bytes.insert(bytes.end(), data, data + size);
    Sink sink;
    if (!ReadContainer(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, kAccepted, sink))
        __builtin_trap();
    // And as a whole file of their own.
    const std::vector<uint8_t> alone(data, data + size);
    ReadContainer(alone.data(), uint32_t(alone.size()), nullptr, nullptr, kAccepted, sink);
    return 0;
}
