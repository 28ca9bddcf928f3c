// Text through Pango: the layout of a string in a box as a StringFormat asks, for drawing and
// measuring alike (inside the layer only).
//
// Lines get the padding of a sixth of the em on either side unless the format is the typographic
// one; they wrap at words inside the box's width (less the padding) unless wrapping is off;
// ellipsis trimming shortens the last visible line; text is clipped to the box unless NoClip is
// set or the box has no size. A zero width or height means no limit in that direction; the
// alignments then place the text around the box's origin.
#pragma once

#include "gdiplus/Enums.h"
#include "gdiplus/GdiplusTypes.h"

#include <string>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace Gdiplus {
class Font;
class StringFormat;
}  // namespace Gdiplus

namespace korvelin::gdiplus {

struct TextExtent {
    Gdiplus::RectF box;
    int codepointsFitted = 0;
    int linesFilled = 0;
};

class TextLayout {
public:
    TextLayout(const WCHAR* text, int length, const Gdiplus::Font& font, const Gdiplus::RectF& box,
               const Gdiplus::StringFormat* format, Gdiplus::TextRenderingHint hint);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    TextExtent measure() const { return extent_; }
    // Draws with the current source of `cr`, whose matrix maps world coordinates.
    void draw(cairo_t* cr) const;

private:
    PangoLayout* layout_ = nullptr;
    double originX_ = 0, originY_ = 0;  // where the layout's top-left goes
    bool clip_ = false;
    Gdiplus::RectF clipBox_;
    TextExtent extent_;
};

// Line spacing of the family at an em size in pixels, and the em size that gives a cell
// (ascent plus descent) height of one pixel.
double FontLineSpacing(const std::string& families, int style, double emPixels);
double FontEmPerCell(const std::string& families, int style);
// Whether fontconfig has a family of this name.
bool FontFamilyInstalled(const std::string& utf8Name);

}  // namespace korvelin::gdiplus
