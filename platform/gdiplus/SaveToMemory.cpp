/*
 * Encodes an image into a byte vector: it looks up the encoder, checks that the image has unlocked
 * pixels, and hands those pixels to the codec.
 */
#include "gdiplus/SaveToMemory.h"

#include "gdiplus/Codecs.h"
#include "gdiplus/ImageContent.h"

namespace korvelin::gdiplus {

using namespace Gdiplus;

Status SaveToMemory(Image& image, const CLSID& clsidEncoder, const EncoderParameters* encoderParams,
                    std::vector<BYTE>& out)
{
    out.clear();
    const Codec* codec = FindEncoder(clsidEncoder);
    if (!codec)
        return UnknownImageFormat;
    // As Image::Save checks the image: pixels there and not locked.
    ImageContent* content = ContentOf(&image);
    if (!content || !content->pixels)
        return InvalidParameter;
    if (content->lock)
        return WrongState;
    const Status status = codec->encode(*content->pixels, encoderParams, out);
    // A codec can fail after part of the output is written, so the fragment is dropped.
    if (status != Ok)
        out.clear();
    return status;
}

}  // namespace korvelin::gdiplus
