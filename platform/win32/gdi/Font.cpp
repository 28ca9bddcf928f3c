/*
 * Implements GDI fonts on top of Pango and Cairo. A font handle starts as a stored LOGFONTA; the
 * first call that needs the font goes through lookup(), which builds its Pango description and
 * metrics once and keeps them in the object. Measuring and drawing then turn the ANSI text into
 * UTF-8 and lay it out in one shared Pango context. One lock guards that context and it is not
 * recursive, so lookup(), which takes and releases it, has to run before a caller locks it for its
 * own layout work.
 */
#include "win32/gdi/Font.h"

#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/CodePage.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <map>
#include <mutex>
#include <strings.h>

namespace korvelin::gdi {

namespace {

// Pango's font map and contexts are not shared across threads; one lock serialises all text.
std::mutex& pangoLock()
{
    // Allocated and never freed, so the mutex still exists if text is measured or drawn while
    // static objects are being destroyed at exit.
    static std::mutex* m = new std::mutex;
    return *m;
}

// Returns the one context behind all layouts and metrics. The static initialiser makes it exactly
// once even with several threads, but using the result afterwards requires pangoLock().
PangoContext* context()
{
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* opt = cairo_font_options_create();
        cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_SLIGHT);
        pango_cairo_context_set_font_options(c, opt);
        // Font sizes are set as absolute pixel sizes in buildFont, so this resolution does not
        // scale them.
        pango_cairo_context_set_resolution(c, 96);
        cairo_font_options_destroy(opt);
        return c;
    }();
    return ctx;
}

// The face and its metrics are made at the first use of the font: every device context selects the
// stock font, and most never draw text.
struct FontObject : HFONT__, GdiObject {
    // The request as the application made it; GetObjectA and GetTextFaceA answer from it, not from
    // the face that was substituted.
    LOGFONTA lf{};
    // Owned by this object and null until buildFont has run, which the destructor allows for.
    PangoFontDescription* desc = nullptr;
    FontMetrics metrics;
    bool built = false;
    FontObject() : GdiObject(OBJ_FONT) {}
    ~FontObject() override
    {
        if (desc) pango_font_description_free(desc);
    }
    // The cast fixes which base address becomes the handle. The object has two bases that may lie
    // at different addresses, and CreateFontIndirectA converts the registered handle straight back
    // to HFONT, so both must mean the HFONT__ part.
    HGDIOBJ handle() override { return static_cast<HFONT__*>(this); }
    int describe(int size, void* buffer) override
    {
        // A null buffer asks for the size needed; otherwise at most `size` bytes are copied, so a
        // short buffer receives a truncated structure and the count says how much.
        if (!buffer) return sizeof(LOGFONTA);
        int n = std::min<int>(size, sizeof(LOGFONTA));
        if (n <= 0) return 0;
        std::memcpy(buffer, &lf, n);
        return n;
    }
};

void buildFont(FontObject* f);

// The font (the stock font for an unknown handle) with its face made.
FontObject* lookup(HFONT font)
{
    auto* f = LookupObject<FontObject>(font, OBJ_FONT);
    // An unknown, deleted or null handle falls back to the system font, so text still gets
    // measured and drawn.
    if (!f) f = LookupObject<FontObject>(GetStockObject(SYSTEM_FONT), OBJ_FONT);
    if (f) {
        // The `built` flag is tested under the lock, so two threads using a new font at the same
        // moment build it only once.
        std::lock_guard<std::mutex> g(pangoLock());
        if (!f->built) buildFont(f);
    }
    return f;
}

// Makes a layout of the text in the font. The caller must hold pangoLock(), must pass a font that
// already has its description, and owns the returned layout, to be released with g_object_unref.
PangoLayout* newLayout(FontObject* f, const std::string& utf8)
{
    PangoLayout* layout = pango_layout_new(context());
    pango_layout_set_font_description(layout, f->desc);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (f->lf.lfUnderline || f->lf.lfStrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        // Inserting hands the attribute over to the list, and a new attribute covers the whole
        // text unless its range is narrowed.
        if (f->lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (f->lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        // The layout keeps its own reference to the list, so this one has to be dropped or the
        // list would leak.
        pango_attr_list_unref(attrs);
    }
    return layout;
}

// Ascent and descent of a description, in pixels, rounded outwards.
void measureFace(PangoFontDescription* desc, int& ascent, int& descent)
{
    // Pango reports these values in units of 1/PANGO_SCALE pixel. Rounding up keeps glyphs from
    // being cut off: an ascent of 12.1 pixels becomes 13.
    PangoFontMetrics* m = pango_context_get_metrics(context(), desc, nullptr);
    ascent = static_cast<int>(std::ceil(pango_font_metrics_get_ascent(m) / double(PANGO_SCALE)));
    descent = static_cast<int>(std::ceil(pango_font_metrics_get_descent(m) / double(PANGO_SCALE)));
    pango_font_metrics_unref(m);
}

// Width in pixels with the lock held by the caller. The logical rectangle is used, not the ink
// rectangle, so spaces at either end count towards the width.
int layoutWidth(FontObject* f, const std::string& utf8)
{
    PangoLayout* l = newLayout(f, utf8);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(l, nullptr, &logical);
    g_object_unref(l);
    return logical.width;
}

// Fills in the description and the metrics from the LOGFONTA. It runs under pangoLock(), held by
// lookup(). Family, weight and style have to be set before anything is measured, because the cell
// height calculation depends on the actual face.
void buildFont(FontObject* f)
{
    f->built = true;
    const LOGFONTA& lf = f->lf;
    f->desc = pango_font_description_new();
    std::string family = MapFaceName(lf.lfFaceName);
    pango_font_description_set_family(f->desc, family.c_str());
    // Zero means no preference and becomes 400; other weights are forced into 100 to 1000, so 50
    // turns into 100.
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(std::clamp<LONG>(lf.lfWeight, 100, 1000));
    pango_font_description_set_weight(f->desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(f->desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    double em;
    if (lf.lfHeight < 0) {
        em = -static_cast<double>(lf.lfHeight);
    } else {
        // A cell height: scale the em so that ascent + descent match it.
        double cell = lf.lfHeight == 0 ? 16.0 : static_cast<double>(lf.lfHeight);
        // Measured at 1000 pixels so that rounding in measureFace hardly matters. If ascent plus
        // descent came to 1164, a cell of 16 would give 16000 / 1164 = 13.7, rounded to an em of
        // 14.
        pango_font_description_set_absolute_size(f->desc, 1000.0 * PANGO_SCALE);
        int a = 0, d = 0;
        measureFace(f->desc, a, d);
        em = (a + d) > 0 ? std::floor(cell * 1000.0 / (a + d) + 0.5) : cell;
    }
    // Keeps the size at one pixel or more, whatever the rounding above produced.
    if (em < 1) em = 1;
    pango_font_description_set_absolute_size(f->desc, em * PANGO_SCALE);
    FontMetrics& m = f->metrics;
    // Measured again at the final size, since the earlier values, if there were any, belong to the
    // 1000 pixel trial.
    measureFace(f->desc, m.ascent, m.descent);
    m.height = m.ascent + m.descent;
    // The part of the cell that exceeds the em: ascent 13 and descent 4 with an em of 13 leave 4.
    // It is held at zero for faces whose cell is smaller than their em.
    m.internalLeading = std::max(0, m.height - static_cast<int>(std::lround(em)));
    static const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Average over the 52 letters, rounded to the nearest pixel: a total width of 390 gives 390 /
    // 26 = 15, then (15 + 1) / 2 = 8 for a true average of 7.5.
    m.aveCharWidth = (layoutWidth(f, alphabet) / 26 + 1) / 2;
    // The width of "W" stands for the widest character; the other glyphs are not examined.
    m.maxCharWidth = layoutWidth(f, "W");
}

}  // namespace

// Picks the family by comparing the name, ignoring case, with three lists. A name in none of them
// is passed on in UTF-8 for Pango to resolve, so an installed font can still be asked for by its
// own name.
std::string MapFaceName(const char* face)
{
    static const char* const sans[] = {"", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Arial", "MS Sans Serif",
                                       "Microsoft Sans Serif", "Segoe UI", "Verdana", "System", "Helvetica"};
    static const char* const mono[] = {"Courier New", "Courier", "Lucida Console", "Consolas", "Fixedsys", "Terminal"};
    static const char* const serif[] = {"Times New Roman", "Times", "Georgia"};
    // The length is bounded by LF_FACESIZE, so a name that fills the whole array without a
    // terminator is not read past its end.
    std::string f = face ? std::string(face, strnlen(face, LF_FACESIZE)) : std::string();
    for (const char* s : sans)
        if (strcasecmp(f.c_str(), s) == 0) return "DejaVu Sans";
    for (const char* s : mono)
        if (strcasecmp(f.c_str(), s) == 0) return "DejaVu Sans Mono";
    for (const char* s : serif)
        if (strcasecmp(f.c_str(), s) == 0) return "DejaVu Serif";
    return AnsiToUtf8(f);
}

FontMetrics GetFontMetrics(HFONT font)
{
    FontObject* f = lookup(font);
    return f ? f->metrics : FontMetrics{};
}

SIZE MeasureText(HFONT font, const std::string& ansi)
{
    FontObject* f = lookup(font);
    if (!f) return SIZE{0, 0};
    std::lock_guard<std::mutex> g(pangoLock());
    // Empty text needs no layout and has width 0, yet the size still carries the font's full cell
    // height.
    int w = ansi.empty() ? 0 : layoutWidth(f, AnsiToUtf8(ansi));
    return SIZE{w, f->metrics.height};
}

void DrawTextRun(cairo_t* cr, HFONT font, double x, double top, const std::string& ansi, COLORREF color)
{
    FontObject* f = lookup(font);
    if (!f || ansi.empty()) return;
    std::lock_guard<std::mutex> g(pangoLock());
    PangoLayout* l = newLayout(f, AnsiToUtf8(ansi));
    // The distance from the top of this layout to its baseline, which can differ from the font's
    // rounded ascent.
    double baseline = pango_layout_get_baseline(l) / double(PANGO_SCALE);
    // Paired with the restore below, so the caller's source colour and font options survive the
    // call.
    cairo_save(cr);
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_antialias(opt, f->lf.lfQuality == NONANTIALIASED_QUALITY ? CAIRO_ANTIALIAS_NONE
                                                                                      : CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, opt);
    cairo_font_options_destroy(opt);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    // Puts the baseline at top + ascent whatever the layout's own baseline is. With top 10, ascent
    // 13 and a layout baseline of 12.25, the layout starts at 10.75 and its baseline lands on 23.
    cairo_move_to(cr, x, top + f->metrics.ascent - baseline);
    // The Pango context is shared and may still carry the transformation of another Cairo context,
    // so it is brought in line with this one before showing the text.
    pango_cairo_update_layout(cr, l);
    pango_cairo_show_layout(cr, l);
    cairo_restore(cr);
    g_object_unref(l);
}

}  // namespace korvelin::gdi

using namespace korvelin::gdi;

// Copies the request and registers it without touching Pango, so a font that is never used costs
// no face. The caller gets null for a null request or when memory runs short.
HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (!font) return nullptr;
    return korvelin::AnswerNotEnoughMemory<HFONT>(nullptr, [&] {
        auto obj = std::make_unique<FontObject>();
        obj->lf = *font;
        // Ends the name even if the caller filled all 32 characters, so that it can be treated as
        // a C string.
        obj->lf.lfFaceName[LF_FACESIZE - 1] = 0;
        return static_cast<HFONT>(RegisterObject(std::move(obj)));
    });
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // The structure starts zeroed and at most 31 characters are copied, which leaves a terminator
    // after a longer name.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* tm)
{
    // The font's metrics are had on first use: FALSE with ERROR_NOT_ENOUGH_MEMORY where memory
    // runs short for them.
    return korvelin::AnswerNotEnoughMemory<BOOL>(FALSE, [&]() -> BOOL {
        HDC__* dc = LookupDC(handle);
        if (!dc || !tm) return FALSE;
        FontObject* f = lookup(static_cast<HFONT>(dc->a.font));
        if (!f) return FALSE;
        const FontMetrics& m = f->metrics;
        *tm = TEXTMETRICA{};
        // Members not assigned here, such as the external leading and the overhang, stay zero from
        // the reset above.
        tm->tmHeight = m.height;
        tm->tmAscent = m.ascent;
        tm->tmDescent = m.descent;
        tm->tmInternalLeading = m.internalLeading;
        tm->tmAveCharWidth = m.aveCharWidth;
        tm->tmMaxCharWidth = m.maxCharWidth;
        // Reports the weight that was requested, with 400 in place of zero, not the clamped weight
        // used for the face.
        tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
        tm->tmDigitizedAspectX = 96;
        tm->tmDigitizedAspectY = 96;
        tm->tmFirstChar = 0x20;
        tm->tmLastChar = 0xFF;
        tm->tmDefaultChar = 0x1F;
        tm->tmBreakChar = 0x20;
        tm->tmItalic = f->lf.lfItalic;
        tm->tmUnderlined = f->lf.lfUnderline;
        tm->tmStruckOut = f->lf.lfStrikeOut;
        // TMPF_FIXED_PITCH set means variable pitch; outline fonts set TMPF_VECTOR | TMPF_TRUETYPE.
        bool fixed = MapFaceName(f->lf.lfFaceName) == "DejaVu Sans Mono";
        // A fixed pitch font reports 0x36 and any other 0x27: the lowest bit is set for variable
        // pitch only.
        tm->tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : 1) | 0x2 | 0x4 | (fixed ? FF_MODERN : FF_SWISS));
        tm->tmCharSet = ANSI_CHARSET;
        return TRUE;
    });
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, LPSIZE size)
{
    HDC__* dc = LookupDC(handle);
    // The length counts bytes and the text need not be terminated. A null text is accepted only
    // with length 0, which yields width 0 and the cell height.
    if (!dc || !size || length < 0 || (length > 0 && !text)) return FALSE;
    return korvelin::AnswerNotEnoughMemory<BOOL>(FALSE, [&] {
        *size = MeasureText(static_cast<HFONT>(dc->a.font), std::string(text ? text : "", static_cast<size_t>(length)));
        return TRUE;
    });
}

BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size) { return GetTextExtentPoint32A(dc, text, length, size); }

// Answers the requested face name, not the DejaVu family that draws it. For "Tahoma", a null
// buffer gives 7, the size including the terminator; a buffer of 4 receives "Tah" and the answer
// is 3, without the terminator.
int GetTextFaceA(HDC handle, int size, LPSTR face)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return 0;
    FontObject* f = lookup(static_cast<HFONT>(dc->a.font));
    if (!f) return 0;
    int len = static_cast<int>(strnlen(f->lf.lfFaceName, LF_FACESIZE));
    if (!face) return len + 1;
    if (size <= 0) return 0;
    int n = std::min(len, size - 1);
    std::memcpy(face, f->lf.lfFaceName, n);
    face[n] = 0;
    return n;
}
