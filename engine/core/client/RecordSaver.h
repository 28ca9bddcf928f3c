// Record blobs: a run of records, each a u32 length and that many bytes, numbered from 1 in the
// order they were first stored (0 names no record). Records refer to each other by number, so a
// record of fixed layout can carry strings and materials of any size. The saver stores every
// distinct shared record once.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class IP3DMatBlobReplaceName;
class Material_;

// What scene extensions write their records through.
class ItolmSaver {
public:
    virtual const GUID* GetId() = 0;
    // Record numbers; 0 when nothing was stored (no text, no material, a failure).
    virtual uint32_t SaveString(const char* text) = 0;
    virtual uint32_t SaveMaterial(Material_* material) = 0;
    virtual uint32_t SaveName(const char* text) = 0;
    // The name as the saver's name replacer maps it.
    virtual uint32_t SaveMaterialName(const char* name) = 0;
    // With `share`, a record equal to one already stored answers that one's number. `reserved`
    // and `reservedValue` are passed as 1 and 0.
    virtual uint32_t AddRecord(const void* data, uint32_t length, bool reserved, bool share,
                               uint32_t reservedValue) = 0;
    virtual bool IsValid() = 0;

protected:
    ~ItolmSaver() = default;
};

namespace tolmVisEx::persistence {

// Append four little-endian bytes.
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendF32(std::vector<uint8_t>& out, float value);

class CtvxSaver final : public ItolmSaver {
public:
    // The replacer (may be null) maps material and picture names to the names they are stored
    // under; it must outlive the saver.
    explicit CtvxSaver(IP3DMatBlobReplaceName* replacer);

    const GUID* GetId() override { return &m_id; }
    uint32_t SaveString(const char* text) override;
    uint32_t SaveMaterial(Material_* material) override;
    uint32_t SaveName(const char* text) override;
    uint32_t SaveMaterialName(const char* name) override;
    uint32_t AddRecord(const void* data, uint32_t length, bool reserved, bool share, uint32_t reservedValue) override;
    bool IsValid() override { return true; }

    // Appends the record buffer to the end of the vector.
    void AppendTo(std::vector<uint8_t>& out) const;

private:
    struct IndexEntry {
        uint32_t offset;  // of the length word in the buffer
        uint32_t length;
        uint32_t crc;
    };

    IP3DMatBlobReplaceName* m_replacer;
    GUID m_id;
    std::vector<uint8_t> m_buffer;
    std::vector<IndexEntry> m_index;
};

}  // namespace tolmVisEx::persistence
