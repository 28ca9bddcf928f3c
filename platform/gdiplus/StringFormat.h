// Gdiplus::StringFormat: alignment along and across the lines, wrapping, clipping and trimming.
#pragma once

#include "gdiplus/Enums.h"
#include "gdiplus/GdiplusTypes.h"

namespace Gdiplus {

class StringFormat {
public:
    StringFormat(INT formatFlags = 0, LANGID language = 0);
    StringFormat(const StringFormat* format);

    // Padding of a sixth of the em on either side of each line, character trimming.
    static const StringFormat* GenericDefault();
    // No padding, no clipping, lines limited to the layout box, no trimming.
    static const StringFormat* GenericTypographic();

    StringFormat* Clone() const;
    Status SetFormatFlags(INT flags);
    INT GetFormatFlags() const { return flags_; }
    Status SetAlignment(StringAlignment align);
    StringAlignment GetAlignment() const { return alignment_; }
    Status SetLineAlignment(StringAlignment align);
    StringAlignment GetLineAlignment() const { return lineAlignment_; }
    Status SetTrimming(StringTrimming trimming);
    StringTrimming GetTrimming() const { return trimming_; }
    Status GetLastStatus() const;

    bool typographic() const { return typographic_; }

private:
    Status setStatus(Status s) const;

    INT flags_ = 0;
    StringAlignment alignment_ = StringAlignmentNear;
    StringAlignment lineAlignment_ = StringAlignmentNear;
    StringTrimming trimming_ = StringTrimmingCharacter;
    bool typographic_ = false;
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
