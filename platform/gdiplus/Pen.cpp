/*
 * Holds a stroke's width, dash style and a brush of its own. Brushes are cloned on the way in and
 * out, so pen and caller never share one, and a colour is kept as a solid brush. Failures stay
 * recorded until GetLastStatus() reads them.
 */
#include "gdiplus/Pen.h"

#include "gdiplus/Brushes.h"
#include "gdiplus/GdiplusStartup.h"

namespace Gdiplus {

Pen::Pen(const Color& color, REAL width) : brush_(std::make_unique<SolidBrush>(color)), width_(width)
{
    setStatus(korvelin::gdiplus::StartedStatus());
}

Pen::Pen(const Brush* brush, REAL width) : width_(width)
{
    if (!brush) {
        // A stand-by brush keeps brush_ non-null, as GetColor() and GetBrush() use it without a
        // check.
        brush_ = std::make_unique<SolidBrush>(Color());
        setStatus(InvalidParameter);
        return;
    }
    brush_.reset(brush->Clone());
    setStatus(korvelin::gdiplus::StartedStatus());
}

Pen::~Pen() = default;

Pen* Pen::Clone() const
{
    auto* p = new Pen(brush_.get(), width_);
    // The constructor clones the brush but takes no dash style, so that is copied here.
    p->dashStyle_ = dashStyle_;
    return p;
}

Status Pen::SetWidth(REAL width)
{
    width_ = width;
    return Ok;
}

Status Pen::GetColor(Color* color) const
{
    // The type is tested first because the cast below is unchecked.
    if (!color || brush_->GetType() != BrushTypeSolidColor)
        return setStatus(InvalidParameter);
    return static_cast<const SolidBrush*>(brush_.get())->GetColor(color);
}

Status Pen::SetColor(const Color& color)
{
    brush_ = std::make_unique<SolidBrush>(color);
    return Ok;
}

Brush* Pen::GetBrush() const { return brush_->Clone(); }

Status Pen::SetBrush(const Brush* brush)
{
    if (!brush)
        return setStatus(InvalidParameter);
    // The clone is made before reset() deletes the old brush, so the pen's own brush() may be
    // passed in.
    brush_.reset(brush->Clone());
    return Ok;
}

Status Pen::SetDashStyle(DashStyle dashStyle)
{
    if (dashStyle < DashStyleSolid || dashStyle > DashStyleDashDotDot)
        return setStatus(InvalidParameter);  // custom patterns are not offered
    dashStyle_ = dashStyle;
    return Ok;
}

Status Pen::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

Status Pen::setStatus(Status s) const
{
    if (s != Ok)
        lastResult_ = s;
    return s;
}

}  // namespace Gdiplus
