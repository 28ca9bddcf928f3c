/*
 * Lays out a string in a box with Pango and answers questions about font metrics and installed
 * families. The TextLayout constructor does nearly all the work: it builds the PangoLayout, finds
 * its origin, counts the lines that show and settles the clip. After that measure returns the
 * stored extent and draw replays the same layout, so the two agree. Pango counts in 1/PANGO_SCALE
 * of a pixel, so sizes are multiplied on the way in and divided on the way out.
 */
#include "gdiplus/TextLayout.h"

#include "gdiplus/Font.h"
#include "gdiplus/StringFormat.h"
#include "win32/kernel/CodePage.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <mutex>
#include <set>

namespace korvelin::gdiplus {

using namespace Gdiplus;

namespace {

// One Pango context per thread and antialiasing choice. Metrics are not hinted, so a layout
// measures the same as it draws under any transform.
PangoContext* measuringContext(bool antialias)
{
    // Releases the thread's contexts when the thread ends. A layout keeps its own reference to its
    // context.
    struct Contexts {
        PangoContext* context[2] = {nullptr, nullptr};
        ~Contexts()
        {
            for (PangoContext* c : context)
                if (c)
                    g_object_unref(c);
        }
    };
    thread_local Contexts contexts;
    // A reference to the slot, so the context made below stays in it for the next call.
    PangoContext*& c = contexts.context[antialias ? 1 : 0];
    if (!c) {
        c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(c, 96.0);
        // Positions in fractions of a pixel, so that sizes scale evenly.
        pango_context_set_round_glyph_positions(c, FALSE);
    }
    return c;
}

PangoFontDescription* describe(const std::string& families, int style, double emPixels)
{
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, families.c_str());
    pango_font_description_set_weight(d, (style & FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, (style & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in device units, so the context's resolution does not scale it. The
    // floor of 1.0 is a single Pango unit and keeps a zero em from giving a zero size.
    pango_font_description_set_absolute_size(d, std::max(1.0, emPixels * PANGO_SCALE));
    return d;
}

struct Metrics {
    double ascent = 0, descent = 0, height = 0;  // pixels
};

Metrics metricsOf(const std::string& families, int style, double emPixels)
{
    Metrics m;
    PangoContext* c = measuringContext(true);
    PangoFontDescription* d = describe(families, style, emPixels);
    PangoFontMetrics* fm = pango_context_get_metrics(c, d, nullptr);
    if (fm) {
        m.ascent = pango_font_metrics_get_ascent(fm) / double(PANGO_SCALE);
        m.descent = pango_font_metrics_get_descent(fm) / double(PANGO_SCALE);
        m.height = pango_font_metrics_get_height(fm) / double(PANGO_SCALE);
        // Pango reports 0 when it does not know the font's line height; ascent plus descent then
        // stands in.
        if (m.height <= 0)
            m.height = m.ascent + m.descent;
        pango_font_metrics_unref(fm);
    }
    pango_font_description_free(d);
    return m;
}

// The share of the free space that goes before the text. A block of 40 centred in 100 starts at
// (100 - 40) * 0.5 = 30.
double factor(StringAlignment a) { return a == StringAlignmentCenter ? 0.5 : a == StringAlignmentFar ? 1.0 : 0.0; }

PangoAlignment pangoAlignment(StringAlignment a)
{
    return a == StringAlignmentCenter ? PANGO_ALIGN_CENTER : a == StringAlignmentFar ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
}

// Characters (UTF-32 code units) in the bytes [0, end) of UTF-8 text.
int charsBefore(const char* text, int end)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
    // once.
    int n = 0;
    for (int i = 0; i < end; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

}  // namespace

double FontLineSpacing(const std::string& families, int style, double emPixels)
{
    return metricsOf(families, style, emPixels).height;
}

double FontEmPerCell(const std::string& families, int style)
{
    // The result is a ratio, so one measurement at 100 pixels serves: an ascent of 90 and a
    // descent of 30 give 100 / 120, about 0.83. Without usable metrics the answer is 1.
    const double em = 100.0;
    Metrics m = metricsOf(families, style, em);
    double cell = m.ascent + m.descent;
    return cell > 0 ? em / cell : 1.0;
}

bool FontFamilyInstalled(const std::string& utf8Name)
{
    static std::once_flag once;
    // Never freed, so lookups still work while static objects are being destroyed at exit.
    static std::set<std::string>* names = new std::set<std::string>;
    std::call_once(once, [] {
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
        for (int i = 0; i < count; ++i) {
            std::string n = pango_font_family_get_name(families[i]);
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            names->insert(n);
        }
        // Only the array belongs to the caller; the families in it stay with the font map.
        g_free(families);
    });
    // Lowered byte by byte exactly as the stored names were, or the lookup would miss.
    std::string lower = utf8Name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return names->count(lower) != 0;
}

TextLayout::TextLayout(const WCHAR* text, int length, const Font& font, const RectF& box, const StringFormat* format,
                       TextRenderingHint hint)
{
    // A negative length means that the text ends at its null character.
    const std::wstring wide(text, length >= 0 ? static_cast<size_t>(length) : std::wcslen(text));
    const std::string utf8 = korvelin::WideToUtf8(wide);
    const StringFormat* f = format ? format : StringFormat::GenericDefault();
    const INT flags = f->GetFormatFlags();
    const bool noWrap = (flags & StringFormatFlagsNoWrap) != 0;
    const bool lineLimit = (flags & StringFormatFlagsLineLimit) != 0;
    const double em = font.emPixels();
    const double pad = f->typographic() ? 0.0 : em / 6.0;
    // The two single-bit hints turn antialiasing off; every other hint gets grey antialiasing.
    const bool antialias = hint != TextRenderingHintSingleBitPerPixel && hint != TextRenderingHintSingleBitPerPixelGridFit;

    layout_ = pango_layout_new(measuringContext(antialias));
    pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
    PangoFontDescription* d = describe(font.family().fontconfigFamilies(), font.GetStyle(), em);
    pango_layout_set_font_description(layout_, d);
    pango_font_description_free(d);
    if (font.GetStyle() & (FontStyleUnderline | FontStyleStrikeout)) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (font.GetStyle() & FontStyleUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.GetStyle() & FontStyleStrikeout)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout_, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_alignment(layout_, pangoAlignment(f->GetAlignment()));

    // With an em of 12 the padding is 2, so a box 100 wide leaves 96 for the text. A box no wider
    // than its padding leaves 0, which the steps below treat as having no width limit.
    const double available = box.Width > 0 ? std::max(0.0, box.Width - 2 * pad) : 0.0;
    const StringTrimming trimming = f->GetTrimming();
    const bool ellipsis = available > 0 && (trimming == StringTrimmingEllipsisCharacter ||
                                            trimming == StringTrimmingEllipsisWord || trimming == StringTrimmingEllipsisPath);
    // Text that must not wrap still needs a width for an ellipsis, because Pango shortens only
    // against one.
    const bool widthSet = available > 0 && (!noWrap || ellipsis);
    if (widthSet) {
        pango_layout_set_width(layout_, static_cast<int>(available * PANGO_SCALE));
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    }
    if (ellipsis) {
        pango_layout_set_ellipsize(layout_, trimming == StringTrimmingEllipsisPath ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
        // Wrapped text is shortened on the last line that fits; unwrapped text line by line.
        if (!noWrap && box.Height > 0)
            pango_layout_set_height(layout_, static_cast<int>(box.Height * PANGO_SCALE));
    }

    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    const double lx = logical.x / double(PANGO_SCALE), lw = logical.width / double(PANGO_SCALE);
    const double ly = logical.y / double(PANGO_SCALE), lh = logical.height / double(PANGO_SCALE);

    // Horizontal place: Pango aligns inside the width when it has one, else the block is placed.
    double boxX, boxWidth = lw + 2 * pad;
    // With a width set, lx already holds Pango's alignment offset. Text 40 wide centred in the 96
    // has lx 28, so the padded block, 44 wide, starts at box.X + 28, while the layout's own origin
    // stays at box.X + 2.
    if (widthSet) {
        originX_ = box.X + pad;
        boxX = originX_ + lx - pad;
    } else {
        // In a box of zero width, centring puts the block's middle on box.X and far alignment its
        // right edge. Taking lx off the origin cancels any offset inside the layout.
        boxX = box.X + (box.Width - boxWidth) * factor(f->GetAlignment());
        originX_ = boxX + pad - lx;
    }
    // Text taller than the box makes the difference negative, so centred text runs over at the top
    // and bottom alike.
    const double boxY = box.Y + (box.Height - lh) * factor(f->GetLineAlignment());
    originY_ = boxY - ly;

    // Lines that show: those reaching into the box, or only whole ones with LineLimit.
    int lines = 0, chars = 0;
    double visibleBottom = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(it, nullptr, &line);
        double top = boxY + (line.y - logical.y) / double(PANGO_SCALE);
        double bottom = top + line.height / double(PANGO_SCALE);
        if (box.Height > 0) {
            // Lines come from top to bottom, so the first one that does not show ends the count.
            // The 0.001 keeps rounding from rejecting a line that fits exactly.
            if (top >= box.GetBottom() || (lineLimit && bottom > box.GetBottom() + 0.001))
                break;
        }
        PangoLayoutLine* l = pango_layout_iter_get_line_readonly(it);
        // The line's start and length are byte offsets into the UTF-8 text, while callers are
        // given characters.
        chars = charsBefore(utf8.c_str(), l->start_index + l->length);
        visibleBottom = bottom;
        ++lines;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    // When no line was left out, the whole string counts as fitted, including characters replaced
    // by an ellipsis.
    if (lines == pango_layout_get_line_count(layout_))
        chars = static_cast<int>(wide.size());

    double height = lh;
    // The height ends at the last visible line or the box's bottom, whichever comes first; with no
    // visible line it is 0.
    if (box.Height > 0)
        height = lines > 0 ? std::min<double>(visibleBottom, box.GetBottom()) - boxY : 0;
    // An empty string reports no width, although boxWidth would still hold the padding.
    extent_.box = RectF(static_cast<REAL>(boxX), static_cast<REAL>(boxY), static_cast<REAL>(wide.empty() ? 0 : boxWidth),
                        static_cast<REAL>(std::max(0.0, height)));
    extent_.codepointsFitted = chars;
    extent_.linesFilled = lines;

    clip_ = !(flags & StringFormatFlagsNoClip) && box.Width > 0 && box.Height > 0;
    clipBox_ = box;
    // Ends the clip below the last whole line: lines of 20 from the top of a box 50 high leave 40.
    if (lineLimit && box.Height > 0)
        clipBox_.Height = static_cast<REAL>(std::max(0.0, visibleBottom - box.Y));
    if (lineLimit && box.Height > 0 && !clip_) {
        clip_ = true;  // hide the partial lines even without clipping
        // Spans -1e7 to 1e7, so in practice only the top and bottom cut.
        clipBox_.X = -1e7f;
        clipBox_.Width = 2e7f;
    }
}

TextLayout::~TextLayout()
{
    if (layout_)
        g_object_unref(layout_);
}

void TextLayout::draw(cairo_t* cr) const
{
    cairo_save(cr);
    // The clip is set before the move because cairo_clip uses up the current path. The save and
    // restore around both keep the clip from reaching the caller's later drawing.
    if (clip_) {
        cairo_rectangle(cr, clipBox_.X, clipBox_.Y, clipBox_.Width, clipBox_.Height);
        cairo_clip(cr);
    }
    cairo_move_to(cr, originX_, originY_);
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

}  // namespace korvelin::gdiplus
