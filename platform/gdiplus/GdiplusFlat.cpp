/*
 * Offers the GDI+ classes as plain functions that forward to a codec function or an object's
 * method and report a status. A bitmap made here belongs to the caller, who ends its life with
 * GdipDisposeImage.
 */
#include "gdiplus/GdiplusFlat.h"

#include "gdiplus/Codecs.h"

namespace Gdiplus::DllExports {

GpStatus GdipGetImageDecodersSize(UINT* numDecoders, UINT* size) { return GetImageDecodersSize(numDecoders, size); }

GpStatus GdipGetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders)
{
    return GetImageDecoders(numDecoders, size, decoders);
}

GpStatus GdipGetImageEncodersSize(UINT* numEncoders, UINT* size) { return GetImageEncodersSize(numEncoders, size); }

GpStatus GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders)
{
    return GetImageEncoders(numEncoders, size, encoders);
}

GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap)
{
    if (!filename || !bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    // The constructor cannot return an error, so the new object is asked for its status and
    // deleted on failure; *bitmap then stays null.
    auto* b = new Bitmap(filename);
    Status s = b->GetLastStatus();
    if (s != Ok) {
        delete b;
        return s;
    }
    *bitmap = b;
    return Ok;
}

GpStatus GdipDisposeImage(GpImage* image)
{
    if (!image)
        return InvalidParameter;
    delete image;
    return Ok;
}

GpStatus GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count)
{
    if (!image || !count)
        return InvalidParameter;
    *count = image->GetFrameDimensionsCount();
    // A count of zero is reported as a failure, with the zero still stored in *count.
    return *count ? Ok : InvalidParameter;
}

GpStatus GdipImageGetFrameDimensionsList(GpImage* image, GUID* dimensionIDs, UINT count)
{
    // Only the image is checked here; the array and its count go on to the method as they came.
    return image ? image->GetFrameDimensionsList(dimensionIDs, count) : InvalidParameter;
}

GpStatus GdipImageGetFrameCount(GpImage* image, const GUID* dimensionID, UINT* count)
{
    if (!image || !count)
        return InvalidParameter;
    // Drops a status left by an earlier call, so that the one returned below belongs to
    // GetFrameCount, whose own result is a number.
    image->GetLastStatus();
    *count = image->GetFrameCount(dimensionID);
    return image->GetLastStatus();
}

GpStatus GdipImageSelectActiveFrame(GpImage* image, const GUID* dimensionID, UINT frameIndex)
{
    return image ? image->SelectActiveFrame(dimensionID, frameIndex) : InvalidParameter;
}

GpStatus GdipGetPropertyItemSize(GpImage* image, PROPID propId, UINT* size)
{
    if (!image || !size)
        return InvalidParameter;
    // The same order as in GdipImageGetFrameCount: clear the old status, ask for the value, then
    // read the new status.
    image->GetLastStatus();
    *size = image->GetPropertyItemSize(propId);
    return image->GetLastStatus();
}

GpStatus GdipGetPropertyItem(GpImage* image, PROPID propId, UINT propSize, PropertyItem* buffer)
{
    return image ? image->GetPropertyItem(propId, propSize, buffer) : InvalidParameter;
}

GpStatus GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, GpMatrixOrder order)
{
    return graphics ? graphics->TranslateTransform(dx, dy, order) : InvalidParameter;
}

}  // namespace Gdiplus::DllExports
