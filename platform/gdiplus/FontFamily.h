// Gdiplus::FontFamily over fontconfig. The Windows faces the system names map to the families GDI
// uses for them: "MS Shell Dlg", "Tahoma", "Arial", "Microsoft Sans Serif" and the like to DejaVu
// Sans (Liberation Sans when DejaVu is missing), "Times New Roman" and "Courier New" to the serif
// and monospace families. Any other name must be an installed family.
#pragma once

#include "gdiplus/Enums.h"
#include "gdiplus/GdiplusTypes.h"
#include "win32/gdi/Font.h"

#include <string>

namespace Gdiplus {

class FontCollection;

class FontFamily {
public:
    FontFamily();
    FontFamily(const WCHAR* name, const FontCollection* fontCollection = nullptr);

    // "Microsoft Sans Serif", "Times New Roman" and "Courier New", as on the original platform.
    static const FontFamily* GenericSansSerif();
    static const FontFamily* GenericSerif();
    static const FontFamily* GenericMonospace();

    FontFamily* Clone() const;
    // The name the family was asked for by, at most 31 characters.
    Status GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language = 0) const;
    BOOL IsAvailable() const;
    Status GetLastStatus() const;

    // The fontconfig family list that stands for the family (empty when unavailable).
    const std::string& fontconfigFamilies() const { return families_; }

private:
    Status setStatus(Status s) const;

    std::wstring name_;
    std::string families_;
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
