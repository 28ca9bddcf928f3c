// Gdiplus::Image: a decoded picture with its frames and properties, saved through the encoders.
// Images are decoded whole when they are made (the file or stream is not kept), and are drawn at
// their pixel size: every image reports 96 dots per inch.
#pragma once

#include "gdiplus/Enums.h"
#include "gdiplus/Imaging.h"

#include <memory>

struct IStream;

namespace Gdiplus {
class Image;
}

namespace korvelin::gdiplus {
struct ImageContent;
// The inside of an image, for the rest of the layer.
ImageContent* ContentOf(Gdiplus::Image* image);
}  // namespace korvelin::gdiplus

namespace Gdiplus {

class Image {
public:
    // The factory functions give Bitmap objects; the constructors give plain images.
    Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();

    // Null on failure (the reason is this image's last status).
    virtual Image* Clone();
    // Encodes the active frame. Into a stream from its current position, which ends up behind the
    // written bytes.
    Status Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams = nullptr);
    Status Save(IStream* stream, const CLSID* clsidEncoder, const EncoderParameters* encoderParams = nullptr);

    ImageType GetType() const;
    UINT GetWidth();
    UINT GetHeight();
    REAL GetHorizontalResolution();
    REAL GetVerticalResolution();
    Status GetPhysicalDimension(SizeF* size);
    Status GetBounds(RectF* srcRect, Unit* srcUnit);
    UINT GetFlags();
    Status GetRawFormat(GUID* format);
    PixelFormat GetPixelFormat();
    // A new 32bppARGB image scaled to the size (120 pixels on the longer side for 0 x 0).
    Image* GetThumbnailImage(UINT thumbWidth, UINT thumbHeight, GetThumbnailImageAbort callback = nullptr,
                             VOID* callbackData = nullptr);
    // Turns the active frame; a multi-frame image keeps only that frame.
    Status RotateFlip(RotateFlipType rotateFlipType);

    UINT GetFrameDimensionsCount();
    Status GetFrameDimensionsList(GUID* dimensionIDs, UINT count);
    UINT GetFrameCount(const GUID* dimensionID);
    Status SelectActiveFrame(const GUID* dimensionID, UINT frameIndex);

    UINT GetPropertyCount();
    Status GetPropertyIdList(UINT numOfProperty, PROPID* list);
    // sizeof(PropertyItem) plus the value's bytes; 0 (PropertyNotFound) when absent.
    UINT GetPropertyItemSize(PROPID propId);
    Status GetPropertyItem(PROPID propId, UINT propSize, PropertyItem* buffer);

    // The most recent failure of a call on this image, cleared by reading it.
    Status GetLastStatus() const;

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

protected:
    Image();
    Status SetStatus(Status status) const;
    // Ok when the image holds pixels and is not locked; else the status to report.
    Status usable() const;
    // Copies pixels, frames and properties into a new, empty image.
    bool copyContentTo(Image& target);
    void loadFile(const WCHAR* filename);
    void loadStream(IStream* stream);

    // Where memory ran short for an image's own content, it holds a shared, empty one that is never
    // changed: the image answers OutOfMemory and has no pixels (its constructors throw nothing).
    struct ContentDeleter {
        void operator()(korvelin::gdiplus::ImageContent* content) const noexcept;
    };
    bool hasContent() const;

    std::unique_ptr<korvelin::gdiplus::ImageContent, ContentDeleter> content_;
    mutable Status lastResult_ = Ok;

    friend korvelin::gdiplus::ImageContent* korvelin::gdiplus::ContentOf(Image* image);
};

}  // namespace Gdiplus
