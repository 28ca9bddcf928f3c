// Gdiplus::Font: a family, an em size in a unit, and a style.
#pragma once

#include "gdiplus/FontFamily.h"
#include "win32/gdi/Font.h"

namespace Gdiplus {

class Graphics;

class Font {
public:
    // From a GDI font description: a negative height is the em size, a positive one the cell
    // height, in pixels; weights of 600 and more are bold. An unknown face takes the default
    // sans-serif family, as GDI's font mapper would. The size is in world units.
    Font(HDC hdc, const LOGFONTA* logfont);
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    // An unknown family falls back to FontFamily::GenericSansSerif.
    Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
         const FontCollection* fontCollection = nullptr);

    Font* Clone() const;
    Status GetFamily(FontFamily* family) const;
    REAL GetSize() const { return size_; }
    Unit GetUnit() const { return unit_; }
    INT GetStyle() const { return style_; }
    // Line spacing in the graphics' units, or in pixels at the resolution.
    REAL GetHeight(const Graphics* graphics) const;
    REAL GetHeight(REAL dpi) const;
    BOOL IsAvailable() const;
    Status GetLastStatus() const;

    // The em size in pixels at 96 dots per inch.
    double emPixels() const;
    const FontFamily& family() const { return family_; }

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

private:
    Status setStatus(Status s) const;

    FontFamily family_;
    REAL size_ = 0;
    INT style_ = FontStyleRegular;
    Unit unit_ = UnitPoint;
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
