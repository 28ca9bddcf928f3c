// The stored layout of a dialog container: a version word and one record per top-level band,
// little-endian 32-bit values.
#pragma once

#include "win32/kernel/Types.h"

#include <cstddef>
#include <vector>

struct AFLayoutRecord {
    int id;
    int expanded;
    int height;
    int userHeight;
};

inline constexpr int kAFLayoutVersion = 1;
inline constexpr size_t kAFLayoutRecordSize = 16;

// Bytes needed for `count` records.
size_t AFLayoutBlobSize(size_t count);
// Writes the blob; false (nothing written) when `size` is too small.
bool AFWriteLayoutBlob(const std::vector<AFLayoutRecord>& records, BYTE* buffer, size_t size);
// Reads the records of a blob; false for a missing buffer, fewer than 4 bytes or another version.
// A partial trailing record is ignored.
bool AFReadLayoutBlob(const BYTE* buffer, size_t size, std::vector<AFLayoutRecord>& records);
