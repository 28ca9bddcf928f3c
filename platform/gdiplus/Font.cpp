/*
 * Builds fonts from a GDI description, a family object or a family name, and turns their em size
 * into pixels and line heights. The constructors check that GDI+ is started before they look at
 * their arguments, and leave a failure in lastResult_, which GetLastStatus hands out once and
 * clears. The family they settle on supplies the fontconfig list that the measuring functions work
 * from.
 */
#include "gdiplus/Font.h"

#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/TextLayout.h"
#include "win32/kernel/CodePage.h"

#include <cstring>

namespace Gdiplus {

namespace {

constexpr double kDpi = 96.0;
constexpr LONG kBoldWeight = 600;
constexpr double kDefaultEmPixels = 12.0;  // lfHeight 0

// Pixels per unit at the given resolution: 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels.
double unitToPixels(Unit unit, double dpi)
{
    switch (unit) {
    case UnitPoint: return dpi / 72.0;
    case UnitInch: return dpi;
    case UnitDocument: return dpi / 300.0;
    case UnitMillimeter: return dpi / 25.4;
    default: return 1.0;  // world, display and pixel
    }
}

}  // namespace

Font::Font(HDC hdc, const LOGFONTA* logfont)
{
    Status s = korvelin::gdiplus::StartedStatus();
    if (s == Ok && (!hdc || !logfont))
        s = InvalidParameter;
    if (s != Ok) {
        setStatus(s);
        return;
    }
    // lfFaceName may fill its whole array without a terminator, so the extra zero byte ends the
    // string.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, logfont->lfFaceName, LF_FACESIZE);
    std::wstring name = korvelin::AnsiToWide(face);
    FontFamily family(name.c_str());
    family_ = family.IsAvailable() ? family : *FontFamily::GenericSansSerif();
    style_ = (logfont->lfWeight >= kBoldWeight ? FontStyleBold : 0) | (logfont->lfItalic ? FontStyleItalic : 0) |
             (logfont->lfUnderline ? FontStyleUnderline : 0) | (logfont->lfStrikeOut ? FontStyleStrikeout : 0);
    unit_ = UnitWorld;
    // A height of -16 gives an em of 16. A positive height is scaled by the font's em-to-cell
    // ratio, so family_ and style_ must be set before this point.
    if (logfont->lfHeight < 0)
        size_ = static_cast<REAL>(-static_cast<double>(logfont->lfHeight));
    else if (logfont->lfHeight > 0)
        size_ = static_cast<REAL>(logfont->lfHeight * korvelin::gdiplus::FontEmPerCell(family_.fontconfigFamilies(), style_));
    else
        size_ = static_cast<REAL>(kDefaultEmPixels);
    // Reached when the generic fallback is unavailable too.
    if (!family_.IsAvailable())
        setStatus(FontFamilyNotFound);
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) : size_(emSize), style_(style), unit_(unit)
{
    Status s = korvelin::gdiplus::StartedStatus();
    if (s == Ok && (!family || !family->IsAvailable() || emSize <= 0 || unit == UnitDisplay))
        s = InvalidParameter;
    // After a failure family_ stays default-built, so IsAvailable is false even though size_ and
    // style_ hold the arguments.
    if (s == Ok)
        family_ = *family;
    setStatus(s);
}

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, const FontCollection*)
    : size_(emSize), style_(style), unit_(unit)
{
    Status s = korvelin::gdiplus::StartedStatus();
    if (s == Ok && (!familyName || emSize <= 0 || unit == UnitDisplay))
        s = InvalidParameter;
    if (s == Ok) {
        FontFamily family(familyName);
        family_ = family.IsAvailable() ? family : *FontFamily::GenericSansSerif();
        if (!family_.IsAvailable())
            s = FontFamilyNotFound;
    }
    setStatus(s);
}

Font* Font::Clone() const
{
    auto* f = new Font(&family_, size_, style_, unit_);
    f->lastResult_ = IsAvailable() ? Ok : InvalidParameter;
    return f;
}

Status Font::GetFamily(FontFamily* family) const
{
    if (!family)
        return setStatus(InvalidParameter);
    *family = family_;
    return Ok;
}

double Font::emPixels() const { return size_ * unitToPixels(unit_, kDpi); }

REAL Font::GetHeight(REAL dpi) const
{
    if (!IsAvailable())
        return 0;
    double em = size_ * unitToPixels(unit_, dpi);
    return static_cast<REAL>(korvelin::gdiplus::FontLineSpacing(family_.fontconfigFamilies(), style_, em));
}

REAL Font::GetHeight(const Graphics*) const { return GetHeight(static_cast<REAL>(kDpi)); }

BOOL Font::IsAvailable() const { return family_.IsAvailable() && size_ > 0; }

Status Font::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

Status Font::setStatus(Status s) const
{
    // Ok is not stored, so a later success cannot hide a failure that GetLastStatus has yet to
    // report.
    if (s != Ok)
        lastResult_ = s;
    return s;
}

}  // namespace Gdiplus
