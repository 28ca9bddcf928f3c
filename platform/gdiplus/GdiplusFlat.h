// The flat functions of GDI+ that the system calls directly. Their object arguments are the
// layer's own classes: a GpImage is a Gdiplus::Image, a GpBitmap a Gdiplus::Bitmap, a
// GpGraphics a Gdiplus::Graphics.
#pragma once

#include "gdiplus/Bitmap.h"
#include "gdiplus/Graphics.h"

namespace Gdiplus {

typedef Image GpImage;
typedef Bitmap GpBitmap;
typedef Graphics GpGraphics;

namespace DllExports {

GpStatus GdipGetImageDecodersSize(UINT* numDecoders, UINT* size);
GpStatus GdipGetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders);
GpStatus GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
GpStatus GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
GpStatus GdipDisposeImage(GpImage* image);

GpStatus GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count);
GpStatus GdipImageGetFrameDimensionsList(GpImage* image, GUID* dimensionIDs, UINT count);
GpStatus GdipImageGetFrameCount(GpImage* image, const GUID* dimensionID, UINT* count);
GpStatus GdipImageSelectActiveFrame(GpImage* image, const GUID* dimensionID, UINT frameIndex);
GpStatus GdipGetPropertyItemSize(GpImage* image, PROPID propId, UINT* size);
GpStatus GdipGetPropertyItem(GpImage* image, PROPID propId, UINT propSize, PropertyItem* buffer);

GpStatus GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, GpMatrixOrder order);

}  // namespace DllExports
}  // namespace Gdiplus
