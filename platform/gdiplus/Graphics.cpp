/*
 * Carries out GDI+ drawing calls with Cairo, on a bitmap's pixel store or on a device context. One
 * target object holds the Cairo context and the drawing settings; setters only store values, and
 * each drawing call opens a scope that applies them and restores the context at its end. Integer
 * and shorter overloads convert their arguments and pass them to one working overload per
 * operation. The clip is kept in device pixels, apart from the world transform. Failures given to
 * setStatus are remembered until GetLastStatus collects them.
 */
#include "gdiplus/Graphics.h"

#include "gdiplus/Brushes.h"
#include "gdiplus/CachedBitmap.h"
#include "gdiplus/Font.h"
#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/Image.h"
#include "gdiplus/ImageContent.h"
#include "gdiplus/Matrix.h"
#include "gdiplus/Pen.h"
#include "gdiplus/RegionRaster.h"
#include "gdiplus/StringFormat.h"
#include "gdiplus/TextLayout.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/Region.h"
#include "win32/gdi/SurfaceDC.h"
#include "win32/kernel/LastError.h"

#include <cairo.h>

#include <cmath>
#include <cwchar>

namespace korvelin::gdiplus {

using namespace Gdiplus;

// Where and how a Graphics object draws. At most one of store and dc is set. cr is null when
// construction failed or when a device context could not be opened again after a flush, and the
// drawing calls test it first.
struct GraphicsTarget {
    std::shared_ptr<PixelStore> store;  // drawing on a bitmap
    HDC dc = nullptr;                   // drawing on a device context, through GDI's Cairo context
    HDC surfaceDc = nullptr;            // handed out by GetHDC
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_matrix_t base;  // device space: the DC's logical coordinates, or the bitmap's pixels
    cairo_rectangle_int_t extent = {0, 0, 0, 0};  // the pixels there are to draw on
    Matrix world;
    cairo_region_t* clip = nullptr;  // device pixels; null while unclipped
    SmoothingMode smoothing = SmoothingModeNone;
    InterpolationMode interpolation = InterpolationModeBilinear;
    PixelOffsetMode pixelOffset = PixelOffsetModeNone;
    CompositingMode compositing = CompositingModeSourceOver;
    CompositingQuality compositingQuality = CompositingQualityDefault;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;

    // Runs before the members go, so the Cairo context is destroyed while the store it draws on is
    // still held. The context of a DC belongs to GDI and is handed back through EndCairo instead.
    ~GraphicsTarget()
    {
        if (clip)
            cairo_region_destroy(clip);
        if (dc)
            korvelin::gdi::EndCairo(dc, cr);
        else if (cr)
            cairo_destroy(cr);
    }

    // Takes a Cairo context: its matrix and clip at this point are the device space.
    void attach(cairo_t* context)
    {
        cr = context;
        surface = cairo_get_target(cr);
        // The context may come with a mapping of its own. World transforms are put on top of it
        // and never replace it.
        cairo_get_matrix(cr, &base);
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        // Rounded outwards so that partly covered pixels count: 0.5 to 9.2 becomes x 0 with width
        // 10.
        extent = {static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                  static_cast<int>(std::ceil(x1) - std::floor(x0)), static_cast<int>(std::ceil(y1) - std::floor(y0))};
    }

    // Gives the world transform alone. base is left out, because the clip and rasterised regions
    // are kept in the coordinates that base starts from.
    DeviceTransform toDevice() const
    {
        DeviceTransform t;
        REAL e[6];
        world.GetElements(e);
        for (int i = 0; i < 6; ++i)
            t.m[i] = e[i];
        return t;
    }

    cairo_rectangle_int_t scanBounds() const { return extent; }

    cairo_filter_t filter() const
    {
        // Modes without a case here, the default and low quality ones among them, are drawn as
        // bilinear.
        switch (interpolation) {
        case InterpolationModeNearestNeighbor: return CAIRO_FILTER_NEAREST;
        case InterpolationModeHighQualityBilinear: return CAIRO_FILTER_GOOD;
        case InterpolationModeHighQuality:
        case InterpolationModeBicubic:
        case InterpolationModeHighQualityBicubic: return CAIRO_FILTER_BEST;
        default: return CAIRO_FILTER_BILINEAR;
        }
    }

    // The other modes, the default one included, give hard edges.
    bool antialias() const
    {
        return smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeAntiAlias8x8 ||
               smoothing == SmoothingModeHighQuality;
    }

    // Pixel centres at whole coordinates unless the offset mode puts them at halves.
    bool centresOnWholeCoordinates() const
    {
        return pixelOffset != PixelOffsetModeHalf && pixelOffset != PixelOffsetModeHighQuality;
    }
};

namespace {

// Adds the region's rectangles to the current path, moved by dx and dy. An empty region adds a
// rectangle without area, so that clipping to it shuts out everything.
void addRegionPath(cairo_t* cr, const cairo_region_t* region, double dx, double dy)
{
    int n = cairo_region_num_rectangles(region);
    if (n == 0)
        cairo_rectangle(cr, 0, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        cairo_rectangle(cr, r.x + dx, r.y + dy, r.width, r.height);
    }
}

cairo_matrix_t toCairo(const Matrix& m)
{
    REAL e[6];
    m.GetElements(e);
    cairo_matrix_t c;
    cairo_matrix_init(&c, e[0], e[1], e[2], e[3], e[4], e[5]);
    return c;
}

// One drawing operation: clip, world transform, antialiasing and operator set up, and undone
// at the end.
class DrawScope {
public:
    // The order matters. The save comes first, so that the destructor's restore undoes all the
    // rest. The clip is set under base, because it is in device pixels, and without antialiasing,
    // so that its edges stay hard. Only then does the world transform go on top, followed by the
    // settings for the drawing itself.
    explicit DrawScope(GraphicsTarget& t) : t_(t)
    {
        if (t.store)
            t.store->beginDrawing();
        cairo_t* cr = t.cr;
        cairo_save(cr);
        cairo_set_matrix(cr, &t.base);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        if (t.clip) {
            addRegionPath(cr, t.clip, 0, 0);
            cairo_clip(cr);
        }
        cairo_matrix_t world = toCairo(t.world);
        cairo_transform(cr, &world);
        cairo_set_antialias(cr, t.antialias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_operator(cr, t.compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    }
    ~DrawScope() { cairo_restore(t_.cr); }

    // Moves shapes (not the source set before) so that pixel centres sit at whole coordinates.
    void offsetShapes()
    {
        if (!t_.centresOnWholeCoordinates())
            return;
        cairo_matrix_t m;
        cairo_get_matrix(t_.cr, &m);
        // Added to the finished matrix, so the shift is half a device pixel whatever the world's
        // scale. Under a scale of 4, a point at x = 1 lands on 4.5; shifting it in world
        // coordinates would give 6.
        m.x0 += 0.5;
        m.y0 += 0.5;
        cairo_set_matrix(t_.cr, &m);
    }

private:
    GraphicsTarget& t_;
};

// Sets the dash pattern in multiples of unit, as drawn and skipped lengths in turn. A dash-dot pen
// with unit 2 gives 6 on, 2 off, 2 on, 2 off. Styles without a pattern here clear the dashes,
// which gives an unbroken line.
void applyDashes(cairo_t* cr, DashStyle style, double unit)
{
    static const double dash[] = {3, 1}, dot[] = {1, 1}, dashDot[] = {3, 1, 1, 1}, dashDotDot[] = {3, 1, 1, 1, 1, 1};
    const double* pattern = nullptr;
    int count = 0;
    switch (style) {
    case DashStyleDash: pattern = dash; count = 2; break;
    case DashStyleDot: pattern = dot; count = 2; break;
    case DashStyleDashDot: pattern = dashDot; count = 4; break;
    case DashStyleDashDotDot: pattern = dashDotDot; count = 6; break;
    default: break;
    }
    if (!pattern) {
        cairo_set_dash(cr, nullptr, 0, 0);
        return;
    }
    // Sized for the longest pattern above; a longer one would need more room.
    double scaled[6];
    for (int i = 0; i < count; ++i)
        scaled[i] = pattern[i] * unit;
    cairo_set_dash(cr, scaled, count, 0);
}

}  // namespace

}  // namespace korvelin::gdiplus

namespace Gdiplus {

using korvelin::gdiplus::DeviceTransform;
using korvelin::gdiplus::DrawScope;
using korvelin::gdiplus::GraphicsTarget;

// Each check runs only while those before it passed, which keeps a null content from being read. A
// failed construction leaves the target without a Cairo context, and the caller learns of it from
// GetLastStatus.
Graphics::Graphics(Image* image) : target_(std::make_unique<GraphicsTarget>())
{
    Status s = korvelin::gdiplus::StartedStatus();
    auto* content = korvelin::gdiplus::ContentOf(image);
    if (s == Ok && (!content || !content->pixels))
        s = InvalidParameter;
    if (s == Ok && content->lock)
        s = WrongState;
    if (s != Ok) {
        setStatus(s);
        return;
    }
    GraphicsTarget& t = *target_;
    // The target holds its own share of the store, so the pixels stay alive even if the image
    // object goes first.
    t.store = content->pixels;
    t.attach(cairo_create(t.store->surface()));
}

// The Cairo context is borrowed from GDI. Each one opened with BeginCairo is closed by EndCairo,
// either in Flush or in the target's destructor.
Graphics::Graphics(HDC hdc) : target_(std::make_unique<GraphicsTarget>())
{
    Status s = korvelin::gdiplus::StartedStatus();
    cairo_t* cr = nullptr;
    if (s == Ok && (!hdc || !(cr = korvelin::gdi::BeginCairo(hdc))))
        s = InvalidParameter;
    if (s != Ok) {
        setStatus(s);
        return;
    }
    target_->dc = hdc;
    target_->attach(cr);
}

// The caller owns the new object. It comes back even when construction failed, so GetLastStatus
// has to be asked whether it can draw.
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Graphics* Graphics::FromHDC(HDC hdc) { return new Graphics(hdc); }

Graphics::~Graphics()
{
    GraphicsTarget& t = *target_;
    // A DC still handed out is released first, so that the flush below comes after whatever GDI
    // drew.
    if (t.surfaceDc)
        ReleaseHDC(t.surfaceDc);
    if (!t.dc)
        Flush();  // a DC's pixels are written back when its Cairo context ends
}

// Remembers failures only, so a later success does not wipe out an earlier failure. Returning the
// argument lets callers record and return in one step.
Status Graphics::setStatus(Status s) const
{
    if (s != Ok)
        lastResult_ = s;
    return s;
}

// Reading the status also resets it: a second call in a row answers Ok.
Status Graphics::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

void Graphics::Flush(FlushIntention)
{
    GraphicsTarget& t = *target_;
    if (!t.cr)
        return;
    if (t.dc) {
        // GDI writes what was drawn back into the DC's bitmap when its Cairo context ends.
        korvelin::gdi::EndCairo(t.dc, t.cr);
        // The new context knows nothing of the old one's matrix, so base is set again. If no
        // context can be had, cr and dc both end up null: drawing calls then fail, and the
        // destructor does not end a context that was already ended.
        t.cr = korvelin::gdi::BeginCairo(t.dc);
        if (t.cr)
            cairo_set_matrix(t.cr, &t.base);
        else
            t.dc = nullptr;
        return;
    }
    // Cairo's pending drawing has to reach the pixels before the store is told that drawing is
    // over.
    cairo_surface_flush(t.surface);
    if (t.store)
        t.store->endDrawing();
}

HDC Graphics::GetHDC()
{
    GraphicsTarget& t = *target_;
    if (!t.cr) {
        setStatus(InvalidParameter);
        return nullptr;
    }
    // A device context target gives out its own DC. surfaceDc stays null, so passing this DC to
    // ReleaseHDC does nothing.
    if (t.dc)
        return t.dc;
    // One DC on the bitmap at a time; the first has to come back through ReleaseHDC before another
    // is made.
    if (t.surfaceDc) {
        setStatus(ObjectBusy);
        return nullptr;
    }
    // A DC drawing on the bitmap's own pixels; GDI draws there until ReleaseHDC.
    korvelin::gdi::SurfaceTarget target;
    target.surface = t.surface;
    target.size = SIZE{t.store->width(), t.store->height()};
    // The visible region is the whole bitmap. The clip set on this object is not carried over to
    // the DC.
    if (!korvelin::gdi::ReplaceRegion(target.visible,
                                      [&] { return korvelin::gdi::Region(RECT{0, 0, t.store->width(), t.store->height()}); })) {
        setStatus(OutOfMemory);
        return nullptr;
    }
    t.store->beginDrawing();
    // Writes out what Cairo still holds back, so that GDI draws on top of it.
    cairo_surface_flush(t.surface);
    t.surfaceDc = korvelin::gdi::CreateSurfaceDC(target, nullptr, nullptr);
    if (!t.surfaceDc)
        setStatus(GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? OutOfMemory : Win32Error);
    return t.surfaceDc;
}

void Graphics::ReleaseHDC(HDC hdc)
{
    GraphicsTarget& t = *target_;
    if (!hdc || hdc != t.surfaceDc)
        return;
    DeleteDC(hdc);
    t.surfaceDc = nullptr;
    // GDI changed the pixels without Cairo's knowledge. Marking the surface dirty makes Cairo read
    // them anew instead of using what it had cached.
    cairo_surface_mark_dirty(t.surface);
}

Status Graphics::Clear(const Color& color)
{
    GraphicsTarget& t = *target_;
    if (!t.cr)
        return setStatus(InvalidParameter);
    DrawScope scope(t);
    ARGB c = color.GetValue();
    // Replaces the pixels, alpha included, where the usual operator would blend. Clearing to a
    // half-transparent colour therefore leaves that colour and not a mix with the old one. The
    // clip set up by the scope still limits the area.
    cairo_set_operator(t.cr, CAIRO_OPERATOR_SOURCE);
    // Alpha is in the top byte, followed by red, green and blue: 0x80FF0000 is red at an alpha of
    // 128 / 255.
    cairo_set_source_rgba(t.cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0);
    cairo_paint(t.cr);
    return Ok;
}

// Draws the source rectangle, in image pixels, into the destination rectangle, in world
// coordinates. The DrawImage overloads end here once their own checks have passed.
Status Graphics::drawImage(Image* image, const RectF& dest, const RectF& source)
{
    GraphicsTarget& t = *target_;
    auto* content = korvelin::gdiplus::ContentOf(image);
    if (!t.cr || !content || !content->pixels)
        return setStatus(InvalidParameter);
    if (content->lock)
        return setStatus(WrongState);
    // Having nothing to draw counts as success. The test also keeps zero out of the divisions that
    // give kx and ky.
    if (dest.Width == 0 || dest.Height == 0 || source.Width == 0 || source.Height == 0)
        return Ok;
    korvelin::gdiplus::PixelStore& pixels = *content->pixels;
    // Drawing a bitmap onto itself reads from a copy.
    cairo_surface_t* owned = nullptr;
    cairo_surface_t* surface;
    if (content->pixels == t.store)
        surface = owned = pixels.snapshot();
    else
        surface = pixels.surface();

    // A whole-pixel source rectangle inside the image becomes a surface of its own, so that the
    // filter does not reach into the pixels around it.
    double sx = source.X, sy = source.Y;
    cairo_surface_t* sub = nullptr;
    if (source.X >= 0 && source.Y >= 0 && source.Width > 0 && source.Height > 0 && source.GetRight() <= pixels.width() &&
        source.GetBottom() <= pixels.height() && source.X == std::floor(source.X) && source.Y == std::floor(source.Y) &&
        source.Width == std::floor(source.Width) && source.Height == std::floor(source.Height)) {
        sub = cairo_surface_create_for_rectangle(surface, source.X, source.Y, source.Width, source.Height);
        // The sub-surface starts at its own corner, so the source offset is used up. A fractional,
        // negative or partly outside rectangle keeps the full surface and the offset.
        sx = sy = 0;
    }
    // Cairo answers memory that ran short with objects in error, which draw nothing: the call
    // says so, and the target's drawing state is left as it was.
    cairo_pattern_t* p = cairo_pattern_create_for_surface(sub ? sub : surface);
    // Needed on both ways out. After a fill the context holds its own reference to the pattern
    // until the scope restores the state, so releasing before that is fine.
    auto release = [&] {
        cairo_pattern_destroy(p);
        if (sub)
            cairo_surface_destroy(sub);
        if (owned)
            cairo_surface_destroy(owned);
    };
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS ||
        (sub && cairo_surface_status(sub) != CAIRO_STATUS_SUCCESS)) {
        release();
        return setStatus(OutOfMemory);
    }
    DrawScope scope(t);
    const double kx = source.Width / dest.Width, ky = source.Height / dest.Height;
    cairo_matrix_t m;
    // Maps drawing coordinates to source pixels. With a destination 200 wide at x 10 and a source
    // 100 wide from 0, kx is 0.5 and the offset -5, so x 10 reads pixel 0 and x 210 reads 100. A
    // negative width mirrors: for width -50 at x 100 and a source 50 wide, kx is -1 and the offset
    // 100, so x 100 reads 0 and x 50 reads 50.
    cairo_matrix_init(&m, kx, 0, 0, ky, sx - dest.X * kx, sy - dest.Y * ky);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(p, t.filter());
    cairo_set_source(t.cr, p);
    // Set whatever the smoothing mode says, so a destination edge that falls inside a pixel is
    // blended.
    cairo_set_antialias(t.cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_rectangle(t.cr, dest.X, dest.Y, dest.Width, dest.Height);
    cairo_fill(t.cr);
    release();
    return cairo_status(t.cr) == CAIRO_STATUS_NO_MEMORY ? setStatus(OutOfMemory) : Ok;
}

// The destination takes its size from the image's pixels, so a picture of 40 by 30 covers 40 by 30
// world units.
Status Graphics::DrawImage(Image* image, REAL x, REAL y)
{
    if (!image)
        return setStatus(InvalidParameter);
    REAL w = static_cast<REAL>(image->GetWidth()), h = static_cast<REAL>(image->GetHeight());
    return drawImage(image, RectF(x, y, w, h), RectF(0, 0, w, h));
}

Status Graphics::DrawImage(Image* image, INT x, INT y) { return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y)); }
Status Graphics::DrawImage(Image* image, const Point& point) { return DrawImage(image, point.X, point.Y); }
Status Graphics::DrawImage(Image* image, const PointF& point) { return DrawImage(image, point.X, point.Y); }

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height)
{
    if (!image)
        return setStatus(InvalidParameter);
    return drawImage(image, RectF(x, y, width, height),
                     RectF(0, 0, static_cast<REAL>(image->GetWidth()), static_cast<REAL>(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height)
{
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}
Status Graphics::DrawImage(Image* image, const Rect& rect) { return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height); }
Status Graphics::DrawImage(Image* image, const RectF& rect) { return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height); }

// Source and destination have the same size here, so only the world transform can scale the
// picture. A null image answers InvalidParameter even when the unit is not supported either.
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit)
{
    if (!image || srcUnit != UnitPixel)
        return setStatus(image ? NotImplemented : InvalidParameter);
    return drawImage(image, RectF(x, y, srcwidth, srcheight), RectF(srcx, srcy, srcwidth, srcheight));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit)
{
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(srcx), static_cast<REAL>(srcy),
                     static_cast<REAL>(srcwidth), static_cast<REAL>(srcheight), srcUnit);
}

Status Graphics::DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                           Unit srcUnit, const ImageAttributes*, DrawImageAbort callback, VOID* callbackData)
{
    if (!image || srcUnit != UnitPixel)
        return setStatus(image ? NotImplemented : InvalidParameter);
    // The callback is asked once, before anything is drawn; an answer other than zero ends the
    // call.
    if (callback && callback(callbackData))
        return setStatus(Aborted);
    return drawImage(image, destRect, RectF(srcx, srcy, srcwidth, srcheight));
}

Status Graphics::DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit, const ImageAttributes* attributes, DrawImageAbort callback, VOID* callbackData)
{
    return DrawImage(image, RectF(destRect), static_cast<REAL>(srcx), static_cast<REAL>(srcy), static_cast<REAL>(srcwidth),
                     static_cast<REAL>(srcheight), srcUnit, attributes, callback, callbackData);
}

Status Graphics::DrawCachedBitmap(CachedBitmap* cachedBitmap, INT x, INT y)
{
    GraphicsTarget& t = *target_;
    if (!t.cr || !cachedBitmap || !cachedBitmap->surface())
        return setStatus(InvalidParameter);
    REAL e[6];
    t.world.GetElements(e);
    // The surface is placed pixel for pixel, so the world transform may only translate. Scaling,
    // rotation and shear answer WrongState.
    if (e[0] != 1 || e[1] != 0 || e[2] != 0 || e[3] != 1)
        return setStatus(WrongState);
    DrawScope scope(t);
    cairo_set_matrix(t.cr, &t.base);
    // The matrix is back at base, so the world's offset is added by hand and the sum rounded to a
    // whole pixel: an offset of 2.6 and x = 10 give 13.
    double dx = std::round(e[4] + x), dy = std::round(e[5] + y);
    cairo_set_source_surface(t.cr, cachedBitmap->surface(), dx, dy);
    cairo_pattern_set_filter(cairo_get_source(t.cr), CAIRO_FILTER_NEAREST);
    cairo_paint(t.cr);
    return Ok;
}

namespace {

// Fills a path made by `path` with the brush.
template <typename PathFn>
Status fillShape(GraphicsTarget& t, const Brush* brush, cairo_fill_rule_t rule, PathFn path)
{
    // Made before the scope opens, so a brush that yields no pattern leaves the context untouched.
    cairo_pattern_t* p = korvelin::gdiplus::CreatePattern(*brush, t.filter());
    if (!p)
        return InvalidParameter;
    DrawScope scope(t);
    // Cairo ties a source to the matrix in force when it is set. Setting it before offsetShapes
    // keeps the brush in plain world coordinates, while the shape alone gets the half-pixel shift.
    // The context holds its own reference, so the pattern can be let go at once.
    cairo_set_source(t.cr, p);
    cairo_pattern_destroy(p);
    scope.offsetShapes();
    path(t.cr);
    cairo_set_fill_rule(t.cr, rule);
    cairo_fill(t.cr);
    return Ok;
}

template <typename PathFn>
Status strokeShape(GraphicsTarget& t, const Pen* pen, PathFn path)
{
    cairo_pattern_t* p = korvelin::gdiplus::CreatePattern(*pen->brush(), t.filter());
    if (!p)
        return InvalidParameter;
    DrawScope scope(t);
    cairo_set_source(t.cr, p);
    cairo_pattern_destroy(p);
    scope.offsetShapes();
    // Cairo converts points to device space as they are added. The change of matrix further down
    // therefore affects the line width and the dashes but not the shape.
    path(t.cr);
    cairo_set_line_cap(t.cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(t.cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(t.cr, 10.0);
    REAL e[6];
    t.world.GetElements(e);
    // The square root of the determinant is the mean scale of the world transform: factors of 4
    // and 1 give 2. A pen 0.4 wide then measures 0.8 and takes the thin branch, as a pen of width
    // 0 does under any scale.
    const double scale = std::sqrt(std::fabs(static_cast<double>(e[0]) * e[3] - static_cast<double>(e[1]) * e[2]));
    const double width = std::fabs(pen->GetWidth());
    if (width * scale < 1.0) {
        // Thinner than a device pixel: one pixel wide, dashes in pixels.
        cairo_set_matrix(t.cr, &t.base);
        cairo_set_line_width(t.cr, 1.0);
        korvelin::gdiplus::applyDashes(t.cr, pen->GetDashStyle(), 1.0);
    } else {
        // The world transform is still in force here, so Cairo scales the line width with the
        // drawing, and the dashes grow along with the pen.
        cairo_set_line_width(t.cr, width);
        korvelin::gdiplus::applyDashes(t.cr, pen->GetDashStyle(), width);
    }
    cairo_stroke(t.cr);
    return Ok;
}

}  // namespace

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!target_->cr || !brush)
        return setStatus(InvalidParameter);
    return setStatus(fillShape(*target_, brush, CAIRO_FILL_RULE_WINDING,
                               [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); }));
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height)
{
    return FillRectangle(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode)
{
    if (!target_->cr || !brush || !points || count <= 0)
        return setStatus(InvalidParameter);
    if (count < 3)
        return Ok;  // no area
    return setStatus(fillShape(*target_, brush, fillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD,
                               [&](cairo_t* cr) {
                                   cairo_move_to(cr, points[0].X, points[0].Y);
                                   for (INT i = 1; i < count; ++i)
                                       cairo_line_to(cr, points[i].X, points[i].Y);
                                   cairo_close_path(cr);
                               }));
}

// Without a mode the even-odd rule applies: where the outline crosses itself, parts enclosed twice
// stay empty.
Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count)
{
    return FillPolygon(brush, points, count, FillModeAlternate);
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode)
{
    // Tested here as well as in the float overload, because the copy below already reads the
    // points.
    if (!points || count <= 0)
        return setStatus(InvalidParameter);
    std::vector<PointF> f(points, points + count);
    return FillPolygon(brush, f.data(), count, fillMode);
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count)
{
    return FillPolygon(brush, points, count, FillModeAlternate);
}

// Fills whole device pixels: the region is rasterised under the current world transform and then
// drawn with that transform switched off. It may reach out to the infinite bounds, so it is cut
// down to the drawable area first.
Status Graphics::FillRegion(const Brush* brush, const Region* region)
{
    GraphicsTarget& t = *target_;
    if (!t.cr || !brush || !region)
        return setStatus(InvalidParameter);
    cairo_region_t* pixels = korvelin::gdiplus::Rasterize(*korvelin::gdiplus::NodeOf(*region), t.toDevice(),
                                                          korvelin::gdiplus::InfiniteBounds(), t.scanBounds());
    cairo_rectangle_int_t area = t.scanBounds();
    cairo_region_intersect_rectangle(pixels, &area);
    cairo_pattern_t* p = korvelin::gdiplus::CreatePattern(*brush, t.filter());
    if (!p) {
        cairo_region_destroy(pixels);
        return setStatus(InvalidParameter);
    }
    {
        DrawScope scope(t);
        // Set while the world transform is still in force, so the brush follows the world although
        // the rectangles no longer need it.
        cairo_set_source(t.cr, p);
        // The region is in device pixels already.
        cairo_set_matrix(t.cr, &t.base);
        korvelin::gdiplus::addRegionPath(t.cr, pixels, 0, 0);
        cairo_fill(t.cr);
    }
    cairo_pattern_destroy(p);
    cairo_region_destroy(pixels);
    return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!target_->cr || !pen)
        return setStatus(InvalidParameter);
    return setStatus(strokeShape(*target_, pen, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); }));
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height)
{
    return DrawRectangle(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}
Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    if (!target_->cr || !pen)
        return setStatus(InvalidParameter);
    return setStatus(strokeShape(*target_, pen, [&](cairo_t* cr) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    }));
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2)
{
    return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}
Status Graphics::DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
Status Graphics::DrawLine(const Pen* pen, const PointF& a, const PointF& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                            const StringFormat* stringFormat, const Brush* brush)
{
    GraphicsTarget& t = *target_;
    // A length of -1, the GDI+ way of saying that the string ends at its null character, is let
    // through to the layout; anything lower is refused.
    if (!t.cr || !string || !font || !brush || !font->IsAvailable() || length < -1)
        return setStatus(InvalidParameter);
    korvelin::gdiplus::TextLayout layout(string, length, *font, layoutRect, stringFormat, t.textHint);
    cairo_pattern_t* p = korvelin::gdiplus::CreatePattern(*brush, t.filter());
    if (!p)
        return setStatus(InvalidParameter);
    DrawScope scope(t);
    cairo_set_source(t.cr, p);
    cairo_pattern_destroy(p);
    // Text does not go through offsetShapes, so the pixel offset mode does not move it as it moves
    // filled and stroked shapes.
    layout.draw(t.cr);
    return Ok;
}

// The origin becomes a layout rectangle of zero width and height, which in GDI+ means text without
// a limit.
Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const StringFormat* stringFormat, const Brush* brush)
{
    return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), stringFormat, brush);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin, const Brush* brush)
{
    return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

// Builds the layout from the same kinds of input as DrawString, the text hint included, so that
// measuring and drawing start from the same terms. It draws nothing and so does not ask for a
// Cairo context.
Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                               const StringFormat* stringFormat, RectF* boundingBox, INT* codepointsFitted,
                               INT* linesFilled) const
{
    if (!string || !font || !boundingBox || !font->IsAvailable() || length < -1)
        return setStatus(InvalidParameter);
    korvelin::gdiplus::TextLayout layout(string, length, *font, layoutRect, stringFormat, target_->textHint);
    korvelin::gdiplus::TextExtent extent = layout.measure();
    *boundingBox = extent.box;
    if (codepointsFitted)
        *codepointsFitted = extent.codepointsFitted;
    if (linesFilled)
        *linesFilled = extent.linesFilled;
    return Ok;
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const SizeF& layoutRectSize,
                               const StringFormat* stringFormat, SizeF* size, INT* codepointsFitted, INT* linesFilled) const
{
    if (!size)
        return setStatus(InvalidParameter);
    RectF box;
    Status s = MeasureString(string, length, font, RectF(0, 0, layoutRectSize.Width, layoutRectSize.Height), stringFormat,
                             &box, codepointsFitted, linesFilled);
    // The caller's size is written only on success and otherwise keeps its old value.
    if (s == Ok)
        *size = SizeF(box.Width, box.Height);
    return s;
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                               const StringFormat* stringFormat, RectF* boundingBox) const
{
    return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), stringFormat, boundingBox);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                               RectF* boundingBox) const
{
    return MeasureString(string, length, font, layoutRect, nullptr, boundingBox);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                               RectF* boundingBox) const
{
    return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, boundingBox);
}

// Copies the six elements, so later changes to the caller's matrix have no effect here. The clip
// does not move with the new transform, because it was turned into device pixels when it was set.
Status Graphics::SetTransform(const Matrix* matrix)
{
    if (!matrix)
        return setStatus(InvalidParameter);
    REAL e[6];
    matrix->GetElements(e);
    target_->world.SetElements(e[0], e[1], e[2], e[3], e[4], e[5]);
    return Ok;
}

Status Graphics::GetTransform(Matrix* matrix) const
{
    if (!matrix)
        return setStatus(InvalidParameter);
    REAL e[6];
    target_->world.GetElements(e);
    return matrix->SetElements(e[0], e[1], e[2], e[3], e[4], e[5]);
}

Status Graphics::ResetTransform() { return target_->world.Reset(); }

// In GDI+ a prepended matrix acts before the existing transform and an appended one after it. With
// a translation by 10 in place, a prepended scale of 2 sends x = 3 to 16, an appended one to 26.
// The shorthand calls below follow the same rule.
Status Graphics::MultiplyTransform(const Matrix* matrix, MatrixOrder order)
{
    if (!matrix)
        return setStatus(InvalidParameter);
    return target_->world.Multiply(matrix, order);
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) { return target_->world.Translate(dx, dy, order); }
Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) { return target_->world.Scale(sx, sy, order); }
Status Graphics::RotateTransform(REAL angle, MatrixOrder order) { return target_->world.Rotate(angle, order); }

// Takes ownership of deviceRegion: it either becomes the clip or is destroyed. With a clip over x
// 0 to 10 and a new region over 5 to 15, intersect leaves 5 to 10, union 0 to 15, xor 0 to 5 and
// 10 to 15, exclude 0 to 5, and complement 10 to 15.
Status Graphics::combineClip(void* deviceRegion, CombineMode mode)
{
    GraphicsTarget& t = *target_;
    auto* incoming = static_cast<cairo_region_t*>(deviceRegion);
    if (mode == CombineModeReplace) {
        if (t.clip)
            cairo_region_destroy(t.clip);
        t.clip = incoming;
        return Ok;
    }
    cairo_rectangle_int_t all = korvelin::gdiplus::InfiniteBounds();
    // No clip means that everything is visible, so the largest region stands in for it. Starting
    // from an empty one, intersect and exclude would leave nothing.
    cairo_region_t* current = t.clip ? t.clip : cairo_region_create_rectangle(&all);
    switch (mode) {
    case CombineModeIntersect: cairo_region_intersect(current, incoming); break;
    case CombineModeUnion: cairo_region_union(current, incoming); break;
    case CombineModeXor: cairo_region_xor(current, incoming); break;
    case CombineModeExclude: cairo_region_subtract(current, incoming); break;
    case CombineModeComplement:
        // Here the new region is the one being cut, so the result builds up in incoming. The swap
        // makes it the clip and leaves the old clip to be destroyed below.
        cairo_region_subtract(incoming, current);
        std::swap(current, incoming);
        break;
    default:
        break;
    }
    cairo_region_destroy(incoming);
    t.clip = current;
    return Ok;
}

Status Graphics::SetClip(const RectF& rect, CombineMode combineMode)
{
    GraphicsTarget& t = *target_;
    // Checked before the region is made, because combineClip would drop the region and keep the
    // old clip for a mode it does not know, and still answer Ok.
    if (combineMode < CombineModeReplace || combineMode > CombineModeComplement)
        return setStatus(InvalidParameter);
    // The rectangle goes through the world transform now and is kept as device pixels, so a
    // transform set later does not move the clip.
    return combineClip(korvelin::gdiplus::RasterizeRect(rect, t.toDevice(), korvelin::gdiplus::InfiniteBounds(), t.scanBounds()),
                       combineMode);
}

Status Graphics::SetClip(const Rect& rect, CombineMode combineMode) { return SetClip(RectF(rect), combineMode); }

Status Graphics::SetClip(const Region* region, CombineMode combineMode)
{
    GraphicsTarget& t = *target_;
    if (!region || combineMode < CombineModeReplace || combineMode > CombineModeComplement)
        return setStatus(InvalidParameter);
    return combineClip(korvelin::gdiplus::Rasterize(*korvelin::gdiplus::NodeOf(*region), t.toDevice(),
                                                    korvelin::gdiplus::InfiniteBounds(), t.scanBounds()),
                       combineMode);
}

Status Graphics::IntersectClip(const Rect& rect) { return SetClip(rect, CombineModeIntersect); }
Status Graphics::IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
Status Graphics::IntersectClip(const Region* region) { return SetClip(region, CombineModeIntersect); }
Status Graphics::ExcludeClip(const Rect& rect) { return SetClip(rect, CombineModeExclude); }
Status Graphics::ExcludeClip(const RectF& rect) { return SetClip(rect, CombineModeExclude); }
Status Graphics::ExcludeClip(const Region* region) { return SetClip(region, CombineModeExclude); }

Status Graphics::ResetClip()
{
    GraphicsTarget& t = *target_;
    if (t.clip)
        cairo_region_destroy(t.clip);
    // Null is the unclipped state. It differs from an empty region, under which nothing is drawn.
    t.clip = nullptr;
    return Ok;
}

Status Graphics::GetClip(Region* region) const
{
    const GraphicsTarget& t = *target_;
    if (!region)
        return setStatus(InvalidParameter);
    if (!t.clip)
        return region->MakeInfinite();
    // Emptied first, because the caller's region may hold an old shape and the loop only adds to
    // it.
    region->MakeEmpty();
    int n = cairo_region_num_rectangles(t.clip);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(t.clip, i, &r);
        region->Union(Rect(r.x, r.y, r.width, r.height));
    }
    // From device pixels back to world coordinates.
    Matrix inverse;
    GetTransform(&inverse);
    // Undoes the world transform: under a translation by 10, a clip over device x 10 to 30 comes
    // back as 0 to 20.
    if (inverse.Invert() == Ok)
        region->Transform(&inverse);
    return Ok;
}

Status Graphics::GetClipBounds(RectF* rect) const
{
    const GraphicsTarget& t = *target_;
    if (!rect)
        return setStatus(InvalidParameter);
    cairo_rectangle_int_t e = korvelin::gdiplus::InfiniteBounds();
    if (t.clip)
        cairo_region_get_extents(t.clip, &e);
    if (e.width == 0 || e.height == 0) {
        *rect = RectF();
        return Ok;
    }
    // All four corners are needed, because under a rotation any of them can become the leftmost or
    // the topmost. The result is the upright box around them.
    PointF corners[4] = {PointF(REAL(e.x), REAL(e.y)), PointF(REAL(e.x + e.width), REAL(e.y)),
                         PointF(REAL(e.x), REAL(e.y + e.height)), PointF(REAL(e.x + e.width), REAL(e.y + e.height))};
    Matrix inverse;
    GetTransform(&inverse);
    // Without a clip the infinite bounds are reported as they stand and not sent through the
    // inverse, so an unclipped object gives the same answer under every transform.
    if (t.clip && inverse.Invert() == Ok)
        inverse.TransformPoints(corners, 4);
    REAL x0 = corners[0].X, x1 = x0, y0 = corners[0].Y, y1 = y0;
    for (const PointF& p : corners) {
        x0 = std::min(x0, p.X);
        x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y);
        y1 = std::max(y1, p.Y);
    }
    *rect = RectF(x0, y0, x1 - x0, y1 - y0);
    return Ok;
}

Status Graphics::GetClipBounds(Rect* rect) const
{
    if (!rect)
        return setStatus(InvalidParameter);
    RectF f;
    GetClipBounds(&f);
    // Rounded outwards, so that the whole-number box covers the exact one: 0.5 to 10.2 becomes 0
    // to 11.
    INT x0 = static_cast<INT>(std::floor(f.X)), y0 = static_cast<INT>(std::floor(f.Y));
    *rect = Rect(x0, y0, static_cast<INT>(std::ceil(f.GetRight())) - x0, static_cast<INT>(std::ceil(f.GetBottom())) - y0);
    return Ok;
}

// An unclipped object has a null clip and answers false.
BOOL Graphics::IsClipEmpty() const { return target_->clip && cairo_region_is_empty(target_->clip); }

// A mode out of range is refused and the old one stays. A new mode takes effect with the next
// drawing call, since the scope reads the setting when it opens.
Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8)
        return setStatus(InvalidParameter);
    target_->smoothing = mode;
    return Ok;
}
SmoothingMode Graphics::GetSmoothingMode() const { return target_->smoothing; }

// Used for scaled images and passed on when a brush pattern is made. DrawCachedBitmap sets its own
// nearest-pixel filter and does not depend on it.
Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return setStatus(InvalidParameter);
    target_->interpolation = mode;
    return Ok;
}
InterpolationMode Graphics::GetInterpolationMode() const { return target_->interpolation; }

// Acts through offsetShapes: the half and high quality modes leave out the half-pixel shift that
// fills and strokes otherwise get.
Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode)
{
    if (mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf)
        return setStatus(InvalidParameter);
    target_->pixelOffset = mode;
    return Ok;
}
PixelOffsetMode Graphics::GetPixelOffsetMode() const { return target_->pixelOffset; }

// Picks the operator for the scopes that follow: source-copy replaces what is there, alpha
// included, and source-over blends. Clear sets its own operator and is not affected.
Status Graphics::SetCompositingMode(CompositingMode mode)
{
    if (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy)
        return setStatus(InvalidParameter);
    target_->compositing = mode;
    return Ok;
}
CompositingMode Graphics::GetCompositingMode() const { return target_->compositing; }

Status Graphics::SetCompositingQuality(CompositingQuality quality)
{
    if (quality < CompositingQualityDefault || quality > CompositingQualityAssumeLinear)
        return setStatus(InvalidParameter);
    target_->compositingQuality = quality;
    return Ok;
}
CompositingQuality Graphics::GetCompositingQuality() const { return target_->compositingQuality; }

// Goes into the text layout for both drawing and measuring, so text should be measured after the
// hint is set and not before.
Status Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return setStatus(InvalidParameter);
    target_->textHint = hint;
    return Ok;
}
TextRenderingHint Graphics::GetTextRenderingHint() const { return target_->textHint; }

// Fixed at 96, whether the target is a bitmap or a device context.
REAL Graphics::GetDpiX() const { return 96.0f; }
REAL Graphics::GetDpiY() const { return 96.0f; }

}  // namespace Gdiplus
