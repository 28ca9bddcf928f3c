#include "projectfile/Jpeg2000.h"

#include "gdiplus/Gdiplus.h"

#include <openjpeg.h>

#include <strings.h>

#include <cerrno>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Decoded pictures larger than this are taken as damage: no texture gets near it.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

void Quiet(const char*, void*) {}

// What the library said while it worked. Its text is not kept (a stream that does not decode is
// answered with false), but a message that tells of memory it could not have is noted: the
// library answers its own allocation failures as it answers damage, and those must not be taken
// for a picture that does not decode. Not every one of them comes with a message, so the C
// library's ENOMEM (set by the allocation that failed, kept by the rest: the library does no
// other system calls here, its streams being ours) tells too.
struct LibraryMessages {
    LibraryMessages() { errno = 0; }
    bool outOfMemory = false;
    // Set while the library decodes: where NoteMessage leaves it (see there).
    std::jmp_buf* leave = nullptr;
    bool RanShort() const { return outOfMemory || errno == ENOMEM; }
};

// Whether the library's message tells of an allocation that failed ("Not enough memory ...",
// "Cannot allocate ...", "Memory allocation failure ...", "Error allocating ...", "... memory
// error"). Nothing is allocated here: the library calls it where memory has run out.
bool TellsOfMemory(const char* message)
{
    for (const char* at = message; *at; ++at)
        if (strncasecmp(at, "memory", 6) == 0 || strncasecmp(at, "allocat", 7) == 0)
            return true;
    return false;
}

void NoteMessage(const char* message, void* user)
{
    auto* messages = static_cast<LibraryMessages*>(user);
    if (!message || !TellsOfMemory(message))
        return;
    messages->outOfMemory = true;
    // The decoder goes on without a tag tree it could not make, and reads through the missing tree
    // later (a segmentation fault): its decoding is left here instead, through its C code only, and
    // its objects destroyed afterwards. A tree whose nodes could not be had (32 bytes, freed by the
    // library after its message) stays behind: that rather than the process.
    if (messages->leave && (strcasestr(message, "tag-tree") || strcasestr(message, "tag tree")))
        std::longjmp(*messages->leave, 1);
}

void SilenceCodec(opj_codec_t* codec)
{
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
}

void ListenToCodec(opj_codec_t* codec, LibraryMessages& messages)
{
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, NoteMessage, &messages);
    opj_set_error_handler(codec, NoteMessage, &messages);
}

// The library's work, `run(codec, stream, image)`, which NoteMessage may leave: false then (no
// object with a destructor lives here).
bool RunLeavable(bool (*run)(opj_codec_t*, opj_stream_t*, opj_image_t*), opj_codec_t* codec, opj_stream_t* stream,
                 opj_image_t* image, LibraryMessages& messages)
{
    std::jmp_buf leave;
    if (setjmp(leave)) {
        messages.leave = nullptr;
        return false;
    }
    messages.leave = &leave;
    const bool done = run(codec, stream, image);
    messages.leave = nullptr;
    return done;
}

bool DecodeImage(opj_codec_t* codec, opj_stream_t* stream, opj_image_t* image)
{
    return opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
}

// The library's codec and stream objects fail to be made only where its memory runs out.
template <typename Made>
Made* MadeOrThrow(Made* made)
{
    if (!made)
        throw std::bad_alloc();
    return made;
}

struct MemoryStream {
    std::vector<uint8_t>* out = nullptr;
    const uint8_t* in = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool outOfMemory = false;  // the output could not grow (nothing is thrown through the library)
};

OPJ_SIZE_T WriteBytes(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (s->out->size() < s->position + n) {
        try {
            s->out->resize(s->position + n);
        } catch (const std::bad_alloc&) {
            s->outOfMemory = true;
            return static_cast<OPJ_SIZE_T>(-1);
        }
    }
    std::memcpy(s->out->data() + s->position, buffer, n);
    s->position += n;
    return n;
}

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (s->position >= s->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t count = std::min<size_t>(n, s->size - s->position);
    std::memcpy(buffer, s->in + s->position, count);
    s->position += count;
    return count;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    const size_t limit = s->out ? SIZE_MAX : s->size;
    if (n < 0 && size_t(-n) > s->position)
        return -1;
    const size_t target = n < 0 ? s->position - size_t(-n) : std::min<size_t>(s->position + size_t(n), limit);
    const OPJ_OFF_T moved = OPJ_OFF_T(target) - OPJ_OFF_T(s->position);
    s->position = target;
    return moved;
}

OPJ_BOOL SeekBytes(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (n < 0 || (!s->out && size_t(n) > s->size))
        return OPJ_FALSE;
    s->position = size_t(n);
    return OPJ_TRUE;
}

struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;

// The picture's red, green and blue planes.
ImagePtr ImageOf(Gdiplus::Bitmap* bitmap)
{
    const UINT width = bitmap->GetWidth(), height = bitmap->GetHeight();
    opj_image_cmptparm_t params[3] = {};
    for (opj_image_cmptparm_t& p : params) {
        p.dx = p.dy = 1;
        p.w = width;
        p.h = height;
        p.prec = 8;
        p.sgnd = 0;
    }
    // The library's image fails only where its memory runs out.
    ImagePtr image(opj_image_create(3, params, OPJ_CLRSPC_SRGB));
    if (!image)
        throw std::bad_alloc();
    image->x0 = image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    Gdiplus::Rect rect(0, 0, INT(width), INT(height));
    Gdiplus::BitmapData data = {};
    const Gdiplus::Status locked = bitmap->LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat24bppRGB, &data);
    if (locked == Gdiplus::OutOfMemory)
        throw std::bad_alloc();
    if (locked != Gdiplus::Ok)
        return nullptr;
    for (UINT y = 0; y < height; ++y) {
        const auto* row = static_cast<const uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride;
        for (UINT x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            image->comps[0].data[i] = row[3 * x + 2];
            image->comps[1].data[i] = row[3 * x + 1];
            image->comps[2].data[i] = row[3 * x];
        }
    }
    bitmap->UnlockBits(&data);
    return image;
}

// One code stream with the given layer rates (fractions of the raw size; 0 = lossless).
bool Encode(opj_image_t* image, bool reversible, const float* layerRates, int layers, std::vector<uint8_t>& out)
{
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.prog_order = OPJ_RLCP;
    p.csty |= 0x02 | 0x04;  // start-of-packet and end-of-packet-header markers
    // Six resolution levels, fewer when the picture is too small for them.
    const uint32_t side = std::min(image->x1, image->y1);
    int levels = 6;
    while (levels > 1 && (side >> (levels - 1)) == 0)
        --levels;
    p.numresolution = levels;
    p.irreversible = reversible ? 0 : 1;
    p.tcp_numlayers = layers;
    p.cp_disto_alloc = 1;
    for (int i = 0; i < layers; ++i)
        p.tcp_rates[i] = layerRates[i] > 0.0f ? 1.0f / layerRates[i] : 0.0f;

    CodecPtr codec(opj_create_compress(OPJ_CODEC_J2K));
    if (!codec)
        return false;
    SilenceCodec(codec.get());
    if (!opj_setup_encoder(codec.get(), &p, image))
        return false;
    std::vector<uint8_t> bytes;
    MemoryStream memory;
    memory.out = &bytes;
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        return false;
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_write_function(stream.get(), WriteBytes);
    opj_stream_set_skip_function(stream.get(), SkipBytes);
    opj_stream_set_seek_function(stream.get(), SeekBytes);
    if (!opj_start_compress(codec.get(), image, stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get())) {
        stream.reset();
        codec.reset();
        if (memory.outOfMemory)
            throw std::bad_alloc();
        return false;
    }
    stream.reset();
    bytes.resize(std::min(bytes.size(), memory.position));
    if (bytes.empty())
        return false;
    out = std::move(bytes);
    return true;
}

uint32_t BigEndian(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

// Whether the code stream's size marker, which must follow its start, states a picture of three
// or four components within the sides and pixels taken: checked before the library sets aside
// memory for what the marker states, so that damage there is not met as memory running out.
bool PlausibleHeader(const uint8_t* bytes, uint32_t size)
{
    // SOC, SIZ with its length, capabilities, the image's and the tiles' extents and offsets,
    // the component count.
    constexpr uint32_t kSizeMarkerEnd = 4 + 2 + 2 + 8 * 4 + 2;
    if (size < kSizeMarkerEnd || BigEndian(bytes, 2) != 0xFF4F || BigEndian(bytes + 2, 2) != 0xFF51)
        return false;
    const uint8_t* siz = bytes + 6;
    const uint32_t right = BigEndian(siz + 2, 4), bottom = BigEndian(siz + 6, 4);
    const uint32_t left = BigEndian(siz + 10, 4), top = BigEndian(siz + 14, 4);
    const uint32_t components = BigEndian(siz + 34, 2);
    if (right <= left || bottom <= top || (components != 3 && components != 4))
        return false;
    const uint32_t width = right - left, height = bottom - top;
    return width <= kMaxSide && height <= kMaxSide && uint64_t(width) * height <= kMaxPixels;
}

uint8_t Sample(const opj_image_comp_t& comp, size_t i)
{
    int32_t v = comp.data[i];
    if (comp.sgnd)
        v += 1 << (comp.prec - 1);
    if (comp.prec > 8)
        v >>= (comp.prec - 8);
    else if (comp.prec < 8)
        v <<= (8 - comp.prec);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

bool EncodeJpeg2000(Gdiplus::Bitmap* bitmap, float rate, std::vector<uint8_t>& out)
{
    if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return false;
    ImagePtr image = ImageOf(bitmap);
    if (!image)
        return false;
    const float losslessRates[6] = {0.16f, 0.34f, 0.51f, 0.68f, 0.85f, 0.0f};
    std::vector<uint8_t> lossless;
    if (!Encode(image.get(), true, losslessRates, 6, lossless))
        return false;
    if (rate >= 1.0f) {
        out = std::move(lossless);
        return true;
    }
    // The rate is taken relative to what the lossless stream needs. The encoder takes the
    // picture's samples over, so the second encoding gets them afresh.
    const double raw = 3.0 * bitmap->GetWidth() * bitmap->GetHeight();
    image = ImageOf(bitmap);
    if (!image)
        return false;
    const float target = static_cast<float>(lossless.size() / raw * rate);
    float rates[6];
    for (int k = 1; k <= 6; ++k)
        rates[k - 1] = k * target / 6.0f;
    std::vector<uint8_t> lossy;
    if (!Encode(image.get(), false, rates, 6, lossy))
        return false;
    out = std::move(lossy);
    return true;
}

bool DecodeJpeg2000(const uint8_t* bytes, uint32_t size, Gdiplus::Bitmap** bitmap)
{
    if (!bitmap)
        return false;
    *bitmap = nullptr;
    if (!bytes || size == 0)
        return false;
    if (!PlausibleHeader(bytes, size))
        return false;
    LibraryMessages messages;
    CodecPtr codec(MadeOrThrow(opj_create_decompress(OPJ_CODEC_J2K)));
    ListenToCodec(codec.get(), messages);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    if (!opj_setup_decoder(codec.get(), &p))
        return false;
    MemoryStream memory;
    memory.in = bytes;
    memory.size = size;
    // The read-ahead buffer need not be larger than the bytes there are: a small texture or a
    // damaged record does not take the library's megabyte.
    const OPJ_SIZE_T buffer = std::min<OPJ_SIZE_T>(OPJ_J2K_STREAM_CHUNK_SIZE, std::max<OPJ_SIZE_T>(size, 4096));
    StreamPtr stream(MadeOrThrow(opj_stream_create(buffer, OPJ_TRUE)));
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), ReadBytes);
    opj_stream_set_skip_function(stream.get(), SkipBytes);
    opj_stream_set_seek_function(stream.get(), SeekBytes);

    // Where the library ran short of memory, whatever it answers, there is no picture to judge.
    const auto failed = [&messages] {
        if (messages.RanShort())
            throw std::bad_alloc();
        return false;
    };
    opj_image_t* header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header))
        return failed();
    ImagePtr image(header);
    // The header handed out comes without components where the library could not copy them (it
    // answers success all the same).
    if (image->numcomps != 3 && image->numcomps != 4)
        return failed();
    const uint32_t width = image->x1 - image->x0, height = image->y1 - image->y0;
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || width > kMaxSide || height > kMaxSide ||
        uint64_t(width) * height > kMaxPixels)
        return false;
    if (!RunLeavable(DecodeImage, codec.get(), stream.get(), image.get(), messages) || messages.RanShort())
        return failed();
    const opj_image_comp_t* comps = image->comps;
    const uint32_t w = comps[0].w, h = comps[0].h;
    if (w == 0 || h == 0)
        return false;
    for (uint32_t c = 0; c < image->numcomps; ++c)
        if (!comps[c].data || comps[c].w != w || comps[c].h != h || comps[c].prec == 0 || comps[c].prec > 31)
            return false;

    auto result = std::make_unique<Gdiplus::Bitmap>(INT(w), INT(h), PixelFormat32bppARGB);
    Gdiplus::Rect rect(0, 0, INT(w), INT(h));
    Gdiplus::BitmapData data = {};
    if (result->GetLastStatus() == Gdiplus::OutOfMemory)
        throw std::bad_alloc();  // not a stream that does not decode
    if (result->GetLastStatus() != Gdiplus::Ok ||
        result->LockBits(&rect, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return false;
    const bool alpha = image->numcomps == 4;
    for (uint32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride;
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            row[4 * x] = Sample(comps[2], i);
            row[4 * x + 1] = Sample(comps[1], i);
            row[4 * x + 2] = Sample(comps[0], i);
            row[4 * x + 3] = alpha ? Sample(comps[3], i) : 255;
        }
    }
    result->UnlockBits(&data);
    *bitmap = result.release();
    return true;
}
