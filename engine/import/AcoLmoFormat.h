// ACO and LMO files: a text tag, a block table of tagged blocks, the model's option flags and
// word, and a checksummed object in the raw object layout with its texture records.
#pragma once

#include "engine/import/RawObject.h"

#include <cstdint>
#include <string>

// The checksum of an object: the 32-bit sum of its bytes.
uint32_t AcoObjectChecksum(const uint8_t* object, uint32_t size);

// Reads the file into the object: the block table's blocks (pointing into the data), the option
// bytes and word, and the object (an o2c object there is parsed and converted). Fails for a
// damaged head, a block table or object outside the data, a checksum that is neither the stored
// one nor one less, or an object that does not parse; `error` then says why.
bool ReadAcoFile(const void* data, uint32_t size, bool noSplit, RawObject& object, std::string* error = nullptr);
