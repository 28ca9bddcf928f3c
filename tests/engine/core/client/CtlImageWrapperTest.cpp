/*
 * Builds small GIFs in memory with giflib, decodes them through GDI+ and checks how
 * CtlImageWrapper reads and steps their frames. MakeGif encodes the bytes through AppendBytes,
 * Decode turns them into a Bitmap, and TopLeft reads one pixel whose colour tells which frame is
 * current. The second argument given along with an image says whether the wrapper owns it, and so
 * whether the test may use the image afterwards.
 */
#include "engine/core/client/CtlImageWrapper.h"

#include "com/Stream.h"
#include "win32/kernel/GlobalMemory.h"
#include "gdiplus/Gdiplus.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Gdiplus;

namespace {

using Bytes = std::vector<BYTE>;

// giflib's write callback. UserData is the first argument of EGifOpen, here the vector to grow.
// giflib takes a return value other than length as a write error, so the full length goes back.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A 2x2 GIF with one frame per colour (palette index = frame), each with the delay given (no
// control block at all for a negative delay), and a loop count when it is not negative.
Bytes MakeGif(int frames, int delay, int loops)
{
    // The encoder keeps the address of this vector, so the vector has to outlive EGifCloseFile,
    // which still writes the trailer.
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendBytes, &error);
    // Has to come before the screen descriptor, because the header with the version is written
    // along with it. The extension blocks below belong to GIF89.
    EGifSetGifVersion(gif, true);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // giflib wants a power of two as the colour count. With four entries, frames may be at most 4,
    // since the frame number is the palette index.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, 2, 2, 2, 0, map);
    if (loops >= 0) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        // Sub-block id 1, then the count as 16 bits, low byte first: 5 loops give {1, 5, 0}, and
        // 300 would give {1, 44, 1}.
        unsigned char loop[3] = {1, static_cast<unsigned char>(loops & 0xFF), static_cast<unsigned char>(loops >> 8)};
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (int f = 0; f < frames; ++f) {
        if (delay >= 0) {
            GraphicsControlBlock gcb{};
            // GIF delays count hundredths of a second, so 8 means 80 ms.
            gcb.DelayTime = delay;
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
        }
        // Without a colour map of its own the frame uses the global one from the screen
        // descriptor.
        EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr);
        GifPixelType row[2] = {static_cast<GifPixelType>(f), static_cast<GifPixelType>(f)};
        EGifPutLine(gif, row, 2);
        EGifPutLine(gif, row, 2);
    }
    EGifCloseFile(gif, &error);
    // The encoder works on its own copy of the map, so this one is freed separately.
    GifFreeMapObject(map);
    return out;
}

// Copies the bytes into a global memory block and decodes them through a stream. The caller gets
// the Bitmap and has to delete it or hand it to an owning wrapper.
Bitmap* Decode(const Bytes& bytes)
{
    IStream* stream = nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    // TRUE hands the block to the stream, which frees it on its last release. That is why there is
    // no GlobalFree here.
    CreateStreamOnHGlobal(block, TRUE, &stream);
    Bitmap* bitmap = Bitmap::FromStream(stream);
    stream->Release();
    return bitmap;
}

// The image must really be a Bitmap, as the cast is unchecked; those from Decode are.
ARGB TopLeft(Image* image)
{
    Color c;
    static_cast<Bitmap*>(image)->GetPixel(0, 0, &c);
    return c.GetValue();
}

}  // namespace

// With delay 8 and loop count 5, the info reports the raw GIF values while GetFrameDelay converts
// to milliseconds: 8 * 10 = 80. Its argument 300 is the fallback and plays no part here.
TEST(CtlImageWrapper, ReadsTheAnimationOfAnAnimatedImage)
{
    CtlImageWrapper wrapper(Decode(MakeGif(3, 8, 5)), true);
    AnimationInfo info = {};
    ASSERT_TRUE(wrapper.GetAnimationInfo(&info));
    EXPECT_EQ(info.animated, 1u);
    EXPECT_EQ(info.frameCount, 3u);
    EXPECT_EQ(info.currentFrame, 0u);
    EXPECT_EQ(info.frameDelay, 8u);
    EXPECT_EQ(info.loopCount, 5u);
    EXPECT_EQ(wrapper.GetFrameDelay(300), 80);

    PropertyItem* item = nullptr;
    // The frame delay property is stored as longs, so asking for shorts fails. A type of 0 accepts
    // whatever type is stored, as the loop count below shows.
    EXPECT_FALSE(wrapper.GetProperty(PropertyTagFrameDelay, &item, PropertyTagTypeShort));
    EXPECT_FALSE(wrapper.GetProperty(0x1234, &item, 0));
    ASSERT_TRUE(wrapper.GetProperty(PropertyTagLoopCount, &item, 0));
    EXPECT_EQ(item->type, PropertyTagTypeShort);
    // A property handed out successfully is a malloc block that belongs to the caller.
    std::free(item);
}

TEST(CtlImageWrapper, StepsFramesWithAndWithoutLooping)
{
    CtlImageWrapper wrapper(Decode(MakeGif(3, 8, 0)), true);
    EXPECT_EQ(TopLeft(wrapper.GetImage()), 0xFFFF0000u);
    // Valid frames are 0 to 2. The refused call leaves the position at 0, since the next step
    // shows green, frame 1.
    EXPECT_FALSE(wrapper.SelectFrame(3));
    ASSERT_TRUE(wrapper.NextFrame(false));
    EXPECT_EQ(TopLeft(wrapper.GetImage()), 0xFF00FF00u);
    ASSERT_TRUE(wrapper.NextFrame(false));
    EXPECT_EQ(TopLeft(wrapper.GetImage()), 0xFF0000FFu);

    // On the last frame: without looping nothing moves, with looping frame 0 comes back.
    EXPECT_FALSE(wrapper.NextFrame(false));
    AnimationInfo info = {};
    wrapper.GetAnimationInfo(&info);
    EXPECT_EQ(info.currentFrame, 2u);
    EXPECT_EQ(TopLeft(wrapper.GetImage()), 0xFF0000FFu);
    EXPECT_TRUE(wrapper.NextFrame(true));
    wrapper.GetAnimationInfo(&info);
    EXPECT_EQ(info.currentFrame, 0u);
    EXPECT_EQ(TopLeft(wrapper.GetImage()), 0xFFFF0000u);
}

TEST(CtlImageWrapper, StillImagesAndImagesWithoutDelayUseTheDefault)
{
    CtlImageWrapper empty;
    EXPECT_FALSE(empty.IsAnimated());
    EXPECT_EQ(empty.GetFrameDelay(300), 300);
    EXPECT_FALSE(empty.NextFrame(true));

    CtlImageWrapper still(Decode(MakeGif(1, 8, -1)), true);
    AnimationInfo info = {};
    // The call fails for a single frame, yet it still fills in the frame count.
    EXPECT_FALSE(still.GetAnimationInfo(&info));
    EXPECT_EQ(info.frameCount, 1u);
    // One frame has nothing to wait for, so its stored delay of 8 is ignored in favour of the
    // fallback.
    EXPECT_EQ(still.GetFrameDelay(300), 300);
    // Even the existing frame 0 is refused when the image is not animated.
    EXPECT_FALSE(still.SelectFrame(0));

    // Two frames without control blocks: animated, but with no delay to read.
    CtlImageWrapper noDelay(Decode(MakeGif(2, -1, -1)), true);
    EXPECT_TRUE(noDelay.IsAnimated());
    EXPECT_EQ(noDelay.GetFrameDelay(300), 300);
}

TEST(CtlImageWrapper, SetImageRereadsAndKeepsTheSameImage)
{
    Bitmap* animated = Decode(MakeGif(3, 8, 0));
    CtlImageWrapper wrapper(animated, false);
    EXPECT_TRUE(wrapper.IsAnimated());

    // The image already held: nothing changes, it stays unowned.
    wrapper.SetImage(animated, true);
    EXPECT_TRUE(wrapper.IsAnimated());
    Bitmap* still = Decode(MakeGif(1, 8, -1));
    wrapper.SetImage(still, true);  // an unowned old image is not deleted (ASan sees a double free otherwise)
    EXPECT_FALSE(wrapper.IsAnimated());
    // This time the bitmap really changes hands, so the wrapper owns it from here and the test
    // does not delete it.
    wrapper.SetImage(animated, true);
    EXPECT_TRUE(wrapper.IsAnimated());
    EXPECT_EQ(wrapper.GetFrameDelay(300), 80);
}
