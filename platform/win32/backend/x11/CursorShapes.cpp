/*
 * Turns cursor handles into X cursors and caches them. A request goes one of three ways: a null
 * handle to an invisible cursor, a system id to a cursor-font glyph, and other handles to an image
 * uploaded through Render, with the arrow as fallback when that fails. The object owns the cursors
 * it hands out, so callers must not free them, and the display must still be open when it is
 * destroyed.
 */
#include "win32/backend/x11/CursorShapes.h"

#include "win32/gdi/Icons.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrender.h>

#include <bit>

namespace korvelin::x11 {

namespace {

// The cursor-font glyph nearest to each system cursor.
unsigned int fontGlyph(UINT id)
{
    switch (id) {
    case 32513: return XC_xterm;              // IDC_IBEAM
    case 32514: return XC_watch;              // IDC_WAIT
    case 32515: return XC_crosshair;          // IDC_CROSS
    case 32516: return XC_sb_up_arrow;        // IDC_UPARROW
    case 32642: return XC_bottom_right_corner;  // IDC_SIZENWSE
    case 32643: return XC_bottom_left_corner;   // IDC_SIZENESW
    case 32644: return XC_sb_h_double_arrow;  // IDC_SIZEWE
    case 32645: return XC_sb_v_double_arrow;  // IDC_SIZENS
    case 32646: return XC_fleur;              // IDC_SIZEALL
    case 32648: return XC_X_cursor;           // IDC_NO
    case 32649: return XC_hand2;              // IDC_HAND
    case 32650: return XC_watch;              // IDC_APPSTARTING
    case 32651: return XC_question_arrow;     // IDC_HELP
    default: return XC_left_ptr;              // IDC_ARROW and anything else
    }
}

}  // namespace

CursorShapes::CursorShapes(Display* display) : display_(display) {}

CursorShapes::~CursorShapes()
{
    for (auto& [id, c] : system_) XFreeCursor(display_, c);
    for (auto& [h, m] : pixels_)
        if (m.cursor) XFreeCursor(display_, m.cursor);
    if (hidden_) XFreeCursor(display_, hidden_);
}

Cursor CursorShapes::For(HCURSOR cursor, UINT systemId)
{
    if (!cursor) {
        // A 1x1 bitmap with its bit clear serves as both shape and mask, and an empty mask draws
        // nothing. The pixmap is not needed once the cursor exists.
        if (!hidden_) {
            Window root = DefaultRootWindow(display_);
            char bits = 0;
            Pixmap empty = XCreateBitmapFromData(display_, root, &bits, 1, 1);
            XColor black{};
            hidden_ = XCreatePixmapCursor(display_, empty, empty, &black, &black, 0, 0);
            XFreePixmap(display_, empty);
        }
        return hidden_;
    }
    if (systemId) return system(systemId);
    Cursor c = fromPixels(cursor);
    // 32512 has no case in fontGlyph and so takes its default, the arrow.
    return c ? c : system(32512);
}

Cursor CursorShapes::system(UINT systemId)
{
    auto it = system_.find(systemId);
    if (it != system_.end()) return it->second;
    Cursor c = XCreateFontCursor(display_, fontGlyph(systemId));
    system_[systemId] = c;
    return c;
}

Cursor CursorShapes::fromPixels(HCURSOR cursor)
{
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    POINT hot{};
    if (!gdi::GetIconArgb(reinterpret_cast<HICON>(cursor), width, height, argb, hot) || width <= 0 || height <= 0 ||
        argb.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return 0;
    // A handle may be reused for other pixels after its cursor was destroyed.
    auto it = pixels_.find(cursor);
    if (it != pixels_.end() && it->second.argb == argb) return it->second.cursor;

    int eventBase = 0, errorBase = 0;
    // Without Render or its ARGB32 format nothing is cached, and For shows the arrow.
    if (!XRenderQueryExtension(display_, &eventBase, &errorBase)) return 0;
    XRenderPictFormat* format = XRenderFindStandardFormat(display_, PictStandardARGB32);
    if (!format) return 0;
    Window root = DefaultRootWindow(display_);
    Pixmap pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(width), static_cast<unsigned>(height), 32);
    XImage* image = XCreateImage(display_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(argb.data()),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    // Render takes premultiplied pixels.
    std::vector<uint32_t> premultiplied(argb.size());
    // The added 127 rounds to the nearest value. Half-transparent red, 0x80FF0000, has a = 128;
    // its red becomes (255 * 128 + 127) / 255 = 128 and the pixel 0x80800000.
    for (size_t i = 0; i < argb.size(); ++i) {
        uint32_t p = argb[i], a = p >> 24;
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        premultiplied[i] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
    // The image now reads the premultiplied copy. `argb` stays as it was read, because the cache
    // compares it with the pixels of the next request.
    image->data = reinterpret_cast<char*>(premultiplied.data());
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // A GC works only with drawables of its own depth, so it is made for the 32-bit pixmap and not
    // for the root window.
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    // XDestroyImage would free the pixels, which belong to a vector, so they are detached first.
    image->data = nullptr;
    XDestroyImage(image);
    Picture picture = XRenderCreatePicture(display_, pixmap, format, 0, nullptr);
    Cursor c = XRenderCreateCursor(display_, picture, static_cast<unsigned>(hot.x), static_cast<unsigned>(hot.y));
    XRenderFreePicture(display_, picture);
    XFreePixmap(display_, pixmap);
    // `it` is still valid, as the map has not changed since the lookup. The server keeps a freed
    // cursor's shape while a window still uses it.
    if (it != pixels_.end()) {
        if (it->second.cursor) XFreeCursor(display_, it->second.cursor);
        it->second = Made{std::move(argb), c};
    } else {
        pixels_.emplace(cursor, Made{std::move(argb), c});
    }
    return c;
}

}  // namespace korvelin::x11
