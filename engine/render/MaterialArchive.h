// Stored forms of materials: the material record (one material; also the content of a material
// file) and the "TLMA" archive of material slots with shared materials and a shared table of
// texture names. Texture images are not stored, only their names.
#pragma once

#include "engine/render/MaterialDesc.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IP3DMatBlobReplaceName;
class Material_;

// Reads one record of at most `size` bytes. With a name table, index names are resolved through
// it. On success *desc is a new descriptor (free with FreeMaterialDesc). *recordSize receives the
// record's size field whenever it is usable (at least a header, within `size`), also when the
// rest of the record cannot be read, so that a reader can step over it; else 0.
HRESULT ReadMaterialRecord(const uint8_t* record, uint32_t size, const char* const* names, uint32_t nameCount,
                           MaterialDescStruct_TYP** desc, uint32_t* recordSize);
// Appends a version 3 record. With a name index, texture names are written as their indices.
void WriteMaterialRecord(const MaterialDescStruct_TYP& desc, const std::map<std::string, uint32_t>* nameIndex,
                         std::vector<uint8_t>& out);

// Colour conversions of the stored form: channels clamped to 0..1 and truncated to 8 bits.
D3DCOLOR ColorToD3DColor(const D3DCOLORVALUE& color);
D3DCOLORVALUE D3DColorToRgba(D3DCOLOR color);

// What an archive holds, before any material is made: the slots' material indices (-1 for an
// empty slot) and one descriptor per record read (a slot whose index has none stays empty).
struct MaterialArchiveContents {
    MaterialArchiveContents() = default;
    MaterialArchiveContents(const MaterialArchiveContents&) = delete;
    MaterialArchiveContents& operator=(const MaterialArchiveContents&) = delete;
    ~MaterialArchiveContents();

    std::vector<uint32_t> slots;
    std::vector<MaterialDescStruct_TYP*> descs;
    uint32_t consumed = 0;  // bytes read up to where reading ended
};
// Reads an archive of `size` bytes. The first record that cannot be read (also one that would run
// past the end, as in a cut archive or one stating more materials than it holds) ends reading:
// `descs` holds the records read before it, `consumed` counts them, and the result is still 0.
// Wrong tag, a version above 1 or tables that do not fit give E_FAIL; memory that runs out while a
// record is read gives E_OUTOFMEMORY (as it does for CreateMaterialsFromArchive, also when a
// material cannot be made for lack of it).
HRESULT ReadMaterialArchive(const void* blob, UINT size, MaterialArchiveContents& out);

extern "C" {
HRESULT SaveMaterialsToArchive(Material_** materials, UINT slotCount, void** blob, UINT* size,
                               IP3DMatBlobReplaceName* replacer);
HRESULT MaterialArchiveGetNames(const void* blob, UINT size, char*** names, UINT* count);
HRESULT CreateMaterialsFromArchive(const void* blob, UINT size, Material_*** materials, UINT* slotCount,
                                   UINT* consumed);
HRESULT CreateMaterialDescFromRecord(const void* record, UINT size, MaterialDescStruct_TYP** desc);
}
