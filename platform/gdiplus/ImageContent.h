// What an image holds: the pixels of its active frame, the frames it can step through, its
// properties and the format it was decoded from. Decoders fill it; Image and Bitmap own one.
#pragma once

#include "gdiplus/Imaging.h"
#include "gdiplus/PixelStore.h"

#include <memory>
#include <vector>

namespace korvelin::gdiplus {

// The frames of a multi-frame image. Rendering frame `index` writes it into `target`, which has
// the image's size and format.
class FrameSequence {
public:
    virtual ~FrameSequence() = default;
    virtual UINT count() const = 0;
    virtual Gdiplus::Status render(UINT index, PixelStore& target) = 0;
    // An independent sequence over the same frames (for Image::Clone).
    virtual std::unique_ptr<FrameSequence> clone() const = 0;
};

struct ImageProperty {
    Gdiplus::PROPID id = 0;
    WORD type = 0;
    std::vector<BYTE> value;
};

// An outstanding Bitmap::LockBits.
struct LockRecord {
    int x = 0, y = 0, width = 0, height = 0;
    UINT flags = 0;
    PixelFormat format = 0;
    BYTE* scan0 = nullptr;
    int stride = 0;
    bool direct = false;  // scan0 points into the bitmap itself
    std::unique_ptr<BYTE[]> temp;
};

struct ImageContent {
    std::shared_ptr<PixelStore> pixels;
    GUID rawFormat = Gdiplus::ImageFormatMemoryBMP;
    // Without a sequence the image has one frame in the page dimension.
    std::unique_ptr<FrameSequence> frames;
    GUID frameDimension = Gdiplus::FrameDimensionPage;
    UINT activeFrame = 0;
    std::vector<ImageProperty> properties;
    Gdiplus::REAL dpiX = 96;
    Gdiplus::REAL dpiY = 96;
    std::unique_ptr<LockRecord> lock;
};

}  // namespace korvelin::gdiplus
