// Decodes arbitrary bytes as an image, steps through its frames and reads its pixels.
#include "com/Stream.h"
#include "gdiplus/Gdiplus.h"

#include <cstdint>

// Each input travels through an in-memory stream into a bitmap, and one whose status is Ok goes on
// to frame selection, pixel reads and a property query. The pixel sum ends in this volatile
// variable, so the compiler must keep the reads.
volatile uint32_t gdiplusFuzzSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A function-local static is initialised once, so GDI+ starts before the first bitmap and
    // stays up for later inputs.
    static const ULONG_PTR token = [] {
        ULONG_PTR t = 0;
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&t, &input, nullptr);
        return t;
    }();
    (void)token;
    if (size > (1u << 24))
        return 0;

    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return 0;
    if (size > 0)
        stream->Write(data, static_cast<ULONG>(size), nullptr);
    // Writing leaves the stream position after the last byte; without this rewind the decoder
    // would start at the end.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Gdiplus::Bitmap bitmap(stream);
    stream->Release();
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
        return 0;

    GUID dimension;
    if (bitmap.GetFrameDimensionsList(&dimension, 1) == Gdiplus::Ok) {
        UINT frames = bitmap.GetFrameCount(&dimension);
        // At most 16 frames are selected, however many the image claims.
        for (UINT i = 0; i < frames && i < 16; ++i)
            bitmap.SelectActiveFrame(&dimension, i);
    }
    Gdiplus::BitmapData locked;
    if (bitmap.LockBits(nullptr, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked) == Gdiplus::Ok) {
        // Touch the first and last pixel of every row.
        uint32_t sum = 0;
        for (UINT y = 0; y < locked.Height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(locked.Scan0) + y * locked.Stride);
            sum += row[0] + row[locked.Width - 1];
        }
        bitmap.UnlockBits(&locked);
        gdiplusFuzzSink = sum;
    }
    bitmap.GetPropertyItemSize(PropertyTagFrameDelay);
    return 0;
}
