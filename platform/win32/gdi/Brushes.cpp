/*
 * Creates brush objects and tells drawing code what a brush handle paints with. The creation calls
 * end in RegisterObject, which takes over the new object and gives the handle; GetBrushInfo later
 * turns that handle back into a style, a colour and perhaps a pattern. Pattern pixels are read
 * from the bitmap once, at creation, and belong to the brush from then on.
 */
#include "win32/gdi/Brushes.h"

#include "win32/gdi/Bitmap.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/gdi/SystemColors.h"

#include <vector>

namespace korvelin::gdi {

namespace {

struct BrushObject : HBRUSH__, GdiObject {
    LOGBRUSH lb{};
    int pw = 0, ph = 0;
    std::vector<uint32_t> pattern;
    BrushObject() : GdiObject(OBJ_BRUSH) {}
    HGDIOBJ handle() override { return static_cast<HBRUSH__*>(this); }
    int describe(int size, void* buffer) override
    {
        if (!buffer) return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        std::memcpy(buffer, &lb, sizeof(LOGBRUSH));
        return sizeof(LOGBRUSH);
    }
};

}  // namespace

bool GetBrushInfo(HBRUSH brush, BrushInfo& info)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    // Small values are a system colour index plus one, not pointers, so they must be caught before
    // the object lookup: 6 gives GetSysColor(5). The pattern sizes are left as the caller had
    // them.
    if (v >= 1 && v <= 31) {
        info.style = BS_SOLID;
        info.color = GetSysColor(static_cast<int>(v - 1));
        info.pattern = nullptr;
        return true;
    }
    auto* b = LookupObject<BrushObject>(brush, OBJ_BRUSH);
    if (!b) return false;
    info.style = b->lb.lbStyle;
    info.color = b->lb.lbColor;
    info.patternWidth = b->pw;
    info.patternHeight = b->ph;
    // The pointer leads into the brush's own vector, so it must not be used after the brush is
    // gone.
    info.pattern = b->pattern.empty() ? nullptr : b->pattern.data();
    return true;
}

void SetSolidBrushColor(HBRUSH brush, COLORREF color)
{
    if (auto* b = LookupObject<BrushObject>(brush, OBJ_BRUSH)) b->lb.lbColor = color;
}

}  // namespace korvelin::gdi

using namespace korvelin::gdi;

HBRUSH CreateSolidBrush(COLORREF color)
{
    LOGBRUSH lb{BS_SOLID, color & 0xFFFFFF, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush) return nullptr;
    // For a pattern brush lbHatch carries the bitmap handle, and lbColor is ignored.
    if (brush->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    LOGBRUSH lb = *brush;
    // Hatched brushes draw as their solid colour.
    if (lb.lbStyle == BS_HATCHED) lb.lbStyle = BS_SOLID;
    if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL) return nullptr;
    return korvelin::AnswerNotEnoughMemory<HBRUSH>(nullptr, [&] {
        auto obj = std::make_unique<BrushObject>();
        obj->lb = lb;
        return static_cast<HBRUSH>(RegisterObject(std::move(obj)));
    });
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    return korvelin::AnswerNotEnoughMemory<HBRUSH>(nullptr, [&]() -> HBRUSH {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (!ReadBitmapPixels(bitmap, w, h, px)) return nullptr;
        auto obj = std::make_unique<BrushObject>();
        // The handle is kept only for describe to report; painting uses the copied pixels.
        obj->lb = LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
        obj->pw = w;
        obj->ph = h;
        obj->pattern = std::move(px);
        return static_cast<HBRUSH>(RegisterObject(std::move(obj)));
    });
}
