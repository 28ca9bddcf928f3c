// Image records: the pictures of the textures a project uses, stored under the names by which its
// materials, background and stage wings refer to them.
#pragma once

#include "engine/render/Texture_.h"
#include "projectfile/CP3DCodec.h"

#include <cstdint>
#include <vector>

class CTempBlobLoader;
namespace Gdiplus {
class Bitmap;
}
class Texture_;
struct R3EImageEntry;
struct t3dR3EParams;

// Bit 0 of an image record's flags: the texture's persistent flag.
constexpr uint32_t R3E_IMAGE_PERSISTENT = 0x1;

// The decoding of an image record's picture, made ahead on any thread from the record (read from
// its position on; its bytes must outlive the decoding): the bytes as the engine decodes them and,
// where it cannot, the JPEG-2000 picture as the engine decodes it.
struct R3EImageDecoding {
    PreparedTexture picture;
    bool jpeg2000Tried = false;        // the engine could not decode the bytes: JPEG 2000 was tried
    std::vector<uint8_t> jpeg2000Bmp;  // its picture as a BMP file (empty when it failed too)
    PreparedTexture fromJpeg2000;
};
void PrepareImageRecord(bool oldForm, CP3DCodec::BlobStorageData& payload, R3EImageDecoding& decoding);

// Reads an image record (the old form has no flags) into a texture registered under the record's
// name: one already known by that name, else one decoded from the record's bytes by the engine or,
// for a JPEG-2000 code stream, by the codec. False when none results; std::bad_alloc where memory
// runs short for the picture. A decoding prepared from the same record gives the same result
// without decoding here.
bool ReadImageRecord(bool oldForm, CP3DCodec::BlobStorageData& payload, CTempBlobLoader** holder,
                     Texture_** texture, R3EImageDecoding* prepared = nullptr);

// Appends an image record of the entry's picture in the smallest of its PNG encoding, its JPEG-2000
// code stream and the bytes the texture was loaded from. False when the parameters' size-limit
// callback refuses the picture (which stops the whole file).
bool WriteImageRecord(CP3DCodec::BlobStorageData& records, const R3EImageEntry& entry, const t3dR3EParams* params);

// The encodings of an entry's picture that its image record chooses from: the costly part of
// writing one, which the writer does for all pictures on its threads (each picture on one).
struct R3EImageEncodings {
    std::vector<uint8_t> png;
    std::vector<uint8_t> jpeg2000;  // empty where the picture is not offered in JPEG 2000
};
R3EImageEncodings EncodeImage(const R3EImageEntry& entry, const t3dR3EParams* params);
// Its two parts: the PNG file, which depends on the picture alone (empty for a picture of no
// pixels or one that cannot be encoded), and the JPEG-2000 code stream, which the entry's flags
// and the parameters' rate decide on (empty when the encoder fails).
std::vector<uint8_t> EncodeImagePng(Gdiplus::Bitmap* bitmap);
bool OffersJpeg2000(const R3EImageEntry& entry, const t3dR3EParams* params);
std::vector<uint8_t> EncodeImageJpeg2000(Gdiplus::Bitmap* bitmap, const t3dR3EParams* params);
// WriteImageRecord with the picture's encodings made before.
bool WriteImageRecord(CP3DCodec::BlobStorageData& records, const R3EImageEntry& entry, const t3dR3EParams* params,
                      const R3EImageEncodings& encodings);

enum class R3EImageForm { None, Png, Jpeg2000, Source };
// Which bytes an image record stores, by their sizes (0 = not available): PNG unless JPEG-2000 is
// smaller (lossless) or smaller by more than an eighth (lossy); the source bytes when they are at
// most an eighth larger than that.
R3EImageForm ChooseImageForm(size_t png, size_t jpeg2000, bool lossless, size_t source);
