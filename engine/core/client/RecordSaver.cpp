/*
 * Builds a blob of records, each a little-endian 32-bit length followed by its bytes. The Save
 * methods all end in AddRecord, which returns a record number counted from 1, with 0 for nothing
 * stored. The index keeps each record's offset, length and checksum, so equal data can share one
 * record.
 */
#include "engine/core/client/RecordSaver.h"

#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "win32/kernel/Guid.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace tolmVisEx::persistence {

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first on any machine: 0x11223344 is written as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendF32(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AppendU32(out, bits);
}

CtvxSaver::CtvxSaver(IP3DMatBlobReplaceName* replacer) : m_replacer(replacer), m_id()
{
    CoCreateGuid(&m_id);
}

uint32_t CtvxSaver::AddRecord(const void* data, uint32_t length, bool, bool share, uint32_t)
{
    if (!data || length == 0)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes, length));
    if (share) {
        for (size_t i = 0; i < m_index.size(); ++i) {
            const IndexEntry& entry = m_index[i];
            // Length and checksum rule out most records cheaply; the byte comparison decides,
            // since different data can have the same CRC. The + 4 steps over the length word.
            if (entry.length == length && entry.crc == crc &&
                std::memcmp(m_buffer.data() + entry.offset + 4, bytes, length) == 0)
                return static_cast<uint32_t>(i + 1);
        }
    }
    // Offsets are stored as 32-bit values.
    if (uint64_t(m_buffer.size()) + 4 + length > std::numeric_limits<uint32_t>::max())
        return 0;
    // Must precede the appends: the buffer's size is now the offset of the new length word.
    m_index.push_back({static_cast<uint32_t>(m_buffer.size()), length, crc});
    AppendU32(m_buffer, length);
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
    return static_cast<uint32_t>(m_index.size());
}

uint32_t CtvxSaver::SaveString(const char* text)
{
    if (!text || !*text)
        return 0;
    // The terminator is stored too, so "ab" makes a record of 3 bytes.
    return AddRecord(text, static_cast<uint32_t>(std::strlen(text) + 1), true, true, 0);
}

uint32_t CtvxSaver::SaveName(const char* text)
{
    return SaveString(text);
}

uint32_t CtvxSaver::SaveMaterialName(const char* name)
{
    // The replacement happens before saving, so sharing compares the replaced names.
    if (m_replacer && name)
        name = m_replacer->ReplaceName(name);
    return SaveString(name);
}

uint32_t CtvxSaver::SaveMaterial(Material_* material)
{
    if (!material)
        return 0;
    void* archive = nullptr;
    UINT size = 0;
    if (FAILED(SaveMaterialsToArchive(&material, 1, &archive, &size, m_replacer)))
        return 0;
    // AddRecord copies the bytes into the buffer, so the archive can be freed right after, whether
    // or not a record was made.
    const uint32_t number = AddRecord(archive, size, true, true, 0);
    FreeArray(&archive);
    return number;
}

void CtvxSaver::AppendTo(std::vector<uint8_t>& out) const
{
    out.insert(out.end(), m_buffer.begin(), m_buffer.end());
}

}  // namespace tolmVisEx::persistence
