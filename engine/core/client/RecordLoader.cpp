#include "engine/core/client/RecordLoader.h"

#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"

#include <cstring>

namespace tolmVisEx::persistence {

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

CtvxLoader::CtvxLoader(const void* data, uint32_t size)
    : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0)
{
    uint64_t offset = 0;
    while (offset < m_size) {
        // Every record's length word and data must lie inside the buffer; a record that runs
        // past its end means the blob is damaged, and none of it is trusted.
        if (m_size - offset < 4 || ReadU32(m_data + offset) > m_size - offset - 4) {
            m_offsets.clear();
            return;
        }
        m_offsets.push_back(static_cast<uint32_t>(offset));
        offset += 4 + uint64_t(ReadU32(m_data + offset));
    }
}

bool CtvxLoader::GetRecord(uint32_t number, const uint8_t** data, uint32_t* length)
{
    if (number == 0 || number > m_offsets.size() || !data || !length)
        return false;
    const uint8_t* record = m_data + m_offsets[number - 1];
    *length = ReadU32(record);
    *data = record + 4;
    return true;
}

bool CtvxLoader::GetString(uint32_t number, std::string& text)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!GetRecord(number, &data, &length))
        return false;
    // Up to the first NUL, and never past the record when it has none.
    uint32_t end = 0;
    while (end < length && data[end] != 0)
        ++end;
    text.assign(reinterpret_cast<const char*>(data), end);
    return true;
}

bool CtvxLoader::GetMaterial(uint32_t number, Material_** material)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!material || !GetRecord(number, &data, &length))
        return false;
    Material_** list = nullptr;
    UINT count = 0;
    if (FAILED(CreateMaterialsFromArchive(data, length, &list, &count, nullptr)) || !list || count == 0) {
        if (list)
            FreeMaterialList(&list, count);
        return false;
    }
    Material_* first = list[0];
    if (first)
        first->AddRef();
    FreeMaterialList(&list, count);
    if (!first)
        return false;
    *material = first;
    return true;
}

}  // namespace tolmVisEx::persistence
