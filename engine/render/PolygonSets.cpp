/*
 * Deep-copies and frees arrays of polygon set records. Each copied record owns its own arrays,
 * allocated with new[], and FreePolygonSets releases them with the matching delete[].
 */
#include "engine/render/PolygonSets.h"

#include <algorithm>
#include <new>

namespace {

template <class T>
T* CopyOf(const T* source, uint64_t count)
{
    // An absent optional array stays null in the copy.
    if (!source || count == 0)
        return nullptr;
    T* copy = new T[count];
    std::copy(source, source + count, copy);
    return copy;
}

void FreeArrays(PolygonSetRecord& record)
{
    delete[] record.points;
    delete[] record.counts;
    delete[] record.pointValuesC;
    delete[] record.pointValuesD;
    delete[] record.setValues;
    // Resetting the record leaves no pointer to a freed array.
    record = PolygonSetRecord{};
}

}  // namespace

PolygonSetRecord* ClonePolygonSets(const PolygonSetRecord* records, uint32_t count)
{
    if (!records || count == 0)
        return nullptr;
    auto* copies = new PolygonSetRecord[count]();
    for (uint32_t i = 0; i < count; ++i) {
        const PolygonSetRecord& source = records[i];
        PolygonSetRecord& copy = copies[i];
        uint64_t points = 0;
        // The point total is not stored, so it is summed: counts 3 and 4 give 7 points. Without
        // counts it is 0 and the per-point arrays are copied as null.
        for (uint32_t s = 0; source.counts && s < source.setCount; ++s)
            points += source.counts[s];
        copy.setCount = source.setCount;
        copy.value = source.value;
        copy.counts = CopyOf(source.counts, source.setCount);
        copy.points = CopyOf(source.points, points);
        copy.pointValuesC = CopyOf(source.pointValuesC, points);
        copy.pointValuesD = CopyOf(source.pointValuesD, points);
        copy.setValues = CopyOf(source.setValues, source.setCount);
    }
    return copies;
}

HRESULT FreePolygonSets(PolygonSetRecord** records, uint32_t count)
{
    if (!records)
        return E_INVALIDARG;
    if (!*records)
        return count == 0 ? S_OK : E_FAIL;
    // An array with a count of 0 is refused and left allocated.
    if (count == 0)
        return E_FAIL;
    for (uint32_t i = 0; i < count; ++i)
        FreeArrays((*records)[i]);
    delete[] *records;
    *records = nullptr;
    return S_OK;
}
