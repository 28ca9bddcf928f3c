/*
 * Keeps lists of equally sized pixel images and draws them by the ILD_ style rules, behind the C
 * functions that take HIMAGELIST handles. A handle is the object's address, and it is looked up in
 * a process-wide, mutex-guarded set of live lists before the object is used. Bitmaps and icons are
 * turned into straight-alpha pixels plus an optional mask as they enter a list. On the way out,
 * render combines image, mask, background, tint and overlay into one pixel buffer, which is
 * painted through cairo or made into an icon or a merged list. Overlays are stored as image
 * indexes, so operations that remove images must also correct them.
 */
#include "comctl/ImageList.h"

#include "win32/gdi/Gdi.h"
#include "win32/gdi/SurfaceDC.h"

#include <cairo.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace korvelin::comctl {

namespace {

// Addresses of the lists now alive; the constructor and destructor of ImageList keep it current,
// and the lock must be held for any access.
struct Registry {
    std::mutex lock;
    std::unordered_set<const ImageList*> lists;
};

Registry& registry()
{
    // Allocated once and never deleted, so a list destroyed during static destruction still finds
    // a valid mutex and set.
    static Registry* r = new Registry;
    return *r;
}

constexpr uint32_t kOpaque = 0xFF000000u;

// COLORREF holds red in its lowest byte while the pixels here hold blue there, so the channels
// swap places: 0x00030201 becomes 0xFF010203.
uint32_t fromColourRef(COLORREF c) { return kOpaque | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Source-over for straight alpha: the colours are weighted by alpha, summed, then divided by the
// resulting alpha. For example, 0x80FF0000 over 0xFF0000FF has outA = 128 + 127 = 255, red
// 255*128/255 = 128 and blue 127, giving 0xFF80007F.
uint32_t blendOver(uint32_t src, uint32_t dst)
{
    uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    uint32_t da = dst >> 24;
    uint32_t outA = a + da * (255 - a) / 255;
    // Guards the division by outA in ch.
    if (outA == 0) return 0;
    auto ch = [&](int shift) {
        uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        return ((s * a + d * da * (255 - a) / 255) / outA) & 0xFF;
    };
    return (outA << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Weight counts 256ths of the target colour, so it must stay within 0..256; a channel going from 0
// to 255 with weight 64 becomes 63. Alpha passes through unchanged.
uint32_t mixTowards(uint32_t p, COLORREF colour, int weight)
{
    auto mix = [weight](uint32_t x, uint32_t y) { return (x * (256 - weight) + y * weight) / 256; };
    uint32_t r = mix((p >> 16) & 0xFF, GetRValue(colour)), g = mix((p >> 8) & 0xFF, GetGValue(colour)),
             b = mix(p & 0xFF, GetBValue(colour));
    return (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Straight-alpha pixels of a bitmap; the alpha of 32-bit DIB sections is kept when any pixel
// has some, every other bitmap is opaque.
bool readBitmap(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& argb)
{
    if (!gdi::ReadBitmapPixels(bitmap, width, height, argb)) return false;
    DIBSECTION ds{};
    bool alpha = false;
    // GetObject fills a whole DIBSECTION only for DIB sections; for other bitmaps it returns a
    // smaller size, and they go on to the opaque case.
    if (GetObjectA(bitmap, sizeof ds, &ds) == static_cast<int>(sizeof ds) && ds.dsBm.bmBits && ds.dsBm.bmBitsPixel == 32) {
        const uint8_t* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
        bool bottomUp = ds.dsBmih.biHeight > 0;
        for (int y = 0; y < height && !alpha; ++y) {
            // Rows are wanted top-down, so in a bottom-up section of height 16, row 0 is read from
            // stored row 15.
            const uint8_t* row = bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * ds.dsBm.bmWidthBytes;
            for (int x = 0; x < width; ++x) {
                // The fourth byte of a 32-bit pixel is its alpha. One non-zero value is enough to
                // treat the whole channel as real; a channel of zeros alone would otherwise make
                // the bitmap invisible.
                if (row[x * 4 + 3] != 0) {
                    alpha = true;
                    break;
                }
            }
        }
        if (alpha) {
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * ds.dsBm.bmWidthBytes;
                for (int x = 0; x < width; ++x) {
                    uint32_t& p = argb[static_cast<size_t>(y) * width + x];
                    // Takes only the alpha from the section's memory; the colour stays as
                    // ReadBitmapPixels delivered it.
                    p = (uint32_t(row[x * 4 + 3]) << 24) | (p & 0xFFFFFF);
                }
            }
        }
    }
    if (!alpha)
        for (uint32_t& p : argb) p |= kOpaque;
    return true;
}

// Scales straight-alpha pixels to another size with cairo's filtering.
std::vector<uint32_t> scalePixels(const std::vector<uint32_t>& src, int w, int h, int cx, int cy)
{
    // Equal sizes skip cairo, which also spares the pixels the rounding loss of premultiplying and
    // dividing back.
    if (w == cx && h == cy) return src;
    cairo_surface_t* in = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(in);
    uint8_t* data = cairo_image_surface_get_data(in);
    int stride = cairo_image_surface_get_stride(in);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[static_cast<size_t>(y) * w + x], a = p >> 24;
            // Cairo's ARGB32 format is premultiplied, so each channel is scaled by alpha first:
            // 200 at alpha 128 is stored as 100.
            row[x] = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) | ((((p >> 8) & 0xFF) * a / 255) << 8) |
                     ((p & 0xFF) * a / 255);
        }
    }
    // Tells cairo that the pixels were written behind its back, which is required before the
    // surface serves as a source.
    cairo_surface_mark_dirty(in);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, static_cast<double>(cx) / w, static_cast<double>(cy) / h);
    cairo_set_source_surface(cr, in, 0, 0);
    // The filter belongs to the current source pattern, so it has to be set after
    // cairo_set_source_surface.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    std::vector<uint32_t> result(static_cast<size_t>(cx) * cy);
    data = cairo_image_surface_get_data(out);
    stride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < cy; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < cx; ++x) {
            uint32_t p = row[x], a = p >> 24;
            // Back to straight alpha. Zero alpha is handled apart to avoid dividing by it, and the
            // clamp keeps a rounded channel from spilling into its neighbour. Rounding can cost a
            // step: 100 at alpha 128 returns as 199, not 200.
            result[static_cast<size_t>(y) * cx + x] =
                a == 0 ? 0
                       : (a << 24) | (std::min(255u, ((p >> 16) & 0xFF) * 255 / a) << 16) |
                             (std::min(255u, ((p >> 8) & 0xFF) * 255 / a) << 8) | std::min(255u, (p & 0xFF) * 255 / a);
        }
    }
    cairo_surface_destroy(in);
    cairo_surface_destroy(out);
    return result;
}

}  // namespace

ImageList::ImageList(int cx, int cy, UINT flags, int grow) : cx_(cx), cy_(cy), flags_(flags), grow_(grow)
{
    // -1 marks an overlay slot with no image.
    overlays_.fill(-1);
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.lists.insert(this);
}

ImageList::~ImageList()
{
    // The strip bitmaps given out by imageInfo end with the list, so callers must not use them
    // after this.
    releaseInfoBitmaps();
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.lists.erase(this);
}

// Compares the address with the registered ones before anything reads through it, so an arbitrary
// value yields null instead of a bad access.
ImageList* ImageList::FromHandle(HIMAGELIST himl)
{
    auto* list = reinterpret_cast<ImageList*>(himl);
    if (!list) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.lists.count(list) ? list : nullptr;
}

// The pointer leads into images_, so adding, removing or resizing may invalidate it; use it before
// changing the list.
const ImageList::Image* ImageList::image(int index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return &images_[static_cast<size_t>(index)];
}

COLORREF ImageList::setBackground(COLORREF colour)
{
    COLORREF old = background_;
    background_ = colour;
    return old;
}

// Opaque black with nothing masked. The mask stays empty in lists without ILC_MASK, so code must
// test hasMask() before indexing it.
ImageList::Image ImageList::blank() const
{
    Image im;
    im.argb.assign(static_cast<size_t>(cx_) * cy_, kOpaque);
    im.mask.assign(hasMask() ? static_cast<size_t>(cx_) * cy_ : 0, 0);
    return im;
}

// Refuses pixels that don't fit the list's size, because drawing indexes them without further
// checks. Where the list has masks, the caller must supply one of cx_ * cy_ bytes too.
int ImageList::add(Image image)
{
    if (image.argb.size() != static_cast<size_t>(cx_) * cy_) return -1;
    if (!hasMask()) image.mask.clear();
    // Capacity grows by grow_ images once it is full; with a grow_ of zero or less the vector
    // picks its own growth.
    if (images_.size() == images_.capacity() && grow_ > 0) images_.reserve(images_.size() + static_cast<size_t>(grow_));
    images_.push_back(std::move(image));
    return count() - 1;
}

// The index keeps its meaning, so an overlay that refers to it shows the new image from now on.
bool ImageList::replace(int index, Image image)
{
    if (index < 0 || index >= count() || image.argb.size() != static_cast<size_t>(cx_) * cy_) return false;
    if (!hasMask()) image.mask.clear();
    images_[static_cast<size_t>(index)] = std::move(image);
    return true;
}

bool ImageList::remove(int index)
{
    if (index == -1) {
        images_.clear();
        overlays_.fill(-1);
        return true;
    }
    if (index < 0 || index >= count()) return false;
    images_.erase(images_.begin() + index);
    // Later images move down by one and the overlays follow: after removing image 2, an overlay on
    // image 5 points at 4 and one on image 2 is cleared.
    for (int& o : overlays_) {
        if (o == index) o = -1;
        else if (o > index) --o;
    }
    return true;
}

// Shrinking drops images from the end, growing appends blank ones.
bool ImageList::setCount(int n)
{
    if (n < 0) return false;
    size_t old = images_.size();
    images_.resize(static_cast<size_t>(n));
    for (size_t i = old; i < images_.size(); ++i) images_[i] = blank();
    // With n = 3 an overlay on image 2 stays, while one on image 3 is cleared.
    for (int& o : overlays_)
        if (o >= n) o = -1;
    return true;
}

bool ImageList::resize(int cx, int cy)
{
    if (cx <= 0 || cy <= 0) return false;
    cx_ = cx;
    cy_ = cy;
    // Stored pixel buffers still have the old dimensions, so they must go; this clears the
    // overlays as well.
    remove(-1);
    return true;
}

// Overlays are numbered from 1 and stored from 0. An image of -1 is accepted and empties the slot.
bool ImageList::setOverlay(int image, int overlay)
{
    if (overlay < 1 || overlay > 15 || image < -1 || image >= count()) return false;
    overlays_[static_cast<size_t>(overlay - 1)] = image;
    return true;
}

// Overlay 0 gives -1, which is how render learns that a style asks for no overlay.
int ImageList::overlayImage(int overlay) const
{
    if (overlay < 1 || overlay > 15) return -1;
    int i = overlays_[static_cast<size_t>(overlay - 1)];
    return i < count() ? i : -1;
}

// Overlays go by index, so after a swap they show whatever image now sits at theirs.
bool ImageList::copy(int dst, int src, bool swap)
{
    if (dst < 0 || dst >= count() || src < 0 || src >= count()) return false;
    if (swap) std::swap(images_[static_cast<size_t>(dst)], images_[static_cast<size_t>(src)]);
    else images_[static_cast<size_t>(dst)] = images_[static_cast<size_t>(src)];
    return true;
}

// The caller owns the result. The strip bitmaps are left out, since sharing them would make both
// destructors delete the same handles.
ImageList* ImageList::duplicate() const
{
    auto* copy = new ImageList(cx_, cy_, flags_, grow_);
    copy->images_ = images_;
    copy->overlays_ = overlays_;
    copy->background_ = background_;
    return copy;
}

// Returns the index of the first image added, or -1 if the bitmap can't be read or is narrower
// than one image. Leftover columns are ignored: a width of 40 with 16-pixel images gives two
// images and drops 8 columns.
int ImageList::addBitmap(HBITMAP bitmap, HBITMAP maskBitmap, bool byColour, COLORREF maskColour)
{
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!readBitmap(bitmap, w, h, px) || w < cx_) return -1;
    int mw = 0, mh = 0;
    std::vector<uint32_t> mpx;
    // If the mask bitmap can't be read, the images are still added, with nothing masked by it.
    bool haveMask = hasMask() && maskBitmap && gdi::ReadBitmapPixels(maskBitmap, mw, mh, mpx);
    uint32_t key = fromColourRef(maskColour) & 0xFFFFFF;
    int first = -1;
    for (int n = 0; n < w / cx_; ++n) {
        Image im = blank();
        // A bitmap lower than cy_ leaves the remaining rows opaque black from blank(); a taller
        // one is cut off.
        for (int y = 0; y < std::min(h, cy_); ++y) {
            for (int x = 0; x < cx_; ++x) {
                size_t d = static_cast<size_t>(y) * cx_ + x;
                int sx = n * cx_ + x;
                uint32_t p = px[static_cast<size_t>(y) * w + sx];
                im.argb[d] = p;
                if (!hasMask()) continue;
                // Alpha is left out on both sides, so the key matches by colour alone.
                if (byColour && (p & 0xFFFFFF) == key) {
                    im.mask[d] = 1;
                    im.argb[d] = kOpaque;  // masked pixels become black, as the mask rules expect
                } else if (haveMask && sx < mw && y < mh && (mpx[static_cast<size_t>(y) * mw + sx] & 0xFFFFFF) != 0) {
                    // Any colour but black in the mask bitmap means transparent. Pixels beyond the
                    // mask's edges stay visible.
                    im.mask[d] = 1;
                }
            }
        }
        int index = add(std::move(im));
        if (first < 0) first = index;
    }
    return first;
}

// An icon that can't be read gives an Image with empty argb, which callers must check for.
ImageList::Image ImageList::fromIcon(HICON icon) const
{
    Image im;
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    POINT hot{};
    if (!gdi::GetIconArgb(icon, w, h, argb, hot) || w <= 0 || h <= 0) return im;
    im.argb = scalePixels(argb, w, h, cx_, cy_);
    bool alpha = (flags_ & ILC_COLOR32) != 0;
    if (hasMask()) {
        im.mask.resize(im.argb.size());
        // With an alpha channel only fully transparent pixels are masked; without one the cut is
        // at half, so alpha 127 is masked and 128 is kept. This has to precede the loop below,
        // which overwrites the alpha it reads.
        for (size_t i = 0; i < im.argb.size(); ++i) im.mask[i] = (im.argb[i] >> 24) < (alpha ? 1u : 128u) ? 1 : 0;
    }
    if (!alpha) {
        // Lists without alpha keep the opaque part; the rest is black under the mask.
        for (uint32_t& p : im.argb) p = (p >> 24) >= 128 ? (p | kOpaque) : kOpaque;
    }
    return im;
}

// Draws the image first and its overlay second, both through the same lambda. An empty result
// means the index is out of range.
std::vector<uint32_t> ImageList::render(int index, COLORREF background, COLORREF foreground, UINT style) const
{
    std::vector<uint32_t> out;
    const Image* im = image(index);
    if (!im) return out;
    size_t n = static_cast<size_t>(cx_) * cy_;
    out.assign(n, 0);
    // The mask alone is drawn as white for transparent and black for the rest; without a mask all
    // of it is black. Background, tint and overlay play no part.
    if ((style & ILD_MASK) && !(style & ILD_IMAGE)) {
        for (size_t i = 0; i < n; ++i) out[i] = (hasMask() && im->mask[i]) ? 0xFFFFFFFFu : kOpaque;
        return out;
    }
    // Must come before the CLR_NONE test, because the list's own background may be CLR_NONE.
    if (background == CLR_DEFAULT) background = background_;
    bool throughMask = (style & ILD_TRANSPARENT) || background == CLR_NONE;
    // ILD_IMAGE shows the base image's masked pixels too; the overlay below still obeys its mask.
    bool useMask = hasMask() && !(style & ILD_IMAGE);
    bool alpha = (flags_ & ILC_COLOR32) != 0;
    // ILD_BLEND50 wins if both blend bits are set.
    int blend = (style & ILD_BLEND50) ? 128 : (style & ILD_BLEND25) ? 64 : 0;
    if (foreground == CLR_DEFAULT || foreground == CLR_NONE) foreground = GetSysColor(COLOR_HIGHLIGHT);

    auto layer = [&](const Image& src, bool overlay) {
        for (size_t i = 0; i < n; ++i) {
            bool masked = hasMask() && (useMask || overlay) && src.mask[i];
            uint32_t p = src.argb[i];
            // Lists without ILC_COLOR32 treat stored alpha as meaningless, whatever the source
            // bitmap contained.
            if (!alpha) p |= kOpaque;
            if (masked) {
                // Skipping keeps what out already holds: the base image under an overlay, or
                // transparent zero in the base itself.
                if (overlay || throughMask) continue;
                p = fromColourRef(background);
            } else if (!throughMask && !overlay && (p >> 24) < 255) {
                // With a solid background, translucent pixels are flattened onto it, so the base
                // comes out opaque.
                p = blendOver(p, fromColourRef(background));
            }
            // Fully transparent pixels are not tinted, as they have no visible colour.
            if (blend && (p >> 24)) p = mixTowards(p, foreground, blend);
            out[i] = overlay ? blendOver(p, out[i]) : p;
        }
    };
    layer(*im, false);
    // The overlay number sits in bits 8 to 11 of the style: 0x0200 selects overlay 2.
    int overlay = overlayImage(static_cast<int>((style & ILD_OVERLAYMASK) >> 8));
    if (overlay >= 0) layer(images_[static_cast<size_t>(overlay)], true);
    return out;
}

// dx and dy crop and never scale: zero or less means the full size, and larger values are cut to
// the image.
bool ImageList::draw(int index, HDC dc, int x, int y, int dx, int dy, COLORREF background, COLORREF foreground,
                     UINT style) const
{
    std::vector<uint32_t> px = render(index, background, foreground, style);
    if (px.empty()) return false;
    if (dx <= 0) dx = cx_;
    if (dy <= 0) dy = cy_;
    PaintPixels(dc, px, cx_, cy_, x, y, std::min(dx, cx_), std::min(dy, cy_));
    return true;
}

void ImageList::releaseInfoBitmaps()
{
    if (infoImage_) DeleteObject(infoImage_);
    if (infoMask_) DeleteObject(infoMask_);
    // Cleared so that a second call, or the destructor, doesn't delete the same handles again.
    infoImage_ = infoMask_ = nullptr;
}

// Builds a fresh strip of all images on each successful lookup, after deleting the previous one,
// so handles from an earlier call become invalid. The strip is a snapshot and doesn't follow later
// changes to the list.
bool ImageList::imageInfo(int index, IMAGEINFO* info)
{
    if (!info || !image(index)) return false;
    releaseInfoBitmaps();
    int w = cx_ * count();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the section top-down, matching the row order of argb.
    bi.bmiHeader.biHeight = -cy_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    infoImage_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!infoImage_ || !bits) return false;
    auto* dst = static_cast<uint32_t*>(bits);
    // CreateBitmap expects rows padded to 16 bits: a width of 20 takes 4 bytes, not 3.
    int maskStride = ((w + 15) / 16) * 2;
    std::vector<uint8_t> maskBits(static_cast<size_t>(maskStride) * cy_, 0);
    for (int i = 0; i < count(); ++i) {
        const Image& im = images_[static_cast<size_t>(i)];
        for (int y = 0; y < cy_; ++y) {
            for (int x = 0; x < cx_; ++x) {
                size_t s = static_cast<size_t>(y) * cx_ + x;
                int gx = i * cx_ + x;
                bool masked = hasMask() && im.mask[s];
                dst[static_cast<size_t>(y) * w + gx] = masked ? 0 : im.argb[s];
                // The leftmost pixel is the highest bit: gx = 10 sets 0x20 in byte 1.
                if (masked) maskBits[static_cast<size_t>(y) * maskStride + gx / 8] |= static_cast<uint8_t>(0x80 >> (gx % 8));
            }
        }
    }
    // Lists without masks report a null hbmMask.
    if (hasMask()) infoMask_ = CreateBitmap(w, cy_, 1, 1, maskBits.data());
    info->hbmImage = infoImage_;
    info->hbmMask = infoMask_;
    info->Unused1 = info->Unused2 = 0;
    info->rcImage = RECT{index * cx_, 0, (index + 1) * cx_, cy_};
    return true;
}

void PaintPixels(HDC dc, const std::vector<uint32_t>& argb, int width, int height, int x, int y, int dx, int dy)
{
    // The buffer must cover width by height, otherwise nothing is painted.
    if (argb.size() < static_cast<size_t>(width) * height || width <= 0 || height <= 0) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int row = 0; row < height; ++row) {
        uint32_t* d = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int col = 0; col < width; ++col) {
            uint32_t p = argb[static_cast<size_t>(row) * width + col], a = p >> 24;
            d[col] = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) | ((((p >> 8) & 0xFF) * a / 255) << 8) |
                     ((p & 0xFF) * a / 255);
        }
    }
    cairo_surface_mark_dirty(s);
    // Without a cairo context nothing is drawn, but the surface is still freed below. EndCairo is
    // called only for a context that BeginCairo returned.
    if (cairo_t* cr = gdi::BeginCairo(dc)) {
        cairo_rectangle(cr, x, y, dx, dy);
        cairo_clip(cr);
        cairo_set_source_surface(cr, s, x, y);
        // Nearest keeps pixels unsmoothed if the context maps them at another scale.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        gdi::EndCairo(dc, cr);
    }
    cairo_surface_destroy(s);
}

}  // namespace korvelin::comctl

using korvelin::comctl::ImageList;

// The unnamed fourth argument has no effect; the list starts empty. The size limit bounds one
// image to 4096 * 4096 pixels, or 64 MiB of argb. The caller owns the handle and ends it with
// ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int grow)
{
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    return (new ImageList(cx, cy, flags, grow))->handle();
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    ImageList* list = ImageList::FromHandle(himl);
    if (!list) return FALSE;
    delete list;
    return TRUE;
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST himl)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list ? list->duplicate()->handle() : nullptr;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list ? list->count() : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT count)
{
    ImageList* list = ImageList::FromHandle(himl);
    // Larger counts would turn negative in the cast to int.
    return list && count <= 0x7FFFFFFF && list->setCount(static_cast<int>(count)) ? TRUE : FALSE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list ? list->addBitmap(image, mask, false, 0) : -1;
}

// In a list without ILC_MASK the colour key is ignored and the pixels are added as they are.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF maskColour)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list ? list->addBitmap(image, nullptr, true, maskColour) : -1;
}

// Index -1 appends and returns the new index; otherwise the image at index is replaced and index
// returned.
int ImageList_ReplaceIcon(HIMAGELIST himl, int index, HICON icon)
{
    ImageList* list = ImageList::FromHandle(himl);
    if (!list || index < -1 || index >= list->count()) return -1;
    ImageList::Image im = list->fromIcon(icon);
    if (im.argb.empty()) return -1;
    if (index == -1) return list->add(std::move(im));
    return list->replace(index, std::move(im)) ? index : -1;
}

BOOL ImageList_Replace(HIMAGELIST himl, int index, HBITMAP image, HBITMAP mask)
{
    ImageList* list = ImageList::FromHandle(himl);
    if (!list || index < 0 || index >= list->count()) return FALSE;
    // A temporary list of the same size and flags lets addBitmap do the cutting and masking. Only
    // its first image is used, even if the bitmap holds several.
    ImageList scratch(list->width(), list->height(), list->flags(), 1);
    if (scratch.addBitmap(image, mask, false, 0) < 0) return FALSE;
    // A copy, because image(0) points into the temporary list.
    ImageList::Image im = *scratch.image(0);
    return list->replace(index, std::move(im)) ? TRUE : FALSE;
}

BOOL ImageList_Remove(HIMAGELIST himl, int index)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list && list->remove(index) ? TRUE : FALSE;
}

BOOL ImageList_Copy(HIMAGELIST dst, int iDst, HIMAGELIST src, int iSrc, UINT flags)
{
    ImageList* list = ImageList::FromHandle(dst);
    // Copies run within one list, as documented.
    if (!list || dst != src) return FALSE;
    return list->copy(iDst, iSrc, (flags & ILCF_SWAP) != 0) ? TRUE : FALSE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF colour)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list ? list->setBackground(colour) : CLR_NONE;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list ? list->background() : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int image, int overlay)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list && list->setOverlay(image, overlay) ? TRUE : FALSE;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    ImageList* list = ImageList::FromHandle(himl);
    if (!list || !cx || !cy) return FALSE;
    *cx = list->width();
    *cy = list->height();
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list && list->resize(cx, cy) ? TRUE : FALSE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int index, IMAGEINFO* info)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list && list->imageInfo(index, info) ? TRUE : FALSE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int index, UINT flags)
{
    ImageList* list = ImageList::FromHandle(himl);
    if (!list) return nullptr;
    // CLR_NONE and ILD_TRANSPARENT keep the list's background out of the icon, so masked pixels
    // that no overlay covers have alpha 0, unless flags contain ILD_MASK or ILD_IMAGE.
    std::vector<uint32_t> px = list->render(index, CLR_NONE, CLR_DEFAULT, flags | ILD_TRANSPARENT);
    if (px.empty()) return nullptr;
    return korvelin::gdi::CreateIconFromArgb(list->width(), list->height(), px.data(), POINT{0, 0}, true, false, 0);
}

BOOL ImageList_Draw(HIMAGELIST himl, int index, HDC dc, int x, int y, UINT style)
{
    ImageList* list = ImageList::FromHandle(himl);
    // Zero sizes select the full image, and CLR_DEFAULT selects the list's background and the
    // system highlight colour.
    return list && list->draw(index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style) ? TRUE : FALSE;
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style)
{
    ImageList* list = ImageList::FromHandle(himl);
    return list && list->draw(index, dc, x, y, dx, dy, background, foreground, style) ? TRUE : FALSE;
}

// Returns a new list, owned by the caller, with a single image: the second laid over the first at
// offset (dx, dy). It has a mask and alpha whatever the two sources have.
HIMAGELIST ImageList_Merge(HIMAGELIST himl1, int i1, HIMAGELIST himl2, int i2, int dx, int dy)
{
    ImageList* a = ImageList::FromHandle(himl1);
    ImageList* b = ImageList::FromHandle(himl2);
    if (!a || !b || !a->image(i1) || !b->image(i2)) return nullptr;
    // The merged image covers both; offsets may be negative.
    int left = std::min(0, dx), top = std::min(0, dy);
    // Two 16 by 16 images with dx = 8 and dy = -4 span 0..24 by -4..16, so the result is 24 by 20,
    // with the first image at (0, 4) and the second at (8, 0).
    int right = std::max(a->width(), dx + b->width()), bottom = std::max(a->height(), dy + b->height());
    int w = right - left, h = bottom - top;
    auto* merged = new ImageList(w, h, ILC_MASK | ILC_COLOR32, 1);
    ImageList::Image out;
    out.argb.assign(static_cast<size_t>(w) * h, 0);
    // Starts fully masked; put unmasks the pixels it draws.
    out.mask.assign(static_cast<size_t>(w) * h, 1);
    auto put = [&](const ImageList& list, int index, int ox, int oy) {
        std::vector<uint32_t> px = list.render(index, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT);
        for (int y = 0; y < list.height(); ++y) {
            for (int x = 0; x < list.width(); ++x) {
                uint32_t p = px[static_cast<size_t>(y) * list.width() + x];
                if (!(p >> 24)) continue;
                // Subtracting left and top makes ox and oy non-negative, which keeps this index
                // inside the merged image.
                size_t d = static_cast<size_t>(y + oy) * w + (x + ox);
                out.argb[d] = korvelin::comctl::blendOver(p, out.argb[d]);
                out.mask[d] = 0;
            }
        }
    };
    // The order matters: the second image has to be put last to end up on top.
    put(*a, i1, -left, -top);
    put(*b, i2, dx - left, dy - top);
    merged->add(std::move(out));
    return merged->handle();
}
