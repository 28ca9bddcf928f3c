/*
 * Shows 32-bit pixels in X windows. Describe records a window's visual and graphics context,
 * Pixels hands out memory to fill, Put sends that memory to the window, and Forget ends the
 * record. Windows whose visual takes the words unchanged share one XImage, in memory shared with
 * the server where that works; the others fill a private buffer that is converted pixel by pixel.
 * Both the picture and pitch_ are reused between windows, so each Put must follow the Pixels call
 * for the same window.
 */
#include "d3d8/X11WindowImage.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace korvelin::d3d {

struct X11WindowImage::Window {
    unsigned long xid = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    // The visual takes B, G, R, X words in the machine's byte order as they are.
    bool direct = false;
};

// The one picture all windows draw through. Width and height are what the XImage can hold, which
// may be more than the current window needs; they do not describe private_.
struct X11WindowImage::Image {
    XImage* image = nullptr;  // for direct windows
    XShmSegmentInfo segment{};
    bool shared = false;
    int depth = 0;
    int width = 0;
    int height = 0;
    bool putPending = false;      // a shared picture the server may still be reading
    std::vector<uint8_t> private_;  // for windows that need their pixels converted
};

namespace {

constexpr int kNativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// Attaches the segment on the server; false when the server cannot (another machine, other rights).
// The request is a checked one on the display's XCB connection: its answer or error comes back to
// this call alone, so the process's error handler and the requests other threads send on the
// display go on as they are.
bool AttachSegment(Display* display, XShmSegmentInfo* segment)
{
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (!connection)
        return false;
    // The id is made by hand because the request bypasses XShmAttach. It goes into shmseg only on
    // success, where XShmPutImage and XShmDetach look for it.
    const xcb_shm_seg_t id = xcb_generate_id(connection);
    if (id == static_cast<xcb_shm_seg_t>(-1))
        return false;
    const xcb_void_cookie_t cookie =
        xcb_shm_attach_checked(connection, id, static_cast<uint32_t>(segment->shmid), segment->readOnly ? 1 : 0);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        return false;
    }
    segment->shmseg = id;
    return true;
}

// Moves an 8-bit channel into the bits of `mask`.
unsigned long Channel(uint32_t value8, unsigned long mask)
{
    // An empty mask has no lowest set bit, and the shift below would be as wide as the type.
    if (!mask)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // For a mask of 0xf800 the shift is 11 and the width 5, so 0xff becomes 31 and then 0xf800. A
    // ten-bit channel shifts left by 2 instead, giving 0x3fc for 0xff.
    const unsigned long v = bits >= 8 ? (static_cast<unsigned long>(value8) << (bits - 8)) : (value8 >> (8 - bits));
    return (v << shift) & mask;
}

// Depth alone does not tell the storage size: a depth of 24 may be kept in 24 or 32 bits per
// pixel.
bool ThirtyTwoBitPixels(Display* display, int depth)
{
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            found = formats[i].bits_per_pixel == 32;
    if (formats)
        XFree(formats);
    return found;
}

void DestroyImage(Display* display, XImage*& image, XShmSegmentInfo& segment, bool& shared)
{
    if (!image)
        return;
    if (shared) {
        XShmDetach(display, &segment);
        // Waits until the server has handled the detach and every put before it, so that it is
        // done with the memory before it is unmapped here.
        XSync(display, False);
        XDestroyImage(image);  // the shared memory is not the image's to free
        shmdt(segment.shmaddr);
        segment = {};
    } else {
        XDestroyImage(image);  // frees the pixels too
    }
    image = nullptr;
    shared = false;
}

}  // namespace

X11WindowImage::X11WindowImage(_XDisplay* display, bool sharedMemory)
    : display_(display), shareMemory_(sharedMemory), image_(std::make_unique<Image>())
{
}

// Talks to the server when a picture exists, so the display must still be open.
X11WindowImage::~X11WindowImage() { DestroyImage(display_, image_->image, image_->segment, image_->shared); }

X11WindowImage::Window* X11WindowImage::Describe(unsigned long xid)
{
    XWindowAttributes attributes{};
    if (!xid || !XGetWindowAttributes(display_, xid, &attributes) || !attributes.visual)
        return nullptr;
    auto* window = new Window;
    window->xid = xid;
    window->visual = attributes.visual;
    window->depth = attributes.depth;
    const Visual* v = attributes.visual;
    // These masks mean words of the form 0x00RRGGBB, the same as the pixels callers write, so
    // nothing needs converting.
    window->direct = v->c_class == TrueColor && (attributes.depth == 24 || attributes.depth == 32) &&
                     v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff &&
                     ThirtyTwoBitPixels(display_, attributes.depth);
    window->gc = XCreateGC(display_, xid, 0, nullptr);
    if (!window->gc) {
        delete window;
        return nullptr;
    }
    return window;
}

// Frees the record and its graphics context only; the shared picture stays for other windows.
void X11WindowImage::Forget(Window* window)
{
    if (!window)
        return;
    XFreeGC(display_, window->gc);
    XFlush(display_);
    delete window;
}

unsigned long X11WindowImage::Xid(const Window* window) { return window ? window->xid : 0; }

bool X11WindowImage::SharesMemory() const { return image_->shared; }

// Makes room for the picture and sets pitch_ to match. On failure a direct window is left with no
// image, which Put then refuses.
bool X11WindowImage::Allocate(Window* window, int width, int height)
{
    Image& im = *image_;
    if (!window->direct) {
        pitch_ = width * 4;
        im.private_.resize(static_cast<size_t>(pitch_) * static_cast<size_t>(height));
        return true;
    }
    // A larger picture is kept and its own pitch used: an image 800 pixels wide serves a 640 pixel
    // window with rows of 3200 bytes, not 2560.
    if (im.image && im.depth == window->depth && im.width >= width && im.height >= height) {
        pitch_ = im.image->bytes_per_line;
        return true;
    }
    // A larger picture or a window of another depth: a new image, as large as any before.
    const int w = im.depth == window->depth ? std::max(im.width, width) : width;
    // Growing each side separately keeps windows of different shapes from replacing the image in
    // turn: 800x600 followed by 640x700 gives 800x700.
    const int h = im.depth == window->depth ? std::max(im.height, height) : height;
    DestroyImage(display_, im.image, im.segment, im.shared);
    im.putPending = false;
    im.width = im.height = 0;
    const auto depth = static_cast<unsigned>(window->depth);
    // The server reads shared memory directly and nobody reorders the words, so its byte order
    // must be the machine's.
    if (shareMemory_ && ImageByteOrder(display_) == kNativeByteOrder && XShmQueryExtension(display_)) {
        XImage* image = XShmCreateImage(display_, window->visual, depth, ZPixmap, nullptr, &im.segment,
                                        static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (image && image->bits_per_pixel == 32) {
            const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h);
            im.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* address = im.segment.shmid >= 0 ? shmat(im.segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (address != reinterpret_cast<void*>(-1)) {
                im.segment.shmaddr = image->data = static_cast<char*>(address);
                im.segment.readOnly = False;
                const bool attached = AttachSegment(display_, &im.segment);
                // The segment goes once both sides have let go of it.
                shmctl(im.segment.shmid, IPC_RMID, nullptr);
                if (attached) {
                    im.image = image;
                    im.shared = true;
                } else {
                    shmdt(address);
                }
            } else if (im.segment.shmid >= 0) {
                // Mapping failed, and a System V segment would otherwise outlive the process.
                shmctl(im.segment.shmid, IPC_RMID, nullptr);
            }
        }
        if (!im.shared) {
            if (image)
                XDestroyImage(image);
            im.segment = {};
            // Later allocations go straight to the ordinary image instead of repeating the failed
            // attempt.
            shareMemory_ = false;  // the server takes no shared pictures from us
        }
    }
    if (!im.image) {
        XImage* image = XCreateImage(display_, window->visual, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 32, 0);
        if (!image)
            return false;
        if (image->bits_per_pixel != 32) {
            XDestroyImage(image);
            return false;
        }
        // Must come from malloc, since XDestroyImage releases the pixels with free.
        image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h)));
        if (!image->data) {
            XDestroyImage(image);
            return false;
        }
        // The words are the machine's; XPutImage reorders them for a server of the other order.
        image->byte_order = kNativeByteOrder;
        im.image = image;
    }
    im.depth = window->depth;
    im.width = w;
    im.height = h;
    pitch_ = im.image->bytes_per_line;
    return true;
}

// Returns the memory to fill, or null. Rows are pitch_ bytes apart, and the pointer holds only
// until the next call, which may replace the memory.
uint8_t* X11WindowImage::Pixels(Window* window, int width, int height)
{
    if (!window || width <= 0 || height <= 0 || !Allocate(window, width, height))
        return nullptr;
    Image& im = *image_;
    if (!window->direct)
        return im.private_.data();
    // The last shared put asked for no completion event, so a round trip is what tells that the
    // server has finished reading. Writing earlier could change the picture still being shown.
    if (im.putPending) {
        XSync(display_, False);
        im.putPending = false;
    }
    return reinterpret_cast<uint8_t*>(im.image->data);
}

bool X11WindowImage::Put(Window* window, int x, int y, int width, int height, bool opaque)
{
    Image& im = *image_;
    if (!window || width <= 0 || height <= 0)
        return false;
    if (!window->direct)
        return PutConverted(window, x, y, width, height);
    if (!im.image || width > im.width || height > im.height || window->depth != im.depth)
        return false;
    // In a 32-bit deep window the top byte can act as transparency for a compositor, so it is
    // filled: 0x00336699 becomes 0xff336699. This changes the caller's pixels in place.
    if (opaque && window->depth == 32) {
        for (int row = 0; row < height; ++row) {
            auto* p = reinterpret_cast<uint32_t*>(im.image->data + static_cast<ptrdiff_t>(row) * im.image->bytes_per_line);
            for (int i = 0; i < width; ++i)
                p[i] |= 0xff000000u;
        }
    }
    if (im.shared) {
        XShmPutImage(display_, window->xid, window->gc, im.image, 0, 0, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        // XPutImage needs no such mark, because it has taken its copy of the pixels when it
        // returns.
        im.putPending = true;
    } else {
        XPutImage(display_, window->xid, window->gc, im.image, 0, 0, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
    XFlush(display_);
    return true;
}

// Reads private_ with the pitch_ left by the last Pixels call, so the size must not exceed the one
// given there.
bool X11WindowImage::PutConverted(Window* window, int x, int y, int width, int height)
{
    // Any other visual: every pixel into the window's format, in one pass.
    XImage* image = XCreateImage(display_, window->visual, static_cast<unsigned>(window->depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image)
        return false;
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height)));
    if (!image->data) {
        XDestroyImage(image);
        return false;
    }
    const Visual* v = window->visual;
    for (int row = 0; row < height; ++row) {
        const auto* p = reinterpret_cast<const uint32_t*>(image_->private_.data() + static_cast<size_t>(row) * pitch_);
        for (int i = 0; i < width; ++i) {
            const uint32_t c = p[i];
            // XPutPixel follows the image's own pixel size and byte order, so this loop serves
            // 16-bit visuals as well as deeper ones.
            XPutPixel(image, i, row,
                      Channel((c >> 16) & 0xff, v->red_mask) | Channel((c >> 8) & 0xff, v->green_mask) |
                          Channel(c & 0xff, v->blue_mask));
        }
    }
    XPutImage(display_, window->xid, window->gc, image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    // Frees the malloc'd pixels too; XPutImage no longer needs them.
    XDestroyImage(image);
    XFlush(display_);
    return true;
}

}  // namespace korvelin::d3d
