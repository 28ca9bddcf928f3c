// Recognition of model files by their leading bytes. The formats are tested in a fixed order and
// the first match decides; each test also asks for the minimum size its reader needs.
#pragma once

#include <cstdint>
#include <optional>

enum class ModelFileFormat {
    None,
    TL3D,           // object container: animation, material archive, model blob
    T3DD,           // container of a model blob, material files and an animation ("T3DD"/"T3dD")
    DO3D,           // compressed coloured parts with embedded textures
    DirectX,        // "xof " files
    Studio3DS,      // 3D Studio chunk files
    VRML,           // "#VRML"
    ExtraFormat,    // a further format slot; nothing is assigned to it
    O2C,            // "o2c!" files
    ACO,            // ACO and LMO files
    ChunkedObject,  // the chunked object container (magic 0xA7B6C5D4)
};

// The format of the data, testing in recognition order; None when nothing matches.
ModelFileFormat DetectModelFileFormat(const void* data, uint32_t size);

// The single tests, each with its minimum size.
bool IsTL3DData(const void* data, uint32_t size);
bool IsT3DDData(const void* data, uint32_t size);
bool IsDo3dData(const void* data, uint32_t size);
bool IsDirectXData(const void* data, uint32_t size);
bool Is3DSData(const void* data, uint32_t size);
// "o2c!", a zero second word and, at the payload offset, the first 40 bytes of the payload (stored,
// or inflated from a zlib stream) beginning with "O2C1" and format word 1.
bool IsO2cData(const void* data, uint32_t size);
bool IsAcoData(const void* data, uint32_t size);
bool IsChunkedObjectData(const void* data, uint32_t size);
// Data compressed with gzip (its two magic bytes), which no reader takes.
bool IsGzipData(const void* data, uint32_t size);
// What gzip data holds, read to the end of its stream: whether the stream inflates whole (its
// checksum agreeing), and how what it gives begins.
struct GzipContent {
    bool whole = false;
    bool vrml = false;    // begins as a VRML file of any version does ("#VRML")
    bool vrml97 = false;  // begins with the VRML 97 header
};
// Null for data that is not gzip. Memory that runs short throws std::bad_alloc.
std::optional<GzipContent> ReadGzipContent(const void* data, uint32_t size);
