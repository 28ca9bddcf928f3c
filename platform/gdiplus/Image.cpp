/*
 * Loads an image from a file or stream, and copies, saves, rotates, scales and queries it, all on
 * the one ImageContent the image owns. Both sources are first read whole into a byte vector, then
 * decoded into that content; saving goes the other way, encoding into a vector before anything is
 * written. Operations that need the pixels first ask usable(), while the simple getters read the
 * content directly and answer zero or a default when there are no pixels. Failures are remembered
 * in lastResult_ until GetLastStatus collects them.
 */
#include "gdiplus/Image.h"

#include "com/Stream.h"
#include "gdiplus/Bitmap.h"
#include "gdiplus/Codecs.h"
#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/ImageContent.h"
#include "win32/kernel/PathResolve.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

namespace korvelin::gdiplus {

// Null both for a null image and for one that fell back to the shared placeholder, so callers have
// a single check and never write into the content that several images may share.
ImageContent* ContentOf(Gdiplus::Image* image) { return image && image->hasContent() ? image->content_.get() : nullptr; }

}  // namespace korvelin::gdiplus

namespace Gdiplus {

using korvelin::gdiplus::ImageContent;
using korvelin::gdiplus::PixelStore;

namespace {

// Folds errno values into the few statuses callers can tell apart; a directory or an overlong name
// counts as a file that was not found, and unlisted values become Win32Error.
Status errnoStatus(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
        return FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return AccessDenied;
    case ENOMEM:
        return OutOfMemory;
    default:
        return Win32Error;
    }
}

Status readFile(const WCHAR* filename, std::vector<BYTE>& out)
{
    if (!filename)
        return InvalidParameter;
    // Windows paths, found on disk without regard to case.
    const korvelin::ResolvedPath path = korvelin::ResolveWidePath(filename);
    if (!path.exists)
        return FileNotFound;
    FILE* f = std::fopen(path.host.c_str(), "rb");
    if (!f)
        return errnoStatus(errno);
    // On POSIX systems fopen can open a directory for reading, so the type is checked on the open
    // handle. The same call gives the size for the buffer.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return FileNotFound;
    }
    Status s = Ok;
    try {
        // The size is taken once, and a read that comes up shorter is an error. An empty file
        // passes with an empty vector; decodeInto rejects it later.
        out.resize(static_cast<size_t>(st.st_size));
        if (!out.empty() && std::fread(out.data(), 1, out.size(), f) != out.size())
            s = Win32Error;
    } catch (const std::bad_alloc&) {
        s = OutOfMemory;
    }
    std::fclose(f);
    return s;
}

// The rest of the stream from its current position.
Status readStream(IStream* stream, std::vector<BYTE>& out)
{
    if (!stream)
        return InvalidParameter;
    STATSTG st;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER pos;
    // The size only serves to reserve memory: with 1000 bytes in the stream and the position at
    // 200, 800 are reserved. The greater-than test must come before the subtraction, since these
    // are unsigned and would wrap. If the stream can't tell its size or position, or 2 GiB or more
    // remain, the loop below simply grows the vector.
    if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &pos)) &&
        st.cbSize.QuadPart > pos.QuadPart && st.cbSize.QuadPart - pos.QuadPart < (1ULL << 31))
        out.reserve(static_cast<size_t>(st.cbSize.QuadPart - pos.QuadPart));
    try {
        BYTE chunk[65536];
        for (;;) {
            ULONG got = 0;
            HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
            out.insert(out.end(), chunk, chunk + got);
            // Only a read of zero bytes or a failure ends the loop, since a stream may return less
            // than was asked. 100000 bytes from a stream that fills each request take three reads:
            // 65536, 34464 and 0. A failure after some data still gives Ok, leaving the decoder to
            // judge what arrived.
            if (FAILED(hr) || got == 0)
                return (FAILED(hr) && out.empty()) ? Win32Error : Ok;
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
}

Status decodeInto(const std::vector<BYTE>& bytes, ImageContent& content)
{
    if (bytes.empty())
        return UnknownImageFormat;
    return korvelin::gdiplus::DecodeImage(bytes.data(), bytes.size(), content);
}

// Writes everything in pieces of at most 1 GiB, so each size fits a ULONG, and continues after a
// short write from where it stopped. Writing zero bytes counts as failure, otherwise the loop
// would never end. What was already written stays in the stream.
Status writeAll(IStream* stream, const std::vector<BYTE>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
        ULONG written = 0;
        if (FAILED(stream->Write(bytes.data() + done, chunk, &written)) || written == 0)
            return Win32Error;
        done += written;
    }
    return Ok;
}

}  // namespace

namespace {

ImageContent& noContent()
{
    static ImageContent none;
    return none;
}

}  // namespace

// The placeholder is a static object, so it has to be skipped here; every other content came from
// new.
void Image::ContentDeleter::operator()(ImageContent* content) const noexcept
{
    if (content != &noContent())
        delete content;
}

// Doesn't throw when the content can't be allocated: the image takes the placeholder and reports
// OutOfMemory. The loading constructors delegate here, so content_ is set before they load.
Image::Image() : content_(new (std::nothrow) ImageContent())
{
    if (!content_) {
        content_.reset(&noContent());
        lastResult_ = OutOfMemory;
    }
}

bool Image::hasContent() const { return content_.get() != &noContent(); }

Image::Image(const WCHAR* filename, BOOL) : Image() { loadFile(filename); }

Image::Image(IStream* stream, BOOL) : Image() { loadStream(stream); }

Image::~Image() = default;

// Each step runs only if the previous one succeeded, and the first failure is what gets recorded.
// Checking hasContent() first keeps the decoder from writing into the shared placeholder.
void Image::loadFile(const WCHAR* filename)
{
    Status s = hasContent() ? korvelin::gdiplus::StartedStatus() : OutOfMemory;
    std::vector<BYTE> bytes;
    if (s == Ok)
        s = readFile(filename, bytes);
    if (s == Ok)
        s = decodeInto(bytes, *content_);
    SetStatus(s);
}

void Image::loadStream(IStream* stream)
{
    Status s = hasContent() ? korvelin::gdiplus::StartedStatus() : OutOfMemory;
    std::vector<BYTE> bytes;
    if (s == Ok)
        s = readStream(stream, bytes);
    if (s == Ok)
        s = decodeInto(bytes, *content_);
    SetStatus(s);
}

// The caller owns the returned bitmap. A failed load isn't turned into null here, so check
// GetLastStatus on the result.
Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement)
{
    return new Bitmap(filename, useEmbeddedColorManagement);
}

Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement)
{
    return new Bitmap(stream, useEmbeddedColorManagement);
}

// Records failures only, so a later success doesn't hide an earlier error; the status is passed
// through to let callers return it directly.
Status Image::SetStatus(Status status) const
{
    if (status != Ok)
        lastResult_ = status;
    return status;
}

// Reading the status also clears it: a second call straight after a failure gives Ok.
Status Image::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

// Gate for operations on the pixels. The order matters: missing content is reported as OutOfMemory
// before missing pixels as InvalidParameter, and an image whose content holds a lock gives
// WrongState.
Status Image::usable() const
{
    if (!hasContent())
        return OutOfMemory;
    if (!content_->pixels)
        return InvalidParameter;
    if (content_->lock)
        return WrongState;
    return Ok;
}

// Errors are recorded on this image, not on the target. The pixels are copied before the target is
// touched, so the failures reported here leave it as it was. The lock isn't carried over.
bool Image::copyContentTo(Image& target)
{
    Status s = usable();
    if (s != Ok) {
        SetStatus(s);
        return false;
    }
    if (!target.hasContent()) {
        SetStatus(OutOfMemory);
        return false;
    }
    const ImageContent& c = *content_;
    auto pixels = c.pixels->copy(0, 0, c.pixels->width(), c.pixels->height(), c.pixels->format());
    if (!pixels) {
        SetStatus(OutOfMemory);
        return false;
    }
    ImageContent& d = *target.content_;
    d.pixels = std::move(pixels);
    d.rawFormat = c.rawFormat;
    d.frames = c.frames ? c.frames->clone() : nullptr;
    d.frameDimension = c.frameDimension;
    d.activeFrame = c.activeFrame;
    d.properties = c.properties;
    d.dpiX = c.dpiX;
    d.dpiY = c.dpiY;
    return true;
}

// Null on failure, with the reason in this image's GetLastStatus; the unique_ptr then frees the
// unfinished copy. Otherwise the caller owns the result.
Image* Image::Clone()
{
    auto copy = std::unique_ptr<Image>(new Image());
    return copyContentTo(*copy) ? copy.release() : nullptr;
}

Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams)
{
    if (!filename || !clsidEncoder)
        return SetStatus(InvalidParameter);
    const auto* codec = korvelin::gdiplus::FindEncoder(*clsidEncoder);
    if (!codec)
        return SetStatus(UnknownImageFormat);
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    // Encoding is finished before the file is opened, because opening with "wb" empties an
    // existing file; an encoder error therefore leaves the old file intact.
    std::vector<BYTE> bytes;
    if ((s = codec->encode(*content_->pixels, encoderParams, bytes)) != Ok)
        return SetStatus(s);
    korvelin::ResolvedPath path;
    try {
        path = korvelin::ResolveWidePath(filename);
    } catch (const std::bad_alloc&) {
        return SetStatus(OutOfMemory);  // finding the file's place
    }
    if (!path.exists && !path.parentExists)
        return SetStatus(FileNotFound);
    FILE* f = std::fopen(path.host.c_str(), "wb");
    if (!f)
        return SetStatus(errnoStatus(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may only reach the disk on closing, so the result of fclose counts too. It
    // stands first in the condition so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(path.host.c_str());  // no half-written file is left behind
        return SetStatus(Win32Error);
    }
    return Ok;
}

Status Image::Save(IStream* stream, const CLSID* clsidEncoder, const EncoderParameters* encoderParams)
{
    if (!stream || !clsidEncoder)
        return SetStatus(InvalidParameter);
    const auto* codec = korvelin::gdiplus::FindEncoder(*clsidEncoder);
    if (!codec)
        return SetStatus(UnknownImageFormat);
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    std::vector<BYTE> bytes;
    if ((s = codec->encode(*content_->pixels, encoderParams, bytes)) != Ok)
        return SetStatus(s);
    // Writing starts at the stream's current position, which is not moved back afterwards.
    return SetStatus(writeAll(stream, bytes));
}

ImageType Image::GetType() const { return content_->pixels ? ImageTypeBitmap : ImageTypeUnknown; }

UINT Image::GetWidth() { return content_->pixels ? static_cast<UINT>(content_->pixels->width()) : 0; }

UINT Image::GetHeight() { return content_->pixels ? static_cast<UINT>(content_->pixels->height()) : 0; }

REAL Image::GetHorizontalResolution() { return content_->dpiX; }

REAL Image::GetVerticalResolution() { return content_->dpiY; }

Status Image::GetPhysicalDimension(SizeF* size)
{
    if (!size || !content_->pixels)
        return SetStatus(InvalidParameter);
    *size = SizeF(static_cast<REAL>(GetWidth()), static_cast<REAL>(GetHeight()));
    return Ok;
}

Status Image::GetBounds(RectF* srcRect, Unit* srcUnit)
{
    if (!srcRect || !srcUnit || !content_->pixels)
        return SetStatus(InvalidParameter);
    *srcRect = RectF(0, 0, static_cast<REAL>(GetWidth()), static_cast<REAL>(GetHeight()));
    *srcUnit = UnitPixel;
    return Ok;
}

UINT Image::GetFlags()
{
    if (!content_->pixels)
        return ImageFlagsNone;
    UINT flags = ImageFlagsColorSpaceRGB;
    if (IsAlphaPixelFormat(content_->pixels->format()))
        flags |= ImageFlagsHasAlpha;
    // Any raw format other than the memory bitmap one marks the image as read-only with a real
    // pixel size.
    if (content_->rawFormat != ImageFormatMemoryBMP)
        flags |= ImageFlagsHasRealPixelSize | ImageFlagsReadOnly;
    return flags;
}

Status Image::GetRawFormat(GUID* format)
{
    if (!format || !content_->pixels)
        return SetStatus(InvalidParameter);
    *format = content_->rawFormat;
    return Ok;
}

PixelFormat Image::GetPixelFormat() { return content_->pixels ? content_->pixels->format() : PixelFormatUndefined; }

Image* Image::GetThumbnailImage(UINT thumbWidth, UINT thumbHeight, GetThumbnailImageAbort callback, VOID* callbackData)
{
    Status s = usable();
    if (s != Ok) {
        SetStatus(s);
        return nullptr;
    }
    PixelStore& src = *content_->pixels;
    // With both sizes zero the longer side becomes 120 and the other keeps the proportion: 400 x
    // 200 gives 120 x 60. For 1000 x 2 the height rounds to 0 and is raised to 1.
    if (thumbWidth == 0 && thumbHeight == 0) {
        const double longer = std::max(src.width(), src.height());
        thumbWidth = std::max(1u, static_cast<UINT>(src.width() * 120.0 / longer + 0.5));
        thumbHeight = std::max(1u, static_cast<UINT>(src.height() * 120.0 / longer + 0.5));
    }
    // A single zero size is refused, as the proportional choice needs both to be zero. The upper
    // limit keeps the casts to INT below from overflowing.
    if (thumbWidth == 0 || thumbHeight == 0 || thumbWidth > 0x7FFFFFFF || thumbHeight > 0x7FFFFFFF) {
        SetStatus(InvalidParameter);
        return nullptr;
    }
    // The callback is asked once, before any work; scaling itself can't be interrupted.
    if (callback && callback(callbackData)) {
        SetStatus(Aborted);
        return nullptr;
    }
    auto* thumb = new Bitmap(static_cast<INT>(thumbWidth), static_cast<INT>(thumbHeight), PixelFormat32bppARGB);
    if ((s = thumb->GetLastStatus()) != Ok) {
        delete thumb;
        SetStatus(s);
        return nullptr;
    }
    // Scaled with a box filter; edges are padded rather than faded to transparency.
    PixelStore& dst = *thumb->content_->pixels;
    cairo_t* cr = cairo_create(dst.beginDrawing());
    cairo_scale(cr, static_cast<double>(thumbWidth) / src.width(), static_cast<double>(thumbHeight) / src.height());
    cairo_set_source_surface(cr, src.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // The source operator replaces the destination pixels, alpha included, instead of blending
    // over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // The context is released before endDrawing, so cairo no longer draws on the surface when the
    // store takes it back.
    cairo_destroy(cr);
    dst.endDrawing();
    return thumb;
}

Status Image::RotateFlip(RotateFlipType type)
{
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    if (type < RotateNoneFlipNone || type > Rotate270FlipX)
        return SetStatus(InvalidParameter);
    PixelStore& src = *content_->pixels;
    // The enum counts 0 to 3 for the turns and 4 to 7 for the same turns followed by a horizontal
    // flip, so the low two bits give the turn. Value 5 is one quarter turn plus flip.
    const int quarter = type & 3;  // clockwise quarter turns
    const bool flip = type >= RotateNoneFlipX;
    const int w = src.width(), h = src.height();
    const int nw = (quarter & 1) ? h : w, nh = (quarter & 1) ? w : h;
    auto dst = PixelStore::create(nw, nh, src.format(), false);
    if (!dst)
        return SetStatus(OutOfMemory);
    const int bpp = korvelin::gdiplus::BytesPerPixel(src.format());
    for (int dy = 0; dy < nh; ++dy) {
        BYTE* out = dst->row(dy);
        for (int dx = 0; dx < nw; ++dx) {
            int x = flip ? nw - 1 - dx : dx;  // the flip comes after the turn
            int sx, sy;
            // Goes backwards from each destination pixel to its source, so none is left unset. For
            // a 3 x 2 image turned once the result is 2 x 3, and destination (0, 0) reads source
            // (0, 1): the bottom left corner moves to the top left. With the flip x is 1 instead,
            // and (0, 0) reads source (0, 0).
            switch (quarter) {
            case 0: sx = x; sy = dy; break;
            case 1: sx = dy; sy = h - 1 - x; break;
            case 2: sx = w - 1 - x; sy = h - 1 - dy; break;
            default: sx = w - 1 - dy; sy = x; break;
            }
            std::memcpy(out + static_cast<size_t>(dx) * bpp, src.row(sy) + static_cast<size_t>(sx) * bpp, static_cast<size_t>(bpp));
        }
    }
    dst->bufferChanged();
    content_->pixels = std::move(dst);
    // The other frames are dropped because they are not turned; rendering one later would bring
    // back the old orientation. The image now counts as a single page.
    content_->frames.reset();
    content_->frameDimension = FrameDimensionPage;
    content_->activeFrame = 0;
    return Ok;
}

UINT Image::GetFrameDimensionsCount() { return content_->pixels ? 1 : 0; }

Status Image::GetFrameDimensionsList(GUID* dimensionIDs, UINT count)
{
    if (!dimensionIDs || !content_->pixels || count != 1)
        return SetStatus(InvalidParameter);
    dimensionIDs[0] = content_->frameDimension;
    return Ok;
}

// Zero means failure; an image without a frame source counts as one frame.
UINT Image::GetFrameCount(const GUID* dimensionID)
{
    if (!dimensionID || !content_->pixels || *dimensionID != content_->frameDimension) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return content_->frames ? content_->frames->count() : 1;
}

Status Image::SelectActiveFrame(const GUID* dimensionID, UINT frameIndex)
{
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    if (!dimensionID || *dimensionID != content_->frameDimension)
        return SetStatus(InvalidParameter);
    UINT count = content_->frames ? content_->frames->count() : 1;
    if (frameIndex >= count)
        return SetStatus(InvalidParameter);
    // Rendering goes into the existing pixel store, so changes made to the current frame are lost
    // on switching. Choosing the active frame again renders nothing and keeps them. The index is
    // updated only after rendering succeeded.
    if (content_->frames && frameIndex != content_->activeFrame) {
        if ((s = content_->frames->render(frameIndex, *content_->pixels)) != Ok)
            return SetStatus(s);
    }
    content_->activeFrame = frameIndex;
    return Ok;
}

UINT Image::GetPropertyCount() { return static_cast<UINT>(content_->properties.size()); }

// The count must equal GetPropertyCount exactly; a larger list is refused as well.
Status Image::GetPropertyIdList(UINT numOfProperty, PROPID* list)
{
    if (!list || numOfProperty != content_->properties.size())
        return SetStatus(InvalidParameter);
    for (UINT i = 0; i < numOfProperty; ++i)
        list[i] = content_->properties[i].id;
    return Ok;
}

// Gives the size GetPropertyItem requires: the structure plus the value behind it, so a 10-byte
// value needs sizeof(PropertyItem) + 10.
UINT Image::GetPropertyItemSize(PROPID propId)
{
    for (const auto& p : content_->properties)
        if (p.id == propId)
            return static_cast<UINT>(sizeof(PropertyItem) + p.value.size());
    SetStatus(PropertyNotFound);
    return 0;
}

Status Image::GetPropertyItem(PROPID propId, UINT propSize, PropertyItem* buffer)
{
    if (!buffer)
        return SetStatus(InvalidParameter);
    for (const auto& p : content_->properties) {
        if (p.id != propId)
            continue;
        if (propSize < sizeof(PropertyItem) + p.value.size())
            return SetStatus(InvalidParameter);
        // The value lies directly behind the structure in the caller's buffer, and buffer->value
        // points there. A bytewise copy of the buffer would still point into the original, so the
        // pointer must be set anew after moving it.
        BYTE* value = reinterpret_cast<BYTE*>(buffer + 1);
        buffer->id = p.id;
        buffer->length = static_cast<ULONG>(p.value.size());
        buffer->type = p.type;
        buffer->value = value;
        if (!p.value.empty())
            std::memcpy(value, p.value.data(), p.value.size());
        return Ok;
    }
    return SetStatus(PropertyNotFound);
}

}  // namespace Gdiplus
