// The codec list: the built-in decoders and encoders (BMP, JPEG, GIF, PNG) with their class ids,
// format ids, names, file extensions, MIME types and signatures, as GetImageDecoders and
// GetImageEncoders report them, and the choice of a decoder by the leading bytes.
#pragma once

#include "gdiplus/Imaging.h"

#include <vector>

namespace Gdiplus {

// {557CF400-1A04-11D3-9A73-0000F81EF32E} and the three that follow it.
inline constexpr CLSID CLSID_BmpCodec = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr CLSID CLSID_JpegCodec = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr CLSID CLSID_GifCodec = {0x557CF402, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr CLSID CLSID_PngCodec = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Sizes for a buffer that GetImageDecoders fills: the records followed by their texts.
Status GetImageDecodersSize(UINT* numDecoders, UINT* size);
// `numDecoders` and `size` must be those of GetImageDecodersSize.
Status GetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders);
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

}  // namespace Gdiplus

namespace korvelin::gdiplus {

struct ImageContent;
class PixelStore;

// Decodes `size` bytes into `out` (pixels of the first frame, frames, properties, format).
using DecodeFunction = Gdiplus::Status (*)(const BYTE* data, size_t size, ImageContent& out);
// Encodes the pixels (the active frame) into `out`.
using EncodeFunction = Gdiplus::Status (*)(PixelStore& pixels, const Gdiplus::EncoderParameters* params,
                                           std::vector<BYTE>& out);

struct Codec {
    CLSID clsid;
    GUID formatId;
    const WCHAR* codecName;
    const WCHAR* formatDescription;
    const WCHAR* filenameExtension;
    const WCHAR* mimeType;
    DWORD sigCount;
    DWORD sigSize;
    const BYTE* sigPattern;  // sigCount patterns of sigSize bytes
    const BYTE* sigMask;
    DecodeFunction decode;
    EncodeFunction encode;
};

// The codec whose signature the bytes start with, or null.
const Codec* FindDecoder(const BYTE* data, size_t size);
// The encoder with the class id, or null.
const Codec* FindEncoder(const CLSID& clsid);
// Decodes with the matching codec: UnknownImageFormat when none matches.
Gdiplus::Status DecodeImage(const BYTE* data, size_t size, ImageContent& out);

}  // namespace korvelin::gdiplus
