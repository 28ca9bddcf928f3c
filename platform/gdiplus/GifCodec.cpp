/*
 * Turns GIF bytes into a composed first picture and a player for all frames, and writes one
 * picture back as a single-frame GIF, both through giflib. When reading, a loop over the file's
 * records holds extension settings until the next image takes them, and builds a list of indexed
 * frames. The player shares that list and owns a canvas that only moves forward, so going back
 * means replaying from the start. When writing, the picture is reduced to a palette and indices
 * before giflib is opened. Both directions clear errno first, because a leftover ENOMEM would be
 * taken for their own.
 */
#include "gdiplus/GifCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace korvelin::gdiplus {

using namespace Gdiplus;

namespace {

// Bytes of frame indices a file may make us hold, over all frames.
constexpr size_t kMaxFrameBytes = 1u << 28;

// The two disposal values that need work before the next frame: 2 clears the frame's rectangle, 3
// puts back the canvas from before the frame. Any other value leaves the frame standing.
constexpr int kDisposeBackground = 2;
constexpr int kDisposePrevious = 3;

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    // One byte per pixel, top row first, rows packed without padding and already in display order
    // for interlaced images.
    std::vector<BYTE> indices;
    ARGB palette[256] = {};
    int colorCount = 0;
    // Palette index that leaves the canvas as it is; -1 matches no index.
    int transparent = -1;
    int disposal = 0;
    int delay = 0;  // hundredths of a second
};

// Filled once by readAll, then held through pointers to const, so that several players can share
// it without copying the indices.
struct GifData {
    int width = 0, height = 0;
    std::vector<Frame> frames;
};

class GifFrames final : public FrameSequence {
public:
    explicit GifFrames(std::shared_ptr<const GifData> data) : data_(std::move(data)) {}

    UINT count() const override { return static_cast<UINT>(data_->frames.size()); }

    Status render(UINT index, PixelStore& target) override
    {
        if (index >= count())
            return InvalidParameter;
        // Each frame builds on those before it. With frame 3 on the canvas, a request for 5
        // advances twice, a request for 3 just copies the canvas out again, and a request for 1
        // clears it and draws 0 and 1. The clear also allocates the canvas on first use.
        if (current_ < 0 || static_cast<int>(index) < current_) {
            canvas_.assign(static_cast<size_t>(data_->width) * data_->height, 0);
            current_ = -1;
        }
        while (current_ < static_cast<int>(index))
            advance();
        for (int y = 0; y < data_->height; ++y)
            WriteArgbRow(target.format(), canvas_.data() + static_cast<size_t>(y) * data_->width, target.row(y),
                         data_->width);
        target.bufferChanged();
        return Ok;
    }

    // The new player shares the decoded frames but has its own canvas and position, so neither
    // disturbs the other.
    std::unique_ptr<FrameSequence> clone() const override { return std::make_unique<GifFrames>(data_); }

private:
    // Moves the canvas on by one frame. The shown frame is disposed of only now, because it has to
    // stay on the canvas for as long as it is the current one.
    void advance()
    {
        if (current_ >= 0) {
            const Frame& shown = data_->frames[current_];
            if (shown.disposal == kDisposeBackground)
                fill(shown, nullptr);
            else if (shown.disposal == kDisposePrevious && !saved_.empty())
                canvas_ = saved_;
        }
        const Frame& next = data_->frames[++current_];
        // Saved after the old frame's disposal and before the new one is drawn, so the copy is
        // what must come back when this frame goes. A restart need not reset saved_, since a frame
        // with this disposal writes it before it is read.
        if (next.disposal == kDisposePrevious)
            saved_ = canvas_;
        fill(next, &next);
    }

    // Draws `frame`'s pixels into its rectangle, or clears the rectangle when `frame` is null.
    void fill(const Frame& rect, const Frame* frame)
    {
        // Only the overlap with the logical screen is visited, while the index lookup still counts
        // from the frame's own corner. A frame 20 wide at left 90 on a 100-wide screen draws
        // columns 90 to 99 and skips the last 10 indices of each row.
        int x0 = std::max(rect.left, 0), y0 = std::max(rect.top, 0);
        int x1 = std::min(rect.left + rect.width, data_->width), y1 = std::min(rect.top + rect.height, data_->height);
        for (int y = y0; y < y1; ++y) {
            ARGB* out = canvas_.data() + static_cast<size_t>(y) * data_->width;
            for (int x = x0; x < x1; ++x) {
                if (!frame) {
                    out[x] = 0;
                    continue;
                }
                int index = frame->indices[static_cast<size_t>(y - rect.top) * rect.width + (x - rect.left)];
                if (index != frame->transparent && index < frame->colorCount)
                    out[x] = frame->palette[index];
            }
        }
    }

    std::shared_ptr<const GifData> data_;
    std::vector<ARGB> canvas_;
    std::vector<ARGB> saved_;
    // Frame last drawn on canvas_, or -1 when none has been drawn since the start or the last
    // clear.
    int current_ = -1;
};

// Borrowed input for giflib; the buffer must outlive the open file. pos never passes size, which
// keeps the subtraction in readBytes from wrapping.
struct Reader {
    const BYTE* data;
    size_t size;
    size_t pos;
};

// Near the end of the data this hands over fewer bytes than asked for, down to 0. giflib takes
// that as a read error, so a truncated file ends in a failed call.
int readBytes(GifFileType* gif, GifByteType* out, int n)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    size_t count = std::min<size_t>(static_cast<size_t>(n), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
    return static_cast<int>(count);
}

// Settings of the latest graphics control extension, waiting for their image. The defaults serve
// an image that has none.
struct Pending {
    int delay = 0;
    int transparent = -1;
    int disposal = 0;
};

// Walks the extension's sub-blocks, each with its length in byte 0 and its data from byte 1, until
// a null block. Extensions of no interest are read through as well, because the next record starts
// only after them.
Status readExtension(GifFileType* gif, Pending& pending, int& loopCount)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return GenericError;
    bool netscape = false;
    bool first = true;
    while (block) {
        int length = block[0];
        if (code == GRAPHICS_EXT_FUNC_CODE && first && length >= 4) {
            // Bits 2 to 4 hold the disposal, and bit 0 says whether the transparent index counts.
            // A flag byte of 0x09 gives (9 >> 2) & 7 = 2 with block[4] as the transparent index.
            // The delay is stored low byte first: 0x2C, 0x01 is 300 hundredths, or 3 seconds.
            pending.disposal = (block[1] >> 2) & 7;
            pending.delay = block[2] | (block[3] << 8);
            pending.transparent = (block[1] & 1) ? block[4] : -1;
        } else if (code == APPLICATION_EXT_FUNC_CODE && first && length == 11) {
            netscape = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
        } else if (netscape && length >= 3 && block[1] == 1) {
            loopCount = block[2] | (block[3] << 8);
        }
        first = false;
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return GenericError;
    }
    return Ok;
}

// Decodes one image into a new frame and charges its pixels to the budget all frames share. The
// frame joins the list only once every row was read, so a failure adds no partial frame.
Status readImage(GifFileType* gif, Pending& pending, GifData& data, size_t& budget)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return GenericError;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
        return GenericError;
    size_t pixels = static_cast<size_t>(desc.Width) * desc.Height;
    // Frames beyond what the layer holds make a picture too large, not a shortage of memory.
    if (CheckPictureSize(desc.Width, desc.Height) != Ok || pixels > budget)
        return ValueOverflow;
    budget -= pixels;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors)
        return GenericError;

    Frame frame;
    frame.left = desc.Left;
    frame.top = desc.Top;
    frame.width = desc.Width;
    frame.height = desc.Height;
    frame.delay = pending.delay;
    frame.transparent = pending.transparent;
    frame.disposal = pending.disposal;
    frame.colorCount = std::min(map->ColorCount, 256);
    for (int i = 0; i < frame.colorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        frame.palette[i] = 0xFF000000u | (c.Red << 16) | (c.Green << 8) | c.Blue;
    }
    if (desc.Interlace) {
        frame.indices.resize(pixels);
        auto row = [&frame](int y) { return frame.indices.data() + static_cast<size_t>(y) * frame.width; };
        // Interlaced rows arrive in four passes and go straight to their final place. For a height
        // of 10 that is rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9. This is why the
        // buffer needs its full size beforehand.
        static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < frame.height; y += step[pass])
                if (DGifGetLine(gif, row(y), frame.width) == GIF_ERROR)
                    return GenericError;
    } else {
        // Grown row by row, so that a file that claims a large frame and ends early costs little.
        for (int y = 0; y < frame.height; ++y) {
            frame.indices.resize(static_cast<size_t>(y + 1) * frame.width);
            if (DGifGetLine(gif, frame.indices.data() + static_cast<size_t>(y) * frame.width, frame.width) == GIF_ERROR)
                return GenericError;
        }
    }
    data.frames.push_back(std::move(frame));
    // A control extension applies to one image; without this reset its delay, transparency and
    // disposal would carry over to the next.
    pending = Pending();
    return Ok;
}

// Reads records up to the terminator. An error on the way fails the whole file, even when earlier
// frames were complete.
Status readAll(GifFileType* gif, GifData& data, int& loopCount)
{
    data.width = gif->SWidth;
    data.height = gif->SHeight;
    size_t budget = kMaxFrameBytes;
    Pending pending;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return GenericError;
        Status s = Ok;
        if (type == IMAGE_DESC_RECORD_TYPE)
            s = readImage(gif, pending, data, budget);
        else if (type == EXTENSION_RECORD_TYPE)
            s = readExtension(gif, pending, loopCount);
        else if (type == TERMINATE_RECORD_TYPE)
            break;
        else
            s = GenericError;
        if (s != Ok)
            return s;
    }
    if (data.frames.empty())
        return GenericError;
    // A zero logical screen takes the frames' extent.
    if (data.width <= 0 || data.height <= 0) {
        data.width = data.height = 0;
        for (const Frame& f : data.frames) {
            data.width = std::max(data.width, f.left + f.width);
            data.height = std::max(data.height, f.top + f.height);
        }
    }
    return CheckPictureSize(data.width, data.height);
}

void addProperty(ImageContent& out, PROPID id, WORD type, const void* value, size_t bytes)
{
    ImageProperty p;
    p.id = id;
    p.type = type;
    p.value.assign(static_cast<const BYTE*>(value), static_cast<const BYTE*>(value) + bytes);
    out.properties.push_back(std::move(p));
}

}  // namespace

// Writes to out only after the first frame has been rendered, so a failure status leaves it
// unchanged.
Status DecodeGif(const BYTE* data, size_t size, ImageContent& out)
{
    if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return UnknownImageFormat;
    Reader reader{data, size, 0};
    int error = 0;
    errno = 0;
    GifFileType* gif = DGifOpen(&reader, readBytes, &error);
    if (!gif)
        return error == D_GIF_ERR_NOT_ENOUGH_MEM || errno == ENOMEM ? OutOfMemory : GenericError;
    auto gifData = std::make_shared<GifData>();
    int loopCount = -1;
    Status s = readAll(gif, *gifData, loopCount);
    // giflib answers its own memory running out as it answers damage: it says so in its error, or
    // the C library's ENOMEM is left by the allocation that failed (the bytes come from memory).
    if (s == GenericError && (gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM || errno == ENOMEM))
        s = OutOfMemory;
    // Frees gif, so gif->Error has to be read before this call.
    DGifCloseFile(gif, &error);
    if (s != Ok)
        return s;

    auto store = PixelStore::create(gifData->width, gifData->height, PixelFormat32bppARGB, false);
    if (!store)
        return OutOfMemory;
    // Keeps the frame data alive after this function returns.
    auto frames = std::make_unique<GifFrames>(gifData);
    if ((s = frames->render(0, *store)) != Ok)
        return s;

    std::vector<LONG> delays;
    for (const Frame& f : gifData->frames)
        delays.push_back(f.delay);
    addProperty(out, PropertyTagFrameDelay, PropertyTagTypeLong, delays.data(), delays.size() * sizeof(LONG));
    if (loopCount >= 0) {
        SHORT loops = static_cast<SHORT>(loopCount);
        addProperty(out, PropertyTagLoopCount, PropertyTagTypeShort, &loops, sizeof loops);
    }
    out.pixels = std::move(store);
    out.frames = std::move(frames);
    out.frameDimension = FrameDimensionTime;
    out.activeFrame = 0;
    return Ok;
}

namespace {

// An exception must not travel through giflib's C code, so running out of memory becomes a short
// write, which giflib reports as an error.
int writeBytes(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<std::vector<BYTE>*>(gif->UserData);
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

// Palette and indices for the image: exact when it has few enough colours, else quantised.
// Index `transparent` (when not -1) is kept for pixels with alpha below 128.
bool buildPalette(const std::vector<ARGB>& argb, int width, int height, std::vector<GifColorType>& colors,
                  std::vector<BYTE>& indices, int& transparent)
{
    bool anyTransparent = std::any_of(argb.begin(), argb.end(), [](ARGB c) { return (c >> 24) < 128; });
    int room = anyTransparent ? 255 : 256;
    std::unordered_map<ARGB, int> exact;
    for (ARGB c : argb) {
        if ((c >> 24) < 128)
            continue;
        // A new colour takes the number of colours before it as its index. The loop stops at the
        // first colour too many, so an image rich in colours does not fill the map with all of
        // them.
        if (exact.emplace(c & 0xFFFFFF, static_cast<int>(exact.size())).second && static_cast<int>(exact.size()) > room)
            break;
    }
    indices.resize(argb.size());
    if (static_cast<int>(exact.size()) <= room) {
        colors.resize(exact.size());
        for (const auto& [rgb, index] : exact)
            colors[index] = GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                         static_cast<GifByteType>(rgb)};
        // Transparent pixels get 0 for now, since their colour may not be in the map; their real
        // index is set below.
        for (size_t i = 0; i < argb.size(); ++i)
            indices[i] = (argb[i] >> 24) < 128 ? 0 : static_cast<BYTE>(exact[argb[i] & 0xFFFFFF]);
    } else {
        std::vector<GifByteType> r(argb.size()), g(argb.size()), b(argb.size());
        for (size_t i = 0; i < argb.size(); ++i) {
            r[i] = static_cast<GifByteType>(argb[i] >> 16);
            g[i] = static_cast<GifByteType>(argb[i] >> 8);
            b[i] = static_cast<GifByteType>(argb[i]);
        }
        // Goes in as the most colours allowed and comes back as the number made, to which the
        // table is then cut.
        int count = room;
        colors.resize(256);
        if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &count, r.data(), g.data(),
                              b.data(), indices.data(), colors.data()) == GIF_ERROR)
            return false;
        colors.resize(static_cast<size_t>(count));
    }
    transparent = -1;
    if (anyTransparent) {
        // Added behind the colours, so indices already given stay valid. It is at most 255,
        // because room kept a place free, and 0 for a wholly transparent image.
        transparent = static_cast<int>(colors.size());
        colors.push_back(GifColorType{0, 0, 0});
        for (size_t i = 0; i < argb.size(); ++i)
            if ((argb[i] >> 24) < 128)
                indices[i] = static_cast<BYTE>(transparent);
    }
    return true;
}

}  // namespace

Status EncodeGif(PixelStore& pixels, const EncoderParameters*, std::vector<BYTE>& out)
{
    out.clear();
    const int width = pixels.width(), height = pixels.height();
    if (width > 0xFFFF || height > 0xFFFF)
        return ValueOverflow;
    std::vector<ARGB> argb(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        ReadArgbRow(pixels.format(), pixels.row(y), argb.data() + static_cast<size_t>(y) * width, width);
    std::vector<GifColorType> colors;
    std::vector<BYTE> indices;
    int transparent = -1;
    errno = 0;
    // The quantiser fails only where giflib's memory runs out.
    if (!buildPalette(argb, width, height, colors, indices, transparent))
        return OutOfMemory;
    // giflib makes a colour map only for a power of two, so the table is padded with black: 5
    // colours become 8, and 1 becomes 2. No pixel uses the added entries.
    int mapSize = 2;
    while (mapSize < static_cast<int>(colors.size()))
        mapSize *= 2;
    colors.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});

    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeBytes, &error);
    if (!gif)
        return OutOfMemory;
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(mapSize, colors.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
    if (ok && transparent >= 0) {
        // Written before the image descriptor, because the extension applies to the image that
        // follows it.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * width, width) != GIF_ERROR;
    // Taken before the close, which frees gif.
    const bool libraryRanShort = gif->Error == E_GIF_ERR_NOT_ENOUGH_MEM || errno == ENOMEM;
    // Closing writes the trailer, so it can fail even after all rows went through.
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    if (ok)
        return Ok;
    out.clear();
    // giflib's own memory running out (as it says, or as the C library's ENOMEM tells) is no
    // picture it cannot encode; neither is a map it could not make.
    return libraryRanShort || !map || error == E_GIF_ERR_NOT_ENOUGH_MEM ? OutOfMemory : GenericError;
}

}  // namespace korvelin::gdiplus
