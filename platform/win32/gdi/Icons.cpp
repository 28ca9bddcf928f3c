/*
 * Keeps icons and cursors as straight-alpha pixel pictures and converts them to and from the
 * colour and mask bitmaps of ICONINFO. A handle is the address of its record, and one
 * mutex-guarded table owns the records. Creation, from raw pixels, from bitmaps or by copying,
 * ends in CreateIconFromArgb, which registers the record. The other calls find it again through
 * lookup, which refuses handles that are not in the table. DrawIconEx scales and blends the stored
 * pixels straight onto the target surface.
 */
#include "win32/gdi/Icons.h"

#include "win32/gdi/Bitmap.h"
#include "win32/gdi/DeviceContextState.h"

#include <cairo.h>

#include <memory>
#include <mutex>
#include <unordered_map>

// CreateIconFromArgb fills a record before registering it, so a registered one has positive sizes
// and exactly width * height pixels in argb.
struct HICON__ {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // straight alpha
    POINT hotSpot{0, 0};
    bool isIcon = true;
    // Makes DestroyIcon succeed without removing the record. CopyIcon clears it on the copy.
    bool shared = false;
    UINT systemId = 0;
};

namespace korvelin::gdi {

namespace {

// The map holds unique_ptr values, so a rehash does not move the records and the handles stay
// valid.
struct IconTable {
    std::mutex lock;
    std::unordered_map<HICON, std::unique_ptr<HICON__>> icons;
};

IconTable& icons()
{
    // Allocated once and not deleted, so the table can still be used while static objects are
    // destroyed at exit.
    static IconTable* t = new IconTable;
    return *t;
}

// The lock is released on return. The pointer stays good until DestroyIcon erases the entry, so
// callers must not use it after that.
HICON__* lookup(HICON icon)
{
    if (!icon) return nullptr;
    IconTable& t = icons();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.icons.find(icon);
    return it == t.icons.end() ? nullptr : it->second.get();
}

HICON add(std::unique_ptr<HICON__> icon)
{
    // Taken before the move, which leaves `icon` empty.
    HICON h = icon.get();
    IconTable& t = icons();
    std::lock_guard<std::mutex> g(t.lock);
    t.icons[h] = std::move(icon);
    return h;
}

}  // namespace

HICON CreateIconFromArgb(int width, int height, const uint32_t* argb, POINT hotSpot, bool isIcon, bool shared, UINT systemId)
{
    if (width <= 0 || height <= 0 || !argb) return nullptr;
    auto icon = std::make_unique<HICON__>();
    icon->width = width;
    icon->height = height;
    // The cast makes the product a size_t, so large sizes do not overflow int. The caller must
    // supply that many pixels.
    icon->argb.assign(argb, argb + static_cast<size_t>(width) * height);
    icon->hotSpot = hotSpot;
    icon->isIcon = isIcon;
    icon->shared = shared;
    icon->systemId = systemId;
    return add(std::move(icon));
}

// Hands out a copy of the pixels, which outlives the icon. The outputs stay untouched for an
// unknown handle.
bool GetIconArgb(HICON handle, int& width, int& height, std::vector<uint32_t>& argb, POINT& hotSpot)
{
    HICON__* icon = lookup(handle);
    if (!icon) return false;
    width = icon->width;
    height = icon->height;
    argb = icon->argb;
    hotSpot = icon->hotSpot;
    return true;
}

UINT IconSystemId(HICON handle)
{
    HICON__* icon = lookup(handle);
    return icon ? icon->systemId : 0;
}

bool IsIcon(HICON handle) { return lookup(handle) != nullptr; }

}  // namespace korvelin::gdi

using namespace korvelin::gdi;

HICON CreateIconIndirect(PICONINFO info)
{
    if (!info || (!info->hbmColor && !info->hbmMask)) return nullptr;
    int w = 0, h = 0, mw = 0, mh = 0;
    std::vector<uint32_t> color, mask;
    // Both bitmaps are read before anything is registered, so a failed read leaves no icon behind.
    if (info->hbmColor && !ReadBitmapPixels(info->hbmColor, w, h, color)) return nullptr;
    if (info->hbmMask && !ReadBitmapPixels(info->hbmMask, mw, mh, mask)) return nullptr;
    std::vector<uint32_t> argb;
    if (!info->hbmColor) {
        // A monochrome icon: the mask's upper half is AND, the lower half XOR.
        w = mw;
        // Both halves share one bitmap: a mask 32 wide and 64 high gives a 32 by 32 icon, and the
        // XOR bit of pixel i lies w * h pixels further on.
        h = mh / 2;
        argb.resize(static_cast<size_t>(w) * h);
        for (int i = 0; i < w * h; ++i) {
            bool andBit = (mask[i] & 0xFFFFFF) != 0, xorBit = (mask[static_cast<size_t>(i) + w * h] & 0xFFFFFF) != 0;
            // A set AND bit wins whatever the XOR bit says. Otherwise XOR picks opaque white or
            // opaque black.
            argb[i] = andBit ? 0 : (xorBit ? 0xFFFFFFFFu : 0xFF000000u);
        }
    } else {
        argb.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t i = static_cast<size_t>(y) * w + x;
                // Pixels beyond the edge of a smaller mask count as opaque.
                bool transparent = !mask.empty() && x < mw && y < mh && (mask[static_cast<size_t>(y) * mw + x] & 0xFFFFFF) != 0;
                // The colour bitmap's own alpha byte is overridden: a pixel ends up either fully
                // opaque or zero.
                argb[i] = transparent ? 0 : (0xFF000000u | color[i]);
            }
    }
    return CreateIconFromArgb(w, h, argb.data(), POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)},
                              info->fIcon != FALSE, false, 0);
}

BOOL GetIconInfo(HICON handle, PICONINFO info)
{
    HICON__* icon = lookup(handle);
    if (!icon || !info) return FALSE;
    info->fIcon = icon->isIcon;
    info->xHotspot = static_cast<DWORD>(icon->hotSpot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotSpot.y);
    info->hbmColor = CreateBitmap(icon->width, icon->height, 1, 32, nullptr);
    info->hbmMask = CreateBitmap(icon->width, icon->height, 1, 1, nullptr);
    std::vector<uint8_t> colorBits(static_cast<size_t>(icon->width) * icon->height * 4);
    for (size_t i = 0; i < icon->argb.size(); ++i) {
        uint32_t c = icon->argb[i];
        // A 32-bit DIB stores each pixel as blue, green, red, alpha. Four bytes per pixel also
        // means rows need no padding.
        colorBits[i * 4] = c & 0xFF;
        colorBits[i * 4 + 1] = (c >> 8) & 0xFF;
        colorBits[i * 4 + 2] = (c >> 16) & 0xFF;
        colorBits[i * 4 + 3] = (c >> 24) & 0xFF;
    }
    BITMAPINFO bi{};
    // The negative height declares the rows top-down, the order in which argb is stored.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), icon->width, -icon->height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBits(nullptr, info->hbmColor, 0, static_cast<UINT>(icon->height), colorBits.data(), &bi, DIB_RGB_COLORS);
    for (size_t i = 0; i < icon->argb.size(); ++i) {
        // Alpha below 128 becomes white, a set mask bit, which CreateIconIndirect reads back as
        // transparent. Partial alpha is thus cut to on or off in the mask.
        uint32_t m = (icon->argb[i] >> 24) < 128 ? 0xFFFFFF : 0;
        colorBits[i * 4] = colorBits[i * 4 + 1] = colorBits[i * 4 + 2] = static_cast<uint8_t>(m & 0xFF);
    }
    SetDIBits(nullptr, info->hbmMask, 0, static_cast<UINT>(icon->height), colorBits.data(), &bi, DIB_RGB_COLORS);
    return TRUE;
}

BOOL DestroyIcon(HICON handle)
{
    HICON__* icon = lookup(handle);
    if (!icon) return FALSE;
    if (icon->shared) return TRUE;
    // lookup has already let go of the mutex. Calling it with the lock held would deadlock, as
    // std::mutex is not recursive.
    IconTable& t = korvelin::gdi::icons();
    std::lock_guard<std::mutex> g(t.lock);
    t.icons.erase(handle);
    return TRUE;
}

BOOL DestroyCursor(HICON cursor) { return DestroyIcon(cursor); }

HICON CopyIcon(HICON handle)
{
    HICON__* icon = lookup(handle);
    if (!icon) return nullptr;
    return CreateIconFromArgb(icon->width, icon->height, icon->argb.data(), icon->hotSpot, icon->isIcon, false, icon->systemId);
}

// The animation step and the flicker-free brush are unnamed parameters and have no effect.
BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH, UINT flags)
{
    HICON__* icon = lookup(handle);
    Canvas c(dc);
    if (!icon || !c) return FALSE;
    if (width == 0) width = icon->width;
    if (height == 0) height = icon->height;
    // Comes after the zero checks, so the 32 by 32 size also overrides sizes the caller gave.
    if (flags & DI_DEFAULTSIZE) {
        width = 32;
        height = 32;
    }
    RECT target = c.toSurface(RECT{x, y, x + width, y + height});
    c.forEachPixel(target, [&](int px, int py, uint32_t& p) {
        // Nearest-pixel scaling: a 32-pixel icon drawn 16 wide takes source column 5 * 32 / 16 =
        // 10 for target column 5.
        int u = (px - target.left) * icon->width / width, v = (py - target.top) * icon->height / height;
        uint32_t s = icon->argb[static_cast<size_t>(v) * icon->width + u];
        uint32_t a = s >> 24;
        // With DI_MASK alone the mask itself is painted, black where the icon is opaque and white
        // where it is transparent.
        if ((flags & DI_NORMAL) == DI_MASK) {
            p = a >= 128 ? 0xFF000000u : 0xFFFFFFFFu;
            return;
        }
        if (a == 0) return;
        // Adding 127 rounds to the nearest value. Source 200 over 100 at alpha 128 gives (25600 +
        // 12700 + 127) / 255 = 150.
        auto blend = [a](uint32_t src, uint32_t dst) { return (src * a + dst * (255 - a) + 127) / 255; };
        uint32_t r = blend((s >> 16) & 0xFF, (p >> 16) & 0xFF), g = blend((s >> 8) & 0xFF, (p >> 8) & 0xFF), b = blend(s & 0xFF, p & 0xFF);
        p = 0xFF000000u | (r << 16) | (g << 8) | b;
    });
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
