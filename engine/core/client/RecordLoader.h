// Reading record blobs (see RecordSaver.h) by record number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Material_;

class ItolmLoader {
public:
    // The record's text up to its first NUL; on false the string is left as it was.
    virtual bool GetString(uint32_t number, std::string& text) = 0;
    // The first material of the record's material archive, with a reference for the caller.
    virtual bool GetMaterial(uint32_t number, Material_** material) = 0;
    // The record's bytes inside the blob and their count.
    virtual bool GetRecord(uint32_t number, const uint8_t** data, uint32_t* length) = 0;

protected:
    ~ItolmLoader() = default;
};

namespace tolmVisEx::persistence {

// Little-endian values at p; the caller makes sure the four bytes are there.
uint32_t ReadU32(const uint8_t* p);
float ReadF32(const uint8_t* p);

class CtvxLoader final : public ItolmLoader {
public:
    // Indexes `size` bytes at `data`, which must stay alive while the loader is used. A buffer
    // whose records do not fit it exactly (a damaged or cut blob) holds no records at all.
    CtvxLoader(const void* data, uint32_t size);

    bool GetString(uint32_t number, std::string& text) override;
    bool GetMaterial(uint32_t number, Material_** material) override;
    bool GetRecord(uint32_t number, const uint8_t** data, uint32_t* length) override;

    uint32_t GetCount() const { return static_cast<uint32_t>(m_offsets.size()); }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    std::vector<uint32_t> m_offsets;  // of the records' length words
};

}  // namespace tolmVisEx::persistence
