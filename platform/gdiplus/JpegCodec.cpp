/*
 * Decodes JPEG data into 24-bit pixels and encodes pixels as JPEG, both through libjpeg.
 * DecodeJpeg and EncodeJpeg set up the error handlers, run decode or encode, and then free
 * libjpeg's structures whichever way that ended. A libjpeg error comes back as a longjmp to the
 * setjmp at the top of decode or encode; the jump runs no destructors, so pixel store, row buffers
 * and output belong to the outer function and are passed in by reference. Clearing errno just
 * before lets a failure be sorted into OutOfMemory or GenericError.
 */
#include "gdiplus/JpegCodec.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// The Win32 types define INT32 already; tell libjpeg's configuration not to.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>

namespace korvelin::gdiplus {

using namespace Gdiplus;

namespace {

constexpr int kDefaultQuality = 75;
// Progressive files may carry any number of scans; beyond this many the file is taken as hostile.
constexpr int kMaxScans = 1000;

// The member base must stay first: libjpeg hands back a pointer to it, and the handlers cast that
// to the whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool truncated;
};

void onErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Whether libjpeg's error was its own memory running out: it says so (JERR_OUT_OF_MEMORY), or
// the C library's ENOMEM is left by the allocation that failed (errno is cleared before the
// library's work; nothing else here makes a system call).
bool RanShort(const ErrorManager& err) { return err.base.msg_code == JERR_OUT_OF_MEMORY || errno == ENOMEM; }

void onMessage(j_common_ptr cinfo, int level)
{
    // Level -1 is a warning; the one that matters is the data ending early.
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo)
{
    // The cast holds because decode alone installs this monitor. Scan 1000 still passes; at 1001
    // the jump leaves the status at GenericError.
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans)
        longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void setUpErrors(ErrorManager& err)
{
    jpeg_std_error(&err.base);
    err.base.error_exit = onErrorExit;
    err.base.emit_message = onMessage;
    err.base.output_message = onOutput;
    err.truncated = false;
}

struct DecodeState {
    std::shared_ptr<PixelStore> store;
    std::vector<BYTE> cmykRow;
    // decode replaces this only where it knows the outcome, so a jump out of libjpeg leaves it
    // standing.
    Status status = GenericError;
};

// libjpeg reports errors by longjmp: everything that must be destroyed lives in `st`.
void decode(jpeg_decompress_struct& cinfo, ErrorManager& err, const BYTE* data, size_t size, DecodeState& st)
{
    jpeg_progress_mgr progress;
    progress.progress_monitor = onProgress;
    if (setjmp(err.jump))
        return;
    jpeg_create_decompress(&cinfo);
    // Set after creation, which zeroes the structure except for err and client_data.
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Checked before decompression starts and the store is created, so a refused size costs no
    // picture-sized memory.
    Status dims = CheckPictureSize(cinfo.image_width, cinfo.image_height);
    if (dims != Ok) {
        st.status = dims;
        return;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so the row loop does
    // that step. Other files come out as blue, green, red, the byte order of PixelFormat24bppRGB.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
    st.store = PixelStore::create(width, height, PixelFormat24bppRGB, false);
    if (!st.store) {
        st.status = OutOfMemory;
        return;
    }
    if (cmyk) {
        // Memory that runs short here leaves through the caller, which frees libjpeg's structures.
        try {
            st.cmykRow.resize(static_cast<size_t>(width) * 4);
        } catch (const std::bad_alloc&) {
            st.status = OutOfMemory;
            return;
        }
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        BYTE* dst = st.store->row(static_cast<int>(cinfo.output_scanline));
        JSAMPROW row = cmyk ? st.cmykRow.data() : dst;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            return;
        if (cmyk) {
            // Adobe files store CMYK inverted, which is what saw_Adobe_marker tells.
            const bool inverted = cinfo.saw_Adobe_marker;
            for (int x = 0; x < width; ++x) {
                const BYTE* p = st.cmykRow.data() + 4 * x;
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                // The values are now 255 minus the ink, so each colour is its complement scaled by
                // that of black. Uninverted ink 0, 255, 255, 0 becomes 255, 0, 0, 255 and gives
                // blue 0, green 0, red 255.
                dst[3 * x + 0] = static_cast<BYTE>(y * k / 255);
                dst[3 * x + 1] = static_cast<BYTE>(m * k / 255);
                dst[3 * x + 2] = static_cast<BYTE>(c * k / 255);
            }
        }
        // libjpeg would go on past the early end and deliver made-up rows; returning here keeps
        // GenericError.
        if (err.truncated)
            return;
    }
    jpeg_finish_decompress(&cinfo);
    // Tested again because finishing reads on to the end marker and can itself meet the early end.
    if (!err.truncated)
        st.status = Ok;
}

struct Destination {
    jpeg_destination_mgr base;
    std::vector<BYTE>* out;
    BYTE buffer[16384];
    bool outOfMemory = false;  // the output could not grow
};

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = sizeof d->buffer;
}

void flushTo(j_compress_ptr cinfo, size_t bytes)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    try {
        d->out->insert(d->out->end(), d->buffer, d->buffer + bytes);
    } catch (const std::bad_alloc&) {
        d->outOfMemory = true;
    }
    // The error exit leaves by longjmp: never from inside a handler, whose exception would not be
    // ended (and its memory never freed).
    if (d->outOfMemory)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = sizeof d->buffer;
}

boolean emptyBuffer(j_compress_ptr cinfo)
{
    // The whole buffer counts, as free_in_buffer need not be up to date when libjpeg calls this.
    // Returning TRUE tells it to go on.
    flushTo(cinfo, sizeof reinterpret_cast<Destination*>(cinfo->dest)->buffer);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    // Writes the rest when compression finishes. A file of 40000 bytes has flushed two full
    // buffers, 32768 bytes, and ends with 9152 free: 16384 - 9152 = 7232.
    flushTo(cinfo, sizeof d->buffer - d->base.free_in_buffer);
}

struct EncodeState {
    std::vector<BYTE> line;
};

bool encode(jpeg_compress_struct& cinfo, ErrorManager& err, Destination& dest, PixelStore& pixels, int quality,
            EncodeState& st)
{
    if (setjmp(err.jump))
        return false;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.base;
    cinfo.image_width = static_cast<JDIMENSION>(pixels.width());
    cinfo.image_height = static_cast<JDIMENSION>(pixels.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    // Chooses the file's colour space from in_color_space and resets the quality, so it must stand
    // between those two settings.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        BYTE* row = pixels.row(static_cast<int>(cinfo.next_scanline));
        if (pixels.format() != PixelFormat24bppRGB) {
            ConvertRow(pixels.format(), row, PixelFormat24bppRGB, st.line.data(), pixels.width());
            row = st.line.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

int qualityFrom(const EncoderParameters* params)
{
    if (!params)
        return kDefaultQuality;
    // The first fitting entry decides. Values above 100 become 100, and so does -1, which reads as
    // a huge number in the unsigned ULONG.
    for (UINT i = 0; i < params->Count; ++i) {
        const EncoderParameter& p = params->Parameter[i];
        if (p.Guid == EncoderQuality && p.NumberOfValues >= 1 && p.Type == EncoderParameterValueTypeLong && p.Value) {
            ULONG q = *static_cast<const ULONG*>(p.Value);
            return q > 100 ? 100 : static_cast<int>(q);
        }
    }
    return kDefaultQuality;
}

}  // namespace

Status DecodeJpeg(const BYTE* data, size_t size, ImageContent& out)
{
    // The size test comes first, so empty or very short input is not read. On any failure the
    // caller's content stays untouched.
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8)
        return UnknownImageFormat;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);  // safe to destroy even if creation never ran
    ErrorManager err;
    setUpErrors(err);
    cinfo.err = &err.base;
    DecodeState st;
    errno = 0;
    decode(cinfo, err, data, size, st);
    jpeg_destroy_decompress(&cinfo);
    if (st.status == GenericError && RanShort(err))
        st.status = OutOfMemory;
    if (st.status != Ok)
        return st.status;
    st.store->bufferChanged();
    out.pixels = std::move(st.store);
    return Ok;
}

Status EncodeJpeg(PixelStore& pixels, const EncoderParameters* params, std::vector<BYTE>& out)
{
    out.clear();
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager err;
    setUpErrors(err);
    cinfo.err = &err.base;
    std::unique_ptr<Destination> dest;
    EncodeState st;
    try {
        // Both allocations precede encode: a bad_alloc can return at once here, as libjpeg has
        // nothing to free yet.
        dest = std::make_unique<Destination>();
        st.line.resize(static_cast<size_t>(pixels.width()) * 3);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    dest->base.init_destination = initDestination;
    dest->base.empty_output_buffer = emptyBuffer;
    dest->base.term_destination = termDestination;
    dest->out = &out;
    errno = 0;
    bool ok = encode(cinfo, err, *dest, pixels, qualityFrom(params), st);
    jpeg_destroy_compress(&cinfo);
    if (ok)
        return Ok;
    // Drops what flushTo had appended, so a failed call leaves no cut-off file behind.
    out.clear();
    return dest->outOfMemory || RanShort(err) ? OutOfMemory : GenericError;
}

}  // namespace korvelin::gdiplus
