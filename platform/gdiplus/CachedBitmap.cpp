/*
 * Snapshots a bitmap's pixels on construction and owns that surface until destruction; a failed
 * check leaves the surface null and its status waiting for GetLastStatus, which reports it once.
 */
#include "gdiplus/CachedBitmap.h"

#include "gdiplus/Bitmap.h"
#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/ImageContent.h"

namespace Gdiplus {

CachedBitmap::CachedBitmap(Bitmap* bitmap, Graphics* graphics)
{
    Status s = korvelin::gdiplus::StartedStatus();
    auto* content = korvelin::gdiplus::ContentOf(bitmap);
    if (s == Ok && (!content || !content->pixels || !graphics))
        s = InvalidParameter;
    // Reaching this with s still Ok means content is not null.
    if (s == Ok && content->lock)
        s = WrongState;
    if (s == Ok)
        surface_ = content->pixels->snapshot();
    if (s != Ok)
        lastResult_ = s;
}

CachedBitmap::~CachedBitmap()
{
    if (surface_)
        cairo_surface_destroy(surface_);
}

Status CachedBitmap::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

}  // namespace Gdiplus
