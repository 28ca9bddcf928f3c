/*
 * Keeps one table of codecs and answers from it in two ways. Callers listing codecs first ask for
 * the count and byte size, then pass a buffer that fillList packs with records followed by their
 * texts and signatures. Decoding picks a codec by the leading bytes and runs its decode function,
 * while encoders are looked up by class id.
 */
#include "gdiplus/Codecs.h"

#include "gdiplus/BmpCodec.h"
#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/GifCodec.h"
#include "gdiplus/ImageContent.h"
#include "gdiplus/JpegCodec.h"
#include "gdiplus/PngCodec.h"

#include <cwchar>
#include <new>

namespace korvelin::gdiplus {

using namespace Gdiplus;

namespace {

const BYTE kBmpSig[] = {'B', 'M'};
const BYTE kBmpMask[] = {0xFF, 0xFF};
const BYTE kJpegSig[] = {0xFF, 0xD8};
const BYTE kJpegMask[] = {0xFF, 0xFF};
// Two six-byte patterns end to end, matching the sigCount of 2 and sigSize of 6 in the table.
const BYTE kGifSig[] = {'G', 'I', 'F', '8', '9', 'a', 'G', 'I', 'F', '8', '7', 'a'};
const BYTE kGifMask[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const BYTE kPngSig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const BYTE kPngMask[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The order here is the order of the reported lists and of the signature search, where the first
// match wins.
const Codec kCodecs[] = {
    {CLSID_BmpCodec, ImageFormatBMP, L"Built-in BMP Codec", L"BMP", L"*.BMP;*.DIB;*.RLE", L"image/bmp", 1, 2,
     kBmpSig, kBmpMask, DecodeBmp, EncodeBmp},
    {CLSID_JpegCodec, ImageFormatJPEG, L"Built-in JPEG Codec", L"JPEG", L"*.JPG;*.JPEG;*.JPE;*.JFIF", L"image/jpeg",
     1, 2, kJpegSig, kJpegMask, DecodeJpeg, EncodeJpeg},
    {CLSID_GifCodec, ImageFormatGIF, L"Built-in GIF Codec", L"GIF", L"*.GIF", L"image/gif", 2, 6, kGifSig, kGifMask,
     DecodeGif, EncodeGif},
    {CLSID_PngCodec, ImageFormatPNG, L"Built-in PNG Codec", L"PNG", L"*.PNG", L"image/png", 1, 8, kPngSig, kPngMask,
     DecodePng, EncodePng},
};

// Counts the terminating null, so L"BMP" takes four characters.
size_t textBytes(const WCHAR* s) { return (std::wcslen(s) + 1) * sizeof(WCHAR); }

size_t entryExtraBytes(const Codec& c, bool decoder)
{
    size_t n = textBytes(c.codecName) + textBytes(c.formatDescription) + textBytes(c.filenameExtension) +
               textBytes(c.mimeType);
    // Once for the patterns and once for the masks: GIF needs 2 * 2 * 6 = 24 bytes.
    if (decoder)
        n += 2 * static_cast<size_t>(c.sigCount) * c.sigSize;
    return n;
}

Status listSize(bool decoders, UINT* num, UINT* size)
{
    if (!num || !size)
        return InvalidParameter;
    if (!IsStarted())
        return GdiplusNotInitialized;
    size_t total = 0;
    for (const Codec& c : kCodecs)
        total += sizeof(ImageCodecInfo) + entryExtraBytes(c, decoders);
    *num = static_cast<UINT>(std::size(kCodecs));
    *size = static_cast<UINT>(total);
    return Ok;
}

Status fillList(bool decoders, UINT num, UINT size, ImageCodecInfo* out)
{
    UINT wantNum = 0, wantSize = 0;
    Status s = listSize(decoders, &wantNum, &wantSize);
    if (s != Ok)
        return s;
    // The count must match exactly, because the texts start right behind that many records; a
    // larger buffer is accepted.
    if (!out || num != wantNum || size < wantSize)
        return InvalidParameter;
    // Texts and signatures go behind the records, in the caller's buffer.
    BYTE* cursor = reinterpret_cast<BYTE*>(out + num);
    // Copies to the cursor and returns the copy's address, so the records point into the caller's
    // buffer and are valid only while it stays in place. Whatever is placed must also be counted
    // in entryExtraBytes, or the buffer overruns.
    auto place = [&cursor](const void* data, size_t bytes) {
        std::memcpy(cursor, data, bytes);
        const BYTE* at = cursor;
        cursor += bytes;
        return at;
    };
    for (UINT i = 0; i < num; ++i) {
        const Codec& c = kCodecs[i];
        ImageCodecInfo& info = out[i];
        // Leaves the signature fields zero and null for encoders, which skip the block below.
        std::memset(&info, 0, sizeof info);
        info.Clsid = c.clsid;
        info.FormatID = c.formatId;
        info.CodecName = reinterpret_cast<const WCHAR*>(place(c.codecName, textBytes(c.codecName)));
        info.DllName = nullptr;
        info.FormatDescription = reinterpret_cast<const WCHAR*>(place(c.formatDescription, textBytes(c.formatDescription)));
        info.FilenameExtension = reinterpret_cast<const WCHAR*>(place(c.filenameExtension, textBytes(c.filenameExtension)));
        info.MimeType = reinterpret_cast<const WCHAR*>(place(c.mimeType, textBytes(c.mimeType)));
        info.Flags = (decoders ? ImageCodecFlagsDecoder : ImageCodecFlagsEncoder) | ImageCodecFlagsSupportBitmap |
                     ImageCodecFlagsBuiltin;
        info.Version = 1;
        if (decoders) {
            info.SigCount = c.sigCount;
            info.SigSize = c.sigSize;
            // Each codec's patterns and masks together take a multiple of four bytes (4, 4, 24 and
            // 16), which keeps the next record's texts aligned for WCHAR.
            info.SigPattern = place(c.sigPattern, static_cast<size_t>(c.sigCount) * c.sigSize);
            info.SigMask = place(c.sigMask, static_cast<size_t>(c.sigCount) * c.sigSize);
        }
    }
    return Ok;
}

}  // namespace

const Codec* FindDecoder(const BYTE* data, size_t size)
{
    for (const Codec& c : kCodecs)
        for (DWORD s = 0; s < c.sigCount; ++s) {
            // Keeps the comparison inside the data: six bytes can still match GIF but not PNG's
            // eight.
            if (size < c.sigSize)
                continue;
            const BYTE* pattern = c.sigPattern + static_cast<size_t>(s) * c.sigSize;
            const BYTE* mask = c.sigMask + static_cast<size_t>(s) * c.sigSize;
            bool match = true;
            // Only the data is masked, so a pattern must have zero bits wherever its mask does.
            for (DWORD i = 0; i < c.sigSize && match; ++i)
                match = (data[i] & mask[i]) == pattern[i];
            if (match)
                return &c;
        }
    return nullptr;
}

const Codec* FindEncoder(const CLSID& clsid)
{
    for (const Codec& c : kCodecs)
        if (c.clsid == clsid)
            return &c;
    return nullptr;
}

Status DecodeImage(const BYTE* data, size_t size, ImageContent& out)
{
    // Null data ends as UnknownImageFormat, the same as an unmatched signature.
    const Codec* codec = data ? FindDecoder(data, size) : nullptr;
    if (!codec)
        return UnknownImageFormat;
    // Decodes into a local, so that out keeps its old content when decoding fails.
    ImageContent decoded;
    decoded.rawFormat = codec->formatId;
    Status s;
    try {
        s = codec->decode(data, size, decoded);
    } catch (const std::bad_alloc&) {
        s = OutOfMemory;  // a status interface: nothing is thrown out of it
    }
    if (s != Ok)
        return s;
    out = std::move(decoded);
    return Ok;
}

}  // namespace korvelin::gdiplus

namespace Gdiplus {

Status GetImageDecodersSize(UINT* numDecoders, UINT* size) { return korvelin::gdiplus::listSize(true, numDecoders, size); }
Status GetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders)
{
    return korvelin::gdiplus::fillList(true, numDecoders, size, decoders);
}
Status GetImageEncodersSize(UINT* numEncoders, UINT* size) { return korvelin::gdiplus::listSize(false, numEncoders, size); }
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders)
{
    return korvelin::gdiplus::fillList(false, numEncoders, size, encoders);
}

}  // namespace Gdiplus
