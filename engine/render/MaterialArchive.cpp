/*
 * Turns material descriptions into compact binary records and back, and packs a list of materials
 * into one archive block that can be read again. Saving drops duplicate materials, gathers their
 * texture names into a sorted table, then writes a header, a slot table, the names and one record
 * per distinct material. Reading first checks the layout against the block size, then resolves
 * names, slots and records in that order, because records refer to names by index and slots refer
 * to records by index. Record writing produces version 3, while reading also takes versions 1 and
 * 2. Reader and writer have to visit the optional parts of a record in the same order, since
 * nothing but the flags says which parts are present.
 */
#include "engine/render/MaterialArchive.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BlobReader.h"
#include "engine/core/BlobWriter.h"
#include "engine/core/EngineArrays.h"
#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/render/Material_.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>
#include <new>

namespace {

// Record flags.
constexpr uint32_t RECORD_TINT = 0x1;
constexpr uint32_t RECORD_ALPHA_TEST = 0x2;
constexpr uint32_t RECORD_TWO_SIDED = 0x4;
// With this bit set the record holds neither a bump name nor a bump stage, even if their own bits
// are set; reader and writer both skip them.
constexpr uint32_t RECORD_BUMP_FROM_BASE = 0x8;
constexpr uint32_t RECORD_RULES = 0x10;
constexpr uint32_t RECORD_BASE_STAGE = 0x20;
constexpr uint32_t RECORD_BUMP_STAGE = 0x40;
constexpr uint32_t RECORD_REFLECTION_STAGE = 0x80;
constexpr uint32_t RECORD_ADDITIVE = 0x100;
constexpr uint32_t RECORD_REFLECTION_ONLY = 0x200;
constexpr uint32_t RECORD_USER_BYTE = 0x400;
constexpr uint32_t RECORD_AUX_NAME = 0x800;
constexpr uint32_t RECORD_BASE_NAME = 0x1000;
constexpr uint32_t RECORD_BUMP_NAME = 0x2000;
constexpr uint32_t RECORD_REFLECTION_NAME = 0x4000;
// Applies to the base, bump and reflection names together. The auxiliary name and the material's
// own name are inline text in either case.
constexpr uint32_t RECORD_NAME_INDICES = 0x8000;
// This bit and the next lie above the 16 bits that a version 1 record has for flags, so such a
// record cannot carry them.
constexpr uint32_t RECORD_CATEGORY = 0x10000;
constexpr uint32_t RECORD_ALPHA_REFERENCE = 0x20000;

// Size and version (8), four colors (16), three floats (12) and 16-bit flags (2) make 38 bytes.
// Version 2 widens the flags to 32 bits and adds the category float, which gives 44.
constexpr uint32_t kMinimalHeader = 38;  // version 1
constexpr uint32_t kHeaderV2 = 44;
// The 44 bytes of version 2 plus an offset (4), two bytes and two of padding (4), six floats (24),
// and the alpha reference with three bytes of padding (4).
constexpr uint32_t kHeaderV3 = 80;
// Fixed space for the rules, one byte each; the writer fills 18 and pads the other 6 with zeros.
constexpr uint32_t kPackedRules = 24;
constexpr uint32_t kArchiveHeader = 28;
constexpr uint32_t kArchiveVersion = 1;

// A reader that starts at an offset of its block.
BlobReader ReaderAt(const uint8_t* data, size_t size, size_t position)
{
    BlobReader r(data, size);
    r.Seek(position);
    return r;
}

// The matrix elements a packed stage record keeps, and those the header keeps for a projective
// base stage.
constexpr int kPackedElements[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {3, 0}, {3, 1}};
// These have no place in the stage record. Matrix elements in neither table are not stored, and
// reading gives them the fixed values that ReadStage sets.
constexpr int kProjectiveElements[6][2] = {{2, 0}, {2, 1}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};

// The field order and widths here are the file format and must match ReadStage step for step.
void WriteStage(BlobWriter& w, const TextureStageStruct_TYP& stage)
{
    for (const auto& e : kPackedElements)
        w.F32(stage.matrix[e[0]][e[1]]);
    w.U8(static_cast<uint8_t>(stage.addressU));
    w.U8(static_cast<uint8_t>(stage.addressV));
    w.U32(stage.borderColor);
    // Both switches share one byte: bit 0 for animated, bit 1 for pointFilter, so a stage with
    // both stores 3.
    w.U8(static_cast<uint8_t>((stage.animated ? 1 : 0) | (stage.pointFilter ? 2 : 0)));
    w.U32(stage.effectIndex);
    for (float p : stage.effectParams)
        w.F32(p);
    w.U16(static_cast<uint16_t>(stage.effectExtra));
    w.U8(stage.effectExtraByte);
    w.F32(stage.speed);
    w.U8(stage.pingPong);
}

void ReadStage(BlobReader& r, TextureStageStruct_TYP& stage)
{
    // Clears the matrix elements that the record does not hold. It wipes the whole stage, so
    // anything set from elsewhere, such as the projective elements, has to be written after this
    // call.
    std::memset(&stage, 0, sizeof stage);
    for (const auto& e : kPackedElements)
        stage.matrix[e[0]][e[1]] = r.F32();
    // The two diagonal elements missing from the packed six become 1, so a plain 2D transform
    // comes back as a complete matrix.
    stage.matrix[2][2] = 1.0f;
    stage.matrix[3][3] = 1.0f;
    stage.addressU = r.U8();
    stage.addressV = r.U8();
    stage.borderColor = r.U32();
    const uint8_t bits = r.U8();
    stage.animated = bits & 1;
    stage.pointFilter = (bits >> 1) & 1;
    // Read as signed so that a negative index falls back to 0: stored 0xFFFFFFFF is -1 and ends as
    // 0, while 5 stays 5.
    const int32_t effect = static_cast<int32_t>(r.U32());
    stage.effectIndex = effect < 0 ? 0 : static_cast<uint32_t>(effect);
    for (float& p : stage.effectParams)
        p = r.F32();
    stage.effectExtra = static_cast<int16_t>(r.U16());
    stage.effectExtraByte = r.U8();
    stage.speed = r.F32();
    stage.pingPong = r.U8();
}

// A descriptor that goes however the writing ends.
struct DescFree {
    void operator()(MaterialDescStruct_TYP* desc) const { FreeMaterialDesc(&desc); }
};
using HeldDesc = std::unique_ptr<MaterialDescStruct_TYP, DescFree>;

// A copy of the text (null for none); a copy that memory did not suffice for sets outOfMemory.
char* CopyText(const char* text, bool& outOfMemory)
{
    // The flag is set but not cleared here, so a run of copies can share one flag that is tested
    // once at the end.
    char* copy = CopyDescString(text);
    if (text && !copy)
        outOfMemory = true;
    return copy;
}

// A texture name: an index into the name table, or inline text.
char* ReadName(BlobReader& r, bool indices, const char* const* names, uint32_t nameCount, bool& outOfMemory)
{
    // The index is consumed even when there is no table or it is out of range. The name is then
    // null, but the reader still stands at the next part of the record.
    if (indices) {
        const uint16_t index = r.U16();
        return names && index < nameCount ? CopyText(names[index], outOfMemory) : nullptr;
    }
    return CopyText(r.CStringInPlace(), outOfMemory);
}

// With a map, the name must already be in it: a missing one is stored as 0, which is also the
// index of the first name. A null map selects inline text.
void WriteName(BlobWriter& w, const char* name, const std::map<std::string, uint32_t>* nameIndex)
{
    if (nameIndex) {
        auto it = nameIndex->find(name);
        w.U16(static_cast<uint16_t>(it != nameIndex->end() ? it->second : 0));
    } else {
        w.CString(name);
    }
}

}  // namespace

// Packs the channels as alpha, red, green, blue from the top byte down. Fractions are cut, not
// rounded: red 0.5 gives 127.5 and is stored as 127, so opaque half red is 0xFF7F0000.
D3DCOLOR ColorToD3DColor(const D3DCOLORVALUE& color)
{
    auto channel = [](float v) -> uint32_t {
        // Written this way so that NaN ends at 0.
        const float clamped = v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f);
        return static_cast<uint32_t>(clamped * 255.0f);
    };
    return channel(color.a) << 24 | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

// Unpacks in the member order red, green, blue, alpha, though alpha is the top byte of the packed
// color. 0xFF7F0000 gives red 127/255, about 0.498, and alpha 1.
D3DCOLORVALUE D3DColorToRgba(D3DCOLOR color)
{
    return {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
            (color >> 24) / 255.0f};
}

// Reads one record from the front of a block that may hold more behind it. On success the caller
// owns *desc; on failure it is null. Texture names given by index are looked up in names, which
// may be null.
HRESULT ReadMaterialRecord(const uint8_t* record, uint32_t size, const char* const* names, uint32_t nameCount,
                           MaterialDescStruct_TYP** desc, uint32_t* recordSize)
{
    if (recordSize)
        *recordSize = 0;
    if (!desc)
        return E_INVALIDARG;
    *desc = nullptr;
    if (!record || size < kMinimalHeader)
        return E_FAIL;
    // This reader may look at the whole block, because the record's own length is not known until
    // its second field is read.
    BlobReader header(record, size);
    const uint32_t version = header.U32();
    const uint32_t length = header.U32();
    if (length < kMinimalHeader || length > size)
        return E_FAIL;
    // Reported before the version is checked, so the length is also available for a record that is
    // refused below. It stays 0 if the length itself is out of range.
    if (recordSize)
        *recordSize = length;
    // An unknown version gets the version 3 size here only to give the variable a value; the test
    // that follows refuses it.
    const uint32_t headerSize = version == 1 ? kMinimalHeader : version == 2 ? kHeaderV2 : kHeaderV3;
    if (version < 1 || version > 3 || length < headerSize)
        return E_FAIL;

    MaterialDescStruct_TYP* out = NewMaterialDesc();
    if (!out)
        return E_OUTOFMEMORY;
    // Limited to the record's stated length instead of the block, so a damaged record cannot take
    // bytes from the one behind it. The first 8 bytes were read above.
    BlobReader r(record, length);
    r.Take(8);
    out->ambient = D3DColorToRgba(r.U32());
    out->color = D3DColorToRgba(r.U32());
    out->specular = D3DColorToRgba(r.U32());
    out->emissive = D3DColorToRgba(r.U32());
    out->power = r.F32();
    out->reflectionWeight = r.F32();
    out->bumpHeight = r.F32();
    // From here the versions differ. Version 1 has 16-bit flags and no category value, so 0.5
    // stands in for it.
    const uint32_t flags = version == 1 ? r.U16() : r.U32();
    out->categoryValue = version == 1 ? 0.5f : r.F32();
    // These three are known only from a version 3 header. Older records leave them off, so no name
    // is read and no matrix element is overwritten at the end.
    bool projective = false, named = false;
    float projectiveValues[6] = {};
    if (version == 3) {
        r.U32();  // offset of the variable part: always right behind the header
        projective = r.U8() != 0;
        named = r.U8() != 0;
        r.Take(2);
        for (float& v : projectiveValues)
            v = r.F32();
        // Older versions do not store this, so their descriptor keeps what NewMaterialDesc put
        // there.
        out->alphaRef = r.U8();
        r.Take(3);
    }

    out->tint = (flags & RECORD_TINT) ? 1 : 0;
    out->alphaTest = (flags & RECORD_ALPHA_TEST) ? 1 : 0;
    out->twoSided = (flags & RECORD_TWO_SIDED) ? 1 : 0;
    out->bumpFromBase = (flags & RECORD_BUMP_FROM_BASE) ? 1 : 0;
    out->hasRules = (flags & RECORD_RULES) ? 1 : 0;
    out->hasBaseStage = (flags & RECORD_BASE_STAGE) ? 1 : 0;
    out->hasBumpStage = (flags & RECORD_BUMP_STAGE) ? 1 : 0;
    out->hasReflectionStage = (flags & RECORD_REFLECTION_STAGE) ? 1 : 0;
    out->additiveReflection = (flags & RECORD_ADDITIVE) ? 1 : 0;
    out->reflectionOnly = (flags & RECORD_REFLECTION_ONLY) ? 1 : 0;
    out->userByte = (flags & RECORD_USER_BYTE) ? 1 : 0;
    out->categoryMaterial = (flags & RECORD_CATEGORY) ? 1 : 0;
    out->useAlphaRef = (flags & RECORD_ALPHA_REFERENCE) ? 1 : 0;
    const bool bumpFromBase = flags & RECORD_BUMP_FROM_BASE;

    bool outOfMemory = false;
    // The variable part begins here. Each part starts where the last one ended, so the order of
    // these blocks is the format and must follow WriteMaterialRecord.
    if (flags & RECORD_AUX_NAME)
        out->auxName = CopyText(r.CStringInPlace(), outOfMemory);
    // Index names without a table are stepped over; inline names never use the table.
    const bool indices = flags & RECORD_NAME_INDICES;
    if (flags & RECORD_BASE_NAME)
        out->baseTextureName = ReadName(r, indices, names, nameCount, outOfMemory);
    if ((flags & RECORD_BUMP_NAME) && !bumpFromBase)
        out->bumpTextureName = ReadName(r, indices, names, nameCount, outOfMemory);
    if (flags & RECORD_REFLECTION_NAME)
        out->reflectionTextureName = ReadName(r, indices, names, nameCount, outOfMemory);
    if (flags & RECORD_RULES) {
        // Version 1 knew 17 rules; the block has the same size in every version.
        const uint8_t* codes = r.Take(kPackedRules);
        if (codes) {
            // Walks the rules as one array of 32-bit values starting at ambientRule, so the 18
            // members must stay adjacent and in this order.
            uint32_t* rules = &out->rules.ambientRule;
            // With version 1 the 18th rule keeps the value from NewMaterialDesc. The cast through
            // int8_t extends the sign: byte 0xFF becomes 0xFFFFFFFF, and 2 stays 2.
            const int count = version == 1 ? 17 : 18;
            for (int i = 0; i < count; ++i)
                rules[i] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(codes[i])));
        }
    }
    if (flags & RECORD_BASE_STAGE)
        ReadStage(r, out->baseStage);
    if ((flags & RECORD_BUMP_STAGE) && !bumpFromBase)
        ReadStage(r, out->bumpStage);
    if (flags & RECORD_REFLECTION_STAGE)
        ReadStage(r, out->reflectionStage);
    if (named)
        out->name = CopyText(r.CStringInPlace(), outOfMemory);
    // Has to come after ReadStage, which clears the base stage and sets element [3][3] to 1; the
    // value from the header replaces that 1.
    if (projective) {
        for (int i = 0; i < 6; ++i)
            out->baseStage.matrix[kProjectiveElements[i][0]][kProjectiveElements[i][1]] = projectiveValues[i];
    }
    // One test covers all reads and copies above. Lack of memory is reported ahead of damage
    // because ReadMaterialArchive treats them differently: the first fails the archive, the second
    // just ends the list.
    if (outOfMemory || !r.Ok()) {
        FreeMaterialDesc(&out);
        return outOfMemory ? E_OUTOFMEMORY : E_FAIL;
    }
    *desc = out;
    return S_OK;
}

// Appends one version 3 record to out and leaves what is already there. With nameIndex the texture
// names are written as indices and must all be in the map; with null they are written as text.
void WriteMaterialRecord(const MaterialDescStruct_TYP& desc, const std::map<std::string, uint32_t>* nameIndex,
                         std::vector<uint8_t>& out)
{
    // Kept because out may already hold an archive header and earlier records; the size field is
    // patched relative to this point.
    const size_t start = out.size();
    BlobWriter w(out);
    const bool bumpFromBase = desc.bumpFromBase != 0;
    const bool anyName = desc.baseTextureName || desc.bumpTextureName || desc.reflectionTextureName;
    const bool named = desc.name && desc.name[0];
    // Element [0][3] alone decides. If it is zero, the flag byte and the six header values are
    // written as zero, and reading leaves the stage's matrix as ReadStage built it.
    const bool projective = desc.hasBaseStage && desc.baseStage.matrix[0][3] != 0.0f;
    uint32_t flags = 0;
    flags |= desc.tint ? RECORD_TINT : 0;
    flags |= desc.alphaTest ? RECORD_ALPHA_TEST : 0;
    flags |= desc.twoSided ? RECORD_TWO_SIDED : 0;
    flags |= bumpFromBase ? RECORD_BUMP_FROM_BASE : 0;
    flags |= desc.hasRules ? RECORD_RULES : 0;
    flags |= desc.hasBaseStage ? RECORD_BASE_STAGE : 0;
    flags |= desc.hasBumpStage ? RECORD_BUMP_STAGE : 0;
    flags |= desc.hasReflectionStage ? RECORD_REFLECTION_STAGE : 0;
    flags |= desc.additiveReflection ? RECORD_ADDITIVE : 0;
    flags |= desc.reflectionOnly ? RECORD_REFLECTION_ONLY : 0;
    flags |= desc.userByte ? RECORD_USER_BYTE : 0;
    flags |= desc.auxName ? RECORD_AUX_NAME : 0;
    flags |= desc.baseTextureName ? RECORD_BASE_NAME : 0;
    flags |= desc.bumpTextureName ? RECORD_BUMP_NAME : 0;
    flags |= desc.reflectionTextureName ? RECORD_REFLECTION_NAME : 0;
    // Set only if there is a texture name to index, so a record without one looks the same with or
    // without a name table.
    flags |= nameIndex && anyName ? RECORD_NAME_INDICES : 0;
    flags |= desc.categoryMaterial ? RECORD_CATEGORY : 0;
    flags |= desc.useAlphaRef ? RECORD_ALPHA_REFERENCE : 0;

    w.U32(3);
    w.U32(0);  // size, patched below
    w.U32(ColorToD3DColor(desc.ambient));
    w.U32(ColorToD3DColor(desc.color));
    w.U32(ColorToD3DColor(desc.specular));
    w.U32(ColorToD3DColor(desc.emissive));
    w.F32(desc.power);
    w.F32(desc.reflectionWeight);
    w.F32(desc.bumpHeight);
    w.U32(flags);
    w.F32(desc.categoryValue);
    // The variable part starts right behind the header, so its offset equals the header size.
    w.U32(kHeaderV3);
    w.U8(projective ? 1 : 0);
    w.U8(named ? 1 : 0);
    w.Zeros(2);
    for (const auto& e : kProjectiveElements)
        w.F32(projective ? desc.baseStage.matrix[e[0]][e[1]] : 0.0f);
    w.U8(desc.alphaRef);
    w.Zeros(3);

    const std::map<std::string, uint32_t>* index = (flags & RECORD_NAME_INDICES) ? nameIndex : nullptr;
    if (desc.auxName)
        w.CString(desc.auxName);
    if (desc.baseTextureName)
        WriteName(w, desc.baseTextureName, index);
    if (desc.bumpTextureName && !bumpFromBase)
        WriteName(w, desc.bumpTextureName, index);
    if (desc.reflectionTextureName)
        WriteName(w, desc.reflectionTextureName, index);
    if (desc.hasRules) {
        // Same layout assumption as in the reader: 18 adjacent 32-bit rules. Only the low byte is
        // kept, so values must fit a signed byte, -128 to 127, to come back unchanged.
        const uint32_t* rules = &desc.rules.ambientRule;
        for (int i = 0; i < 18; ++i)
            w.U8(static_cast<uint8_t>(rules[i]));
        w.Zeros(kPackedRules - 18);
    }
    if (desc.hasBaseStage)
        WriteStage(w, desc.baseStage);
    if (desc.hasBumpStage && !bumpFromBase)
        WriteStage(w, desc.bumpStage);
    if (desc.hasReflectionStage)
        WriteStage(w, desc.reflectionStage);
    if (named)
        w.CString(desc.name);
    // The size includes the header. A record that starts at byte 100 and ends at byte 220 gets 120
    // stored at byte 104.
    w.PatchU32(start + 4, static_cast<uint32_t>(out.size() - start));
}

// Reads a single record that stands outside an archive. There is no name table, so texture names
// stored as indices come back null while inline ones are read. Any failure of the reading itself
// is reported as E_FAIL, lack of memory included.
HRESULT CreateMaterialDescFromRecord(const void* record, UINT size, MaterialDescStruct_TYP** desc)
{
    if (!record || !desc || size == 0)
        return E_INVALIDARG;
    *desc = nullptr;
    uint32_t length = 0;
    return SUCCEEDED(ReadMaterialRecord(static_cast<const uint8_t*>(record), size, nullptr, 0, desc, &length))
               ? S_OK
               : E_FAIL;
}

// Works in two passes over the distinct materials: the first collects names so that their indices
// are final, the second writes the records that use them. The replacer must answer the same for a
// name in both passes, or the second looks up a name that the table lacks. On success the caller
// owns *blob.
HRESULT SaveMaterialsToArchive(Material_** materials, UINT slotCount, void** blob, UINT* size,
                               IP3DMatBlobReplaceName* replacer)
{
    if (!materials || slotCount == 0 || !blob || !size)
        return E_INVALIDARG;
    *blob = nullptr;
    *size = 0;
    auto replaced = [replacer](const char* name) { return replacer && name ? replacer->ReplaceName(name) : name; };

    // The materials in the order of their first slot (not of their addresses, which differ from
    // run to run: the same scene gives the same bytes).
    std::map<Material_*, uint32_t> materialIndex;
    // A material's position here is its index in the slot table and the position of its record.
    // Slots A, B, A, null give indices 0, 1, 0, 0xFFFFFFFF and two records.
    std::vector<Material_*> inOrder;
    std::map<std::string, uint32_t> nameIndex;
    for (UINT slot = 0; slot < slotCount; ++slot) {
        Material_* material = materials[slot];
        if (!material || materialIndex.count(material))
            continue;
        materialIndex.emplace(material, static_cast<uint32_t>(inOrder.size()));
        inOrder.push_back(material);
        const HeldDesc desc(material->GetDesc());
        if (!desc)
            return E_OUTOFMEMORY;
        // Only these three names go through the replacer and into the table; the map merges names
        // that are equal after replacement.
        for (const char* name : {desc->baseTextureName, desc->bumpTextureName, desc->reflectionTextureName}) {
            if (name)
                nameIndex.emplace(replaced(name), 0);
        }
    }
    // Texture names are stored as 16-bit indices.
    if (nameIndex.size() > 0xFFFF)
        return E_FAIL;
    // Indices follow the map's sorted order, and the name table below is written by walking the
    // same map, so the string at position i is the one with index i. For "b.dds" and "a.dds" the
    // indices are 1 and 0, and nameBytes is 12 with the two NULs.
    uint32_t next = 0;
    uint32_t nameBytes = 0;
    for (auto& entry : nameIndex) {
        entry.second = next++;
        nameBytes += static_cast<uint32_t>(entry.first.size() + 1);
    }

    std::vector<uint8_t> out;
    BlobWriter w(out);
    w.U8('T');
    w.U8('L');
    w.U8('M');
    w.U8('A');
    w.U32(kArchiveVersion);
    // ReadLayout steps over this field without using it.
    w.U32(0);
    w.U32(slotCount);
    w.U32(static_cast<uint32_t>(materialIndex.size()));
    w.U32(static_cast<uint32_t>(nameIndex.size()));
    w.U32(nameBytes);
    // An empty slot stores 0xFFFFFFFF, which lies beyond the record count and so reads back as an
    // empty slot.
    for (UINT slot = 0; slot < slotCount; ++slot)
        w.U32(materials[slot] ? materialIndex[materials[slot]] : 0xFFFFFFFFu);
    for (const auto& entry : nameIndex)
        w.CString(entry.first.c_str());
    for (Material_* material : inOrder) {
        const HeldDesc desc(material->GetDesc());
        if (!desc)
            return E_OUTOFMEMORY;
        if (replacer) {
            for (char** field : {&desc->baseTextureName, &desc->bumpTextureName, &desc->reflectionTextureName}) {
                if (!*field)
                    continue;
                // The copy is made before the old string is freed, so a replacer that hands back
                // its argument still has live text to copy.
                const char* name = replacer->ReplaceName(*field);
                char* copy = CopyDescString(name);
                if (name && !copy)
                    return E_OUTOFMEMORY;  // not a record without its texture's name
                FreeEngineArray(*field);
                *field = copy;
            }
        }
        // Appends to the same vector that w writes to, so the records follow the name table
        // directly, with no table of offsets; a reader finds the next one by adding up lengths.
        WriteMaterialRecord(*desc, &nameIndex, out);
    }

    // The bytes move to an engine array because the vector's memory goes when this function
    // returns. The outputs are set only after this succeeds.
    void* copy = AllocateEngineArray(out.size());
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, out.data(), out.size());
    *blob = copy;
    *size = static_cast<UINT>(out.size());
    return S_OK;
}

namespace {

// The archive's header fields and the positions of its parts, checked against its size.
struct ArchiveLayout {
    uint32_t slots = 0;
    uint32_t materials = 0;
    uint32_t nameCount = 0;
    uint32_t nameBytes = 0;
    // The parts lie back to back. With 3 slots and 12 name bytes the slot table is at 28, the
    // names at 40 and the records at 52.
    uint32_t slotTable = kArchiveHeader;
    uint32_t nameTable = 0;
    uint32_t records = 0;
};

// Fills layout from the header and accepts it only if the slot and name tables fit in the block.
// Later steps rely on that when they build readers and size their vectors.
HRESULT ReadLayout(const uint8_t* blob, uint32_t size, ArchiveLayout& layout)
{
    if (size < kArchiveHeader || std::memcmp(blob, "TLMA", 4) != 0)
        return E_FAIL;
    BlobReader r = ReaderAt(blob, size, 4);
    const uint32_t version = r.U32();
    if (version > kArchiveVersion)
        return E_FAIL;
    r.U32();
    layout.slots = r.U32();
    layout.materials = r.U32();
    layout.nameCount = r.U32();
    layout.nameBytes = r.U32();
    // Added in 64 bits because the counts come from the file: 0x40000000 slots take 0x100000000
    // bytes, which would wrap to 0 in 32 bits and pass the size test. Once checked, both positions
    // fit in 32 bits again.
    const uint64_t nameTable = uint64_t(kArchiveHeader) + uint64_t(layout.slots) * 4;
    const uint64_t records = nameTable + layout.nameBytes;
    // Every name takes at least its NUL. The records are not checked here: a cut archive, or one
    // that states more materials than it holds, keeps the records that are there.
    if (records > size || layout.nameCount > layout.nameBytes)
        return E_FAIL;
    layout.nameTable = static_cast<uint32_t>(nameTable);
    layout.records = static_cast<uint32_t>(records);
    return S_OK;
}

// Pointers to the archive's names, each terminated inside the name table.
HRESULT ReadNames(const uint8_t* blob, const ArchiveLayout& layout, std::vector<const char*>& names)
{
    // The reader's block ends where the name table ends, so a last name without its NUL fails
    // instead of running on into the records.
    BlobReader r = ReaderAt(blob, layout.nameTable + layout.nameBytes, layout.nameTable);
    names.reserve(layout.nameCount);
    for (uint32_t i = 0; i < layout.nameCount; ++i) {
        const char* name = r.CStringInPlace();
        if (!name)
            return E_FAIL;
        names.push_back(name);
    }
    return S_OK;
}

}  // namespace

// The caller receives an engine array of pointers, but the strings themselves stay inside blob.
// They must not be freed one by one, and they are valid only as long as blob is. An archive
// without names gives S_OK with a null list and a count of 0.
HRESULT MaterialArchiveGetNames(const void* blob, UINT size, char*** names, UINT* count)
{
    if (!blob || !names || !count)
        return E_INVALIDARG;
    *names = nullptr;
    *count = 0;
    ArchiveLayout layout;
    std::vector<const char*> found;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (FAILED(ReadLayout(bytes, size, layout)) || FAILED(ReadNames(bytes, layout, found)))
        return E_FAIL;
    if (found.empty())
        return S_OK;
    auto** list = AllocateEngineArrayOf<char*>(found.size());
    if (!list)
        return E_OUTOFMEMORY;
    // The cast only fits the output type; writing through these pointers would change the archive
    // block itself.
    for (size_t i = 0; i < found.size(); ++i)
        list[i] = const_cast<char*>(found[i]);
    *names = list;
    *count = static_cast<UINT>(found.size());
    return S_OK;
}

// The contents own their descriptors, so those read before a failure are freed along with the
// object.
MaterialArchiveContents::~MaterialArchiveContents()
{
    for (MaterialDescStruct_TYP*& desc : descs)
        FreeMaterialDesc(&desc);
}

// Reads the archive into descriptors without creating materials, so it needs no started engine.
// S_OK does not mean that all stated materials were found: compare the size of out.descs with the
// slot indices before using them.
HRESULT ReadMaterialArchive(const void* blob, UINT size, MaterialArchiveContents& out)
{
    if (!blob)
        return E_INVALIDARG;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    ArchiveLayout layout;
    std::vector<const char*> names;
    if (FAILED(ReadLayout(bytes, size, layout)) || FAILED(ReadNames(bytes, layout, names)))
        return E_FAIL;
    // Ends at the name table, so the slot entries fill this reader exactly. ReadLayout has already
    // bounded their number by the block size.
    BlobReader slots = ReaderAt(bytes, layout.nameTable, layout.slotTable);
    out.slots.resize(layout.slots);
    for (uint32_t& index : out.slots)
        index = slots.U32();
    // The list grows with the records read, never with the count the header states.
    uint32_t position = layout.records;
    // An accepted record is at least 38 bytes and at most what is left, so position moves forward
    // each time and stays within size. At the end of the block the remaining size is too small for
    // a header, and the loop stops through the failure path.
    for (uint32_t i = 0; i < layout.materials; ++i) {
        uint32_t length = 0;
        MaterialDescStruct_TYP* desc = nullptr;
        // A damaged record ends reading: where the next one starts is not to be trusted, so it and
        // every later record are left out, while the materials read before it are kept. Memory
        // that runs out fails the archive.
        const HRESULT record = ReadMaterialRecord(bytes + position, size - position, names.data(),
                                                  static_cast<uint32_t>(names.size()), &desc, &length);
        if (record == E_OUTOFMEMORY)
            return record;
        if (FAILED(record))
            break;
        // Until push_back succeeds the descriptor has no owner, so it is freed here if the vector
        // cannot grow.
        try {
            out.descs.push_back(desc);
        } catch (const std::bad_alloc&) {
            FreeMaterialDesc(&desc);
            return E_OUTOFMEMORY;
        }
        position += length;
    }
    // The offset just behind the last record that was read, which lets a caller continue with data
    // that follows the archive.
    out.consumed = position;
    return S_OK;
}

// Creates the materials and hands out one pointer per slot, null where the slot is empty or its
// material is not available. The caller gets the list, allocated with new[], and one reference for
// each non-null entry.
HRESULT CreateMaterialsFromArchive(const void* blob, UINT size, Material_*** materials, UINT* slotCount,
                                   UINT* consumed)
{
    if (!blob || !materials || !slotCount)
        return E_INVALIDARG;
    *materials = nullptr;
    *slotCount = 0;
    if (consumed)
        *consumed = 0;
    MaterialArchiveContents contents;
    const HRESULT read = ReadMaterialArchive(blob, size, contents);
    // Filled in before the checks below, so the caller learns where the archive ends even if the
    // engine is not started.
    if (consumed)
        *consumed = contents.consumed;
    if (read == E_OUTOFMEMORY)
        return read;
    if (FAILED(read) || !GetStartedEngine())
        return E_FAIL;

    // Sized up front and kept parallel to descs, with null for a material that could not be made,
    // so that slot indices still point at the right entry. Each pointer holds the reference from
    // creation until releaseAll.
    std::vector<Material_*> byIndex(contents.descs.size(), nullptr);
    const auto releaseAll = [&byIndex] {
        for (Material_* material : byIndex)
            if (material)
                material->Release();
    };
    for (size_t i = 0; i < contents.descs.size(); ++i) {
        // A material that cannot be made stays empty; one that memory did not suffice for fails
        // the archive.
        if (contents.descs[i] && CreateMaterialFromDesc(contents.descs[i], &byIndex[i]) == E_OUTOFMEMORY) {
            releaseAll();
            return E_OUTOFMEMORY;
        }
    }
    const size_t slots = contents.slots.size();
    Material_** list = slots ? new (std::nothrow) Material_*[slots] : nullptr;
    for (size_t s = 0; s < slots && list; ++s) {
        const uint32_t index = contents.slots[s];
        // The range test covers the empty mark 0xFFFFFFFF as well as records that were left out.
        // If reading stopped after two records, slots with index 2 or higher become null.
        list[s] = index < byIndex.size() ? byIndex[index] : nullptr;
        // Each slot takes a reference of its own, and releaseAll then drops the one from creation.
        // A material used in three slots goes from 1 to 4 and ends at 3.
        if (list[s])
            list[s]->AddRef();
    }
    // Materials no slot uses go here.
    releaseAll();
    if (slots && !list)
        return E_OUTOFMEMORY;
    *materials = list;
    *slotCount = static_cast<UINT>(slots);
    return S_OK;
}
