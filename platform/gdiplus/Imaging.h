// Imaging records and identifiers of GDI+: locked bitmap data, codec descriptions, encoder
// parameters, property items, and the documented format, frame-dimension and encoder GUIDs.
#pragma once

#include "gdiplus/PixelFormats.h"

namespace Gdiplus {

// The values are separate bits, so a lock for both reading and writing is 0x0001 | 0x0002 =
// 0x0003. That sum has no enumerator of its own; LockRecord can hold it because its flags are a
// plain UINT.
enum ImageLockMode { ImageLockModeRead = 0x0001, ImageLockModeWrite = 0x0002, ImageLockModeUserInputBuf = 0x0004 };

class BitmapData {
public:
    UINT Width;
    UINT Height;
    // Signed distance in bytes between rows: row y starts at Scan0 + y * Stride. It can exceed the
    // pixels' own bytes: 5 pixels of 24 bits need 15, but take 16 where rows are padded to 4
    // bytes. With a negative stride, later rows lie at lower addresses.
    INT Stride;
    Gdiplus::PixelFormat PixelFormat;
    VOID* Scan0;
    UINT_PTR Reserved;
};

enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };

enum ImageFlags {
    ImageFlagsNone = 0,
    ImageFlagsScalable = 0x0001,
    ImageFlagsHasAlpha = 0x0002,
    ImageFlagsHasTranslucent = 0x0004,
    ImageFlagsPartiallyScalable = 0x0008,
    ImageFlagsColorSpaceRGB = 0x0010,
    ImageFlagsColorSpaceCMYK = 0x0020,
    ImageFlagsColorSpaceGRAY = 0x0040,
    ImageFlagsColorSpaceYCBCR = 0x0080,
    ImageFlagsColorSpaceYCCK = 0x0100,
    ImageFlagsHasRealDPI = 0x1000,
    ImageFlagsHasRealPixelSize = 0x2000,
    ImageFlagsReadOnly = 0x00010000,
    ImageFlagsCaching = 0x00020000,
};

// Sixteen names for eight results. The lower two bits count clockwise quarter turns, and adding 4
// mirrors left to right after the turn: 5 is one quarter turn, then the mirror.
enum RotateFlipType {
    RotateNoneFlipNone = 0,
    Rotate90FlipNone = 1,
    Rotate180FlipNone = 2,
    Rotate270FlipNone = 3,
    RotateNoneFlipX = 4,
    Rotate90FlipX = 5,
    Rotate180FlipX = 6,
    Rotate270FlipX = 7,
    // From here on the names repeat earlier values, since a top-bottom mirror equals a half turn
    // plus a left-right mirror. Rotate90FlipY is thus 90 + 180 = 270 degrees with FlipX, value 7.
    // A switch cannot have case labels for both names of a pair.
    RotateNoneFlipY = Rotate180FlipX,
    Rotate90FlipY = Rotate270FlipX,
    Rotate180FlipY = RotateNoneFlipX,
    Rotate270FlipY = Rotate90FlipX,
    RotateNoneFlipXY = Rotate180FlipNone,
    Rotate90FlipXY = Rotate270FlipNone,
    Rotate180FlipXY = RotateNoneFlipNone,
    Rotate270FlipXY = Rotate90FlipNone,
};

enum ImageCodecFlags {
    ImageCodecFlagsEncoder = 0x00000001,
    ImageCodecFlagsDecoder = 0x00000002,
    ImageCodecFlagsSupportBitmap = 0x00000004,
    ImageCodecFlagsSupportVector = 0x00000008,
    ImageCodecFlagsSeekableEncode = 0x00000010,
    ImageCodecFlagsBlockingDecode = 0x00000020,
    ImageCodecFlagsBuiltin = 0x00010000,
    ImageCodecFlagsSystem = 0x00020000,
    ImageCodecFlagsUser = 0x00040000,
};

// One codec as GetImageEncoders and GetImageDecoders list it. The texts and signature bytes lie
// in the caller's buffer behind the records.
class ImageCodecInfo {
public:
    CLSID Clsid;
    GUID FormatID;
    // The pointers in this record own nothing: copying the record copies the addresses, and they
    // dangle once the caller's buffer is freed.
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    // SigPattern and SigMask each hold SigCount runs of SigSize bytes: 2 signatures of 6 bytes
    // make 12 bytes in each.
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

// Not interchangeable with the PropertyTagType numbers: 1 to 5 and 7 agree, but 9 is a pointer
// here and a signed long there.
enum EncoderParameterValueType {
    EncoderParameterValueTypeByte = 1,
    EncoderParameterValueTypeASCII = 2,
    EncoderParameterValueTypeShort = 3,
    EncoderParameterValueTypeLong = 4,
    EncoderParameterValueTypeRational = 5,
    EncoderParameterValueTypeLongRange = 6,
    EncoderParameterValueTypeUndefined = 7,
    EncoderParameterValueTypeRationalRange = 8,
    EncoderParameterValueTypePointer = 9,
};

class EncoderParameter {
public:
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    VOID* Value;
};

// A record of variable length: further parameters follow the one declared element in memory. For a
// Count of 3 the caller allocates sizeof(EncoderParameters) + 2 * sizeof(EncoderParameter).
// qualityFrom trusts Count as its loop limit, so it must not exceed the entries really present.
class EncoderParameters {
public:
    UINT Count;
    EncoderParameter Parameter[1];
};

typedef ULONG PROPID;

// A property item; GetPropertyItem places the value right behind the record in the caller's
// buffer.
class PropertyItem {
public:
    PROPID id;
    // Bytes, not elements: the delays of 3 frames as 4-byte longs give a length of 12.
    ULONG length;
    WORD type;
    // Points into the same buffer as the record, so after a bytewise copy of that buffer it still
    // refers to the old one and must be set anew.
    VOID* value;
};

constexpr WORD PropertyTagTypeByte = 1;
constexpr WORD PropertyTagTypeASCII = 2;
constexpr WORD PropertyTagTypeShort = 3;
constexpr WORD PropertyTagTypeLong = 4;
constexpr WORD PropertyTagTypeRational = 5;
constexpr WORD PropertyTagTypeUndefined = 7;
constexpr WORD PropertyTagTypeSLONG = 9;
constexpr WORD PropertyTagTypeSRational = 10;

// Delay of each frame in hundredths of a second (LONG array) and the loop count (SHORT).
constexpr PROPID PropertyTagFrameDelay = 0x5100;
constexpr PROPID PropertyTagLoopCount = 0x5101;

typedef BOOL (*GetThumbnailImageAbort)(VOID* callbackData);

// The format GUIDs differ from one another in their first field alone.
inline constexpr GUID ImageFormatUndefined = {0xB96B3CA9, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// ImageContent::rawFormat starts with this value and keeps it until something sets another;
// DecodeJpeg does not touch it.
inline constexpr GUID ImageFormatMemoryBMP = {0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatBMP = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatEMF = {0xB96B3CAC, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatWMF = {0xB96B3CAD, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatJPEG = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatPNG = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatGIF = {0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatTIFF = {0xB96B3CB1, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatEXIF = {0xB96B3CB2, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatIcon = {0xB96B3CB5, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

inline constexpr GUID FrameDimensionTime = {0x6AEDBD6D, 0x3FB5, 0x418A, {0x83, 0xA6, 0x7F, 0x45, 0x22, 0x9D, 0xC8, 0x72}};
inline constexpr GUID FrameDimensionResolution = {0x84236F7B, 0x3BD3, 0x428F, {0x8D, 0xAB, 0x4E, 0xA1, 0x43, 0x9C, 0xA3, 0x15}};
inline constexpr GUID FrameDimensionPage = {0x7462DC86, 0x6180, 0x4C7E, {0x8E, 0x3F, 0xEE, 0x73, 0x33, 0xA7, 0xA4, 0x83}};

// JPEG quality, 0 to 100 (one LONG).
inline constexpr GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};

}  // namespace Gdiplus

// Declared at file scope on the original platform.
using Gdiplus::EncoderQuality;
using Gdiplus::PropertyTagFrameDelay;
using Gdiplus::PropertyTagLoopCount;
using Gdiplus::PropertyTagTypeASCII;
using Gdiplus::PropertyTagTypeByte;
using Gdiplus::PropertyTagTypeLong;
using Gdiplus::PropertyTagTypeRational;
using Gdiplus::PropertyTagTypeShort;
using Gdiplus::PropertyTagTypeSLONG;
using Gdiplus::PropertyTagTypeSRational;
using Gdiplus::PropertyTagTypeUndefined;
using Gdiplus::FrameDimensionPage;
using Gdiplus::FrameDimensionResolution;
using Gdiplus::FrameDimensionTime;
using Gdiplus::ImageFormatBMP;
using Gdiplus::ImageFormatEMF;
using Gdiplus::ImageFormatEXIF;
using Gdiplus::ImageFormatGIF;
using Gdiplus::ImageFormatIcon;
using Gdiplus::ImageFormatJPEG;
using Gdiplus::ImageFormatMemoryBMP;
using Gdiplus::ImageFormatPNG;
using Gdiplus::ImageFormatTIFF;
using Gdiplus::ImageFormatUndefined;
using Gdiplus::ImageFormatWMF;
