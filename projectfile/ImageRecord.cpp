// Image records: reading them into textures and writing textures into them.
#include "projectfile/ImageRecord.h"

#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/CTempBlobLoader.h"
#include "projectfile/Jpeg2000.h"
#include "projectfile/OutOfMemory.h"

#include "engine/core/LoadedPart_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"
#include "gdiplus/SaveToMemory.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using BlobStorageData = CP3DCodec::BlobStorageData;

namespace {

void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// A top-down 32-bit BMP file of the bitmap's pixels; empty when they cannot be read.
std::vector<uint8_t> BmpFileOf(Gdiplus::Bitmap& bitmap)
{
    const UINT width = bitmap.GetWidth(), height = bitmap.GetHeight();
    Gdiplus::Rect rect(0, 0, INT(width), INT(height));
    Gdiplus::BitmapData data = {};
    if (bitmap.LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return {};
    const uint32_t pixelBytes = width * height * 4;
    std::vector<uint8_t> file(54 + size_t(pixelBytes));
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutU32(h + 2, pixelBytes + 54);
    PutU32(h + 10, 54);
    PutU32(h + 14, 40);
    PutU32(h + 18, width);
    PutU32(h + 22, uint32_t(-int32_t(height)));  // rows top-down
    h[26] = 1;                                   // planes
    h[28] = 32;                                  // bits per pixel, BI_RGB
    PutU32(h + 34, pixelBytes);
    for (UINT y = 0; y < height; ++y)
        std::memcpy(h + 54 + size_t(y) * width * 4, static_cast<const uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride,
                    size_t(width) * 4);
    bitmap.UnlockBits(&data);
    return file;
}

// The BMP file of a JPEG-2000 code stream's picture; empty when it does not decode.
std::vector<uint8_t> Jpeg2000Bmp(const uint8_t* bytes, uint32_t size)
{
    Gdiplus::Bitmap* decoded = nullptr;
    if (!DecodeJpeg2000(bytes, size, &decoded))
        return {};
    std::unique_ptr<Gdiplus::Bitmap> bitmap(decoded);
    return BmpFileOf(*bitmap);
}

// A texture of a JPEG-2000 picture's BMP file, handed to the engine through the armed loader,
// taking a prepared decoding of that file when given.
Texture_* TextureFromJpeg2000(const std::string& name, const std::vector<uint8_t>& bmp, CTempBlobLoader& loader,
                              PreparedTexture* prepared)
{
    if (bmp.empty())
        return nullptr;
    Texture_* texture = nullptr;
    loader.Arm(name.c_str(), bmp.data(), uint32_t(bmp.size()));
    HRESULT hr = LoadTextureEx(name.c_str(), nullptr, &texture, false, prepared);
    // Memory ran short for the picture where it was decoded ahead: it is decoded here.
    if (hr == E_OUTOFMEMORY && prepared)
        hr = LoadTextureEx(name.c_str(), nullptr, &texture, false, nullptr);
    if (hr < 0)
        texture = nullptr;
    loader.Disarm();
    ThrowIfOutOfMemory(hr);
    return texture;
}

// An image record's head: its flags and name; the payload is left at the picture's bytes.
bool ReadImageHead(bool oldForm, BlobStorageData& payload, uint32_t& flags, std::string& name)
{
    flags = oldForm ? 0 : payload.ReadU32(0);
    const uint32_t nameLength = payload.ReadU32(0);
    const uint32_t nameStart = payload.Position();
    return payload.ReadString(name) && payload.Seek(nameStart) && payload.Skip(nameLength);
}

// The picture as a PNG file; empty when it cannot be encoded.
std::vector<uint8_t> PngFileOf(Gdiplus::Bitmap& bitmap)
{
    std::vector<uint8_t> bytes;
    const Gdiplus::Status status = korvelin::gdiplus::SaveToMemory(bitmap, Gdiplus::CLSID_PngCodec, nullptr, bytes);
    if (status == Gdiplus::OutOfMemory)
        throw std::bad_alloc();  // not a picture that cannot be encoded
    if (status != Gdiplus::Ok)
        bytes.clear();
    return bytes;
}

}  // namespace

void PrepareImageRecord(bool oldForm, BlobStorageData& payload, R3EImageDecoding& decoding)
{
    uint32_t flags = 0;
    std::string name;
    if (!ReadImageHead(oldForm, payload, flags, name) || payload.Remaining() == 0)
        return;
    const uint8_t* bytes = payload.Data() + payload.Position();
    const uint32_t size = payload.Remaining();
    decoding.picture.Prepare(bytes, size, false);
    if (SUCCEEDED(decoding.picture.Result()) || name.empty())
        return;
    decoding.jpeg2000Tried = true;
    decoding.jpeg2000Bmp = Jpeg2000Bmp(bytes, size);
    if (!decoding.jpeg2000Bmp.empty())
        decoding.fromJpeg2000.Prepare(decoding.jpeg2000Bmp.data(), uint32_t(decoding.jpeg2000Bmp.size()), true);
}

bool ReadImageRecord(bool oldForm, BlobStorageData& payload, CTempBlobLoader** holder, Texture_** texture,
                     R3EImageDecoding* prepared)
{
    *texture = nullptr;
    uint32_t flags = 0;
    std::string name;
    if (!ReadImageHead(oldForm, payload, flags, name))
        return false;
    const uint8_t* bytes = payload.Data() + payload.Position();
    const uint32_t size = payload.Remaining();

    // Memory that runs out on the way fails the read (std::bad_alloc): a picture left out for
    // that would be taken for one that does not decode.
    const std::unique_ptr<CTempBlobLoader, void (*)(CTempBlobLoader*)> loader(
        CTempBlobLoader::GetOrCreate(holder), [](CTempBlobLoader* held) {
            held->Disarm();
            held->Release();
        });
    loader->Disarm();
    Texture_* result = nullptr;
    // The name first: a texture this read already has under it (so that two records of one name
    // give the first one's texture) or one a texture loader finds by it. Textures that another
    // file's read brought are not found here (the read is a load source of its own).
    HRESULT hr = LoadTexture(name.c_str(), nullptr, &result);
    if (hr < 0)
        result = nullptr;
    ThrowIfOutOfMemory(hr);
    if (!result && size) {
        const char* textureName = name.empty() ? nullptr : name.c_str();
        hr = CreateTextureFromMemoryPrepared(bytes, size, nullptr, &result, textureName,
                                             prepared ? &prepared->picture : nullptr);
        // Memory ran short for the picture where it was decoded ahead: it is decoded here.
        if (hr == E_OUTOFMEMORY && prepared)
            hr = CreateTextureFromMemoryPrepared(bytes, size, nullptr, &result, textureName, nullptr);
        if (hr < 0)
            result = nullptr;
        // Memory ran short for it here too: not bytes that make no picture, so the read does not
        // go on without it.
        ThrowIfOutOfMemory(hr);
    }
    if (!result && size && !name.empty()) {
        if (prepared && prepared->jpeg2000Tried)
            result = TextureFromJpeg2000(name, prepared->jpeg2000Bmp, *loader, &prepared->fromJpeg2000);
        else
            result = TextureFromJpeg2000(name, Jpeg2000Bmp(bytes, size), *loader, nullptr);
    }
    payload.Skip(size);

    if (!result)
        return false;
    if (flags & R3E_IMAGE_PERSISTENT)
        TextureSetFlag(result, 1);
    *texture = result;
    return true;
}

R3EImageForm ChooseImageForm(size_t png, size_t jpeg2000, bool lossless, size_t source)
{
    // A PNG that could not be made loses against anything.
    R3EImageForm form = png ? R3EImageForm::Png : R3EImageForm::None;
    double size = png ? double(png) : HUGE_VAL;
    if (jpeg2000) {
        const double j = double(jpeg2000);
        if (lossless ? j < size : size > j * 1.125) {
            form = R3EImageForm::Jpeg2000;
            size = j;
        }
    }
    if (source && double(source) <= 1.125 * size)
        form = R3EImageForm::Source;
    return form;
}

namespace {

float Jpeg2000Rate(const t3dR3EParams* params)
{
    return params && (params->flags & R3E_PARAMS_JPEG2000_RATE) ? params->jpeg2000Rate : 0.1f;
}

}  // namespace

std::vector<uint8_t> EncodeImagePng(Gdiplus::Bitmap* bitmap)
{
    if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return {};
    return PngFileOf(*bitmap);
}

bool OffersJpeg2000(const R3EImageEntry& entry, const t3dR3EParams* params)
{
    const uint32_t width = entry.bitmap ? entry.bitmap->GetWidth() : entry.width;
    const uint32_t height = entry.bitmap ? entry.bitmap->GetHeight() : entry.height;
    const bool lossless = Jpeg2000Rate(params) >= 1.0f;
    return width >= 24 && height >= 24 && (lossless || (!entry.keepFromLossyA && !entry.keepFromLossyB));
}

std::vector<uint8_t> EncodeImageJpeg2000(Gdiplus::Bitmap* bitmap, const t3dR3EParams* params)
{
    std::vector<uint8_t> bytes;
    EncodeJpeg2000(bitmap, Jpeg2000Rate(params), bytes);
    return bytes;
}

R3EImageEncodings EncodeImage(const R3EImageEntry& entry, const t3dR3EParams* params)
{
    R3EImageEncodings encodings;
    encodings.png = EncodeImagePng(entry.bitmap);
    if (OffersJpeg2000(entry, params))
        encodings.jpeg2000 = EncodeImageJpeg2000(entry.bitmap, params);
    return encodings;
}

bool WriteImageRecord(BlobStorageData& records, const R3EImageEntry& entry, const t3dR3EParams* params)
{
    return WriteImageRecord(records, entry, params, EncodeImage(entry, params));
}

bool WriteImageRecord(BlobStorageData& records, const R3EImageEntry& entry, const t3dR3EParams* params,
                      const R3EImageEncodings& encodings)
{
    BlobStorageData payload;
    payload.AppendU32(entry.persistentFlag);
    payload.AppendU32(uint32_t(entry.storedName.size()) + 1);
    payload.AppendString(entry.storedName);

    const void* picture = nullptr;
    uint32_t pictureSize = 0;
    const uint32_t width = entry.bitmap ? entry.bitmap->GetWidth() : entry.width;
    const uint32_t height = entry.bitmap ? entry.bitmap->GetHeight() : entry.height;
    if (width > 0 && height > 0) {
        const std::vector<uint8_t>& png = encodings.png;
        const std::vector<uint8_t>& jpeg2000 = encodings.jpeg2000;
        const bool lossless = Jpeg2000Rate(params) >= 1.0f;
        uint32_t sourceSize = 0;
        void* source = nullptr;
        const HRESULT got = entry.texture ? LoadedPartGetData(entry.texture, &sourceSize, &source, nullptr) : E_FAIL;
        ThrowIfOutOfMemory(got);
        if (FAILED(got) || !source)
            sourceSize = 0;
        switch (ChooseImageForm(png.size(), jpeg2000.size(), lossless, sourceSize)) {
        case R3EImageForm::Png:
            picture = png.data();
            pictureSize = uint32_t(png.size());
            break;
        case R3EImageForm::Jpeg2000:
            picture = jpeg2000.data();
            pictureSize = uint32_t(jpeg2000.size());
            break;
        case R3EImageForm::Source:
            picture = source;
            pictureSize = sourceSize;
            break;
        case R3EImageForm::None:
            break;
        }
    }
    const uint32_t size = payload.Size() + pictureSize;
    if (params && params->sizeLimit &&
        (width > params->maxWidth || height > params->maxHeight || size > params->maxBytes) &&
        !params->sizeLimit->AcceptImage(entry.sourceName.c_str(), width, height, size))
        return false;
    // The picture, the bulk of the record, is copied once, straight into the records.
    records.AppendU32(6);
    records.AppendU32(size);
    records.AppendStream(payload);
    records.Append(picture, pictureSize);
    return true;
}
