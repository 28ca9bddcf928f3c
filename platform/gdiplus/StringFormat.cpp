/*
 * Keeps the options that a text layout reads. The alignment and trimming setters check the value's
 * range, keep the old value when it fails and record the error through setStatus, which
 * GetLastStatus hands out once. The two generic formats are shared static objects; Clone gives a
 * changeable copy.
 */
#include "gdiplus/StringFormat.h"

namespace Gdiplus {

StringFormat::StringFormat(INT formatFlags, LANGID) : flags_(formatFlags) {}

StringFormat::StringFormat(const StringFormat* format)
{
    // A null source leaves the member defaults in place, and the error waits in lastResult_.
    if (!format) {
        setStatus(InvalidParameter);
        return;
    }
    flags_ = format->flags_;
    alignment_ = format->alignment_;
    lineAlignment_ = format->lineAlignment_;
    trimming_ = format->trimming_;
    typographic_ = format->typographic_;
}

const StringFormat* StringFormat::GenericDefault()
{
    static const StringFormat format;
    return &format;
}

const StringFormat* StringFormat::GenericTypographic()
{
    static const StringFormat format = [] {
        StringFormat f(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
        f.trimming_ = StringTrimmingNone;
        f.typographic_ = true;
        return f;
    }();
    return &format;
}

StringFormat* StringFormat::Clone() const { return new StringFormat(this); }

Status StringFormat::SetFormatFlags(INT flags)
{
    flags_ = flags;
    return Ok;
}

Status StringFormat::SetAlignment(StringAlignment align)
{
    if (align < StringAlignmentNear || align > StringAlignmentFar)
        return setStatus(InvalidParameter);
    alignment_ = align;
    return Ok;
}

Status StringFormat::SetLineAlignment(StringAlignment align)
{
    if (align < StringAlignmentNear || align > StringAlignmentFar)
        return setStatus(InvalidParameter);
    lineAlignment_ = align;
    return Ok;
}

Status StringFormat::SetTrimming(StringTrimming trimming)
{
    if (trimming < StringTrimmingNone || trimming > StringTrimmingEllipsisPath)
        return setStatus(InvalidParameter);
    trimming_ = trimming;
    return Ok;
}

Status StringFormat::GetLastStatus() const
{
    // Reading resets the status even on a const format, since lastResult_ is mutable.
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

Status StringFormat::setStatus(Status s) const
{
    // Ok is not stored, so a later success does not hide an earlier failure.
    if (s != Ok)
        lastResult_ = s;
    return s;
}

}  // namespace Gdiplus
