/*
 * Turns a document into a stack of Pango layouts, one per paragraph, and uses them to measure,
 * paint and hit-test. Building is lazy: SetDocument and SetWidth discard the layouts, and the next
 * Height, Paint or HitTest rebuilds them through ensure. These calls hold one lock for the whole
 * process, because the layouts share a single Pango context. The document is borrowed, not copied,
 * and must stay unchanged while layouts exist, since picture attributes point into it.
 */
#include "richedit/RichTextLayout.h"

#include "win32/gdi/Font.h"
#include "win32/kernel/CodePage.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace korvelin::richedit {

namespace {

constexpr int kInsetX = 2;  // room between the text and the window's edges
constexpr int kInsetY = 1;
constexpr int kMinTextWidth = 16;
// Caps the evenly spaced stops that build adds; a paragraph's own stops are not cut off.
constexpr int kMaxTabs = 64;

// At 96 dpi a pixel is 15 twips, and the 7 rounds to the nearest: 20 gives 1 and 23 gives 2.
// Negative values are mirrored, so -23 gives -2.
int twipsToPixels(int twips) { return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15); }

std::mutex& pangoLock()
{
    // Never freed, so the lock can still be used while static objects are destroyed at exit.
    static auto* m = new std::mutex;
    return *m;
}

void drawPicture(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer)
{
    // Pango also calls this when it only wants an outline, and a picture adds none.
    if (doPath || !attr->data) return;
    const auto* picture = static_cast<const Picture*>(attr->data);
    cairo_surface_t* image = picture->image.get();
    int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    if (iw <= 0 || ih <= 0) return;
    double x, y;
    cairo_get_current_point(cr, &x, &y);  // the baseline where the shape starts
    // The rectangle's y is minus the picture's height, so this goes from the baseline up to the
    // top edge: 40 pixels up for a picture 40 high.
    y += static_cast<double>(attr->logical_rect.y) / PANGO_SCALE;
    cairo_save(cr);
    // cairo_save does not set the current path aside, so old path pieces would otherwise become
    // part of the clip.
    cairo_new_path(cr);
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, picture->width, picture->height);
    cairo_clip(cr);
    // The image is stretched to its display size: 200 pixels shown at a width of 100 scale by 0.5.
    // The clip was set before this and so stays in display pixels.
    cairo_scale(cr, static_cast<double>(picture->width) / iw, static_cast<double>(picture->height) / ih);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

PangoContext* sharedContext()
{
    // Made on first use and then kept for the life of the process.
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        g_object_unref(map);
        cairo_font_options_t* opt = cairo_font_options_create();
        cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, opt);
        cairo_font_options_destroy(opt);
        // Must agree with the 15 twips per pixel in twipsToPixels, or text and indents would scale
        // differently.
        pango_cairo_context_set_resolution(c, 96);
        pango_cairo_context_set_shape_renderer(c, drawPicture, nullptr, nullptr);
        return c;
    }();
    return ctx;
}

// The family that draws a face: the window layer's mapping, or the default family for faces
// this system does not have (so that a document naming many unknown faces does not fill the
// font caches with fallbacks of its own).
std::string familyOf(const std::string& face)
{
    // The names are read once and in lower case, so lookups ignore case and fonts installed later
    // are not noticed.
    static const std::set<std::string>* installed = [] {
        auto* names = new std::set<std::string>;
        PangoFontFamily** families = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_context_get_font_map(sharedContext()), &families, &n);
        for (int i = 0; i < n; ++i) names->insert(lower(pango_font_family_get_name(families[i])));
        // Only the array is freed; the families themselves belong to the font map.
        g_free(families);
        return names;
    }();
    std::string family = gdi::MapFaceName(face.c_str());
    return installed->count(lower(family)) ? family : gdi::MapFaceName("Arial");
}

PangoFontDescription* describe(const RtfDocument& doc, const CharFormat& f)
{
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, familyOf(doc.FaceOf(f.font)).c_str());
    // Pango sizes are in 1/PANGO_SCALE of a point, so 21 half-points become 10.5 points without
    // loss. The caller frees the description.
    pango_font_description_set_size(d, f.halfPoints * PANGO_SCALE / 2);
    pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// The range is in UTF-8 bytes with the end excluded, and the list takes ownership of the
// attribute.
void insert(PangoAttrList* list, PangoAttribute* a, guint start, guint end)
{
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_insert(list, a);
}

// 257 spreads 8 bits over 16 exactly: 255 becomes 65535.
guint16 channel(BYTE v) { return static_cast<guint16>(v * 257); }

void setSource(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace

RichTextLayout::~RichTextLayout() { clear(); }

void RichTextLayout::clear()
{
    for (Para& p : paras_)
        if (p.layout) g_object_unref(p.layout);
    paras_.clear();
    valid_ = false;
    height_ = 0;
}

// Needed after each change of content, even for the same pointer, because nothing here watches the
// document. Null leaves an empty layout of height 0.
void RichTextLayout::SetDocument(const RtfDocument* document)
{
    std::lock_guard<std::mutex> g(pangoLock());
    clear();
    document_ = document;
}

void RichTextLayout::SetWidth(int width)
{
    // An unchanged width keeps the layouts, so a resize in height alone costs no new line
    // breaking.
    if (width == width_) return;
    std::lock_guard<std::mutex> g(pangoLock());
    clear();
    width_ = width;
}

int RichTextLayout::Height()
{
    std::lock_guard<std::mutex> g(pangoLock());
    ensure();
    return height_;
}

// The caller must already hold pangoLock(), which is not recursive.
void RichTextLayout::ensure()
{
    if (valid_) return;
    valid_ = true;
    if (!document_) return;
    int y = kInsetY;
    LONG first = 0;
    for (const Paragraph& p : document_->paragraphs) {
        paras_.push_back(build(p, first, y));
        y = paras_.back().bottom;
        // The extra one is the paragraph mark: after a paragraph of 5 characters at 0, the next
        // one starts at 6.
        first += p.Length() + 1;
    }
    height_ = y + kInsetY;
}

RichTextLayout::Para RichTextLayout::build(const Paragraph& p, LONG first, int top)
{
    const RtfDocument& doc = *document_;
    Para out;
    out.first = first;
    std::string utf8;
    PangoAttrList* attrs = pango_attr_list_new();
    for (const Run& run : p.runs) {
        auto start = static_cast<guint>(utf8.size());
        for (char32_t c : run.text) {
            // Maps each character to its first byte, because Pango counts in bytes and the control
            // in characters. For "aéb" the list ends up as 0, 1, 3, 4.
            out.byteOf.push_back(static_cast<int>(utf8.size()));
            // U+2028 makes Pango break the line without starting a new paragraph.
            AppendUtf8(utf8, c == kLineBreakChar ? char32_t{0x2028} : c);
        }
        auto end = static_cast<guint>(utf8.size());
        const CharFormat& f = run.format;
        PangoFontDescription* d = describe(doc, f);
        insert(attrs, pango_attr_font_desc_new(d), start, end);
        pango_font_description_free(d);
        if (f.underline) insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
        // Text in automatic colour gets no attribute and so takes the source colour that Paint
        // sets.
        if (!f.autoColor)
            insert(attrs, pango_attr_foreground_new(channel(GetRValue(f.color)), channel(GetGValue(f.color)), channel(GetBValue(f.color))),
                   start, end);
        if (run.picture >= 0 && static_cast<size_t>(run.picture) < doc.pictures.size()) {
            const Picture& pic = doc.pictures[static_cast<size_t>(run.picture)];
            // The negative y makes the picture stand on the baseline. The attribute keeps the
            // picture's address and not a copy.
            PangoRectangle r{0, -pic.height * PANGO_SCALE, pic.width * PANGO_SCALE, pic.height * PANGO_SCALE};
            insert(attrs, pango_attr_shape_new_with_data(&r, &r, const_cast<Picture*>(&pic), nullptr, nullptr), start, end);
        }
    }
    // The end of the text has an entry too, so the list is one longer than the paragraph and an
    // empty paragraph holds just 0.
    out.byteOf.push_back(static_cast<int>(utf8.size()));

    const ParaFormat& pf = p.format;
    int left = twipsToPixels(pf.leftIndent), right = twipsToPixels(pf.rightIndent), firstLine = twipsToPixels(pf.firstIndent);
    // A negative first-line indent hangs the first line out to the left of the others.
    out.x = kInsetX + left + std::min(firstLine, 0);
    int width = std::max(width_ - kInsetX - right - out.x, kMinTextWidth);

    PangoLayout* layout = pango_layout_new(sharedContext());
    // The paragraph mark's format gives an empty paragraph its height.
    PangoFontDescription* base = describe(doc, p.markFormat);
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // With a negative indent Pango starts the first line at the layout's left and pushes the
    // others in. For a left indent of 48 pixels and a first line of -24, out.x is 26 and the other
    // lines start at 50.
    pango_layout_set_indent(layout, firstLine * PANGO_SCALE);
    switch (pf.alignment) {
    case Alignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case Alignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case Alignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case Alignment::Justify:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        pango_layout_set_justify(layout, TRUE);
        break;
    }
    // Tab stops are measured from the left margin; the layout starts at its own left.
    std::vector<int> stops;
    for (int t : pf.tabs) {
        int px = twipsToPixels(t) - (out.x - kInsetX);
        // Pango needs rising positions, so stops at or before the layout's left, or not beyond the
        // previous stop, are dropped.
        if (px > 0 && (stops.empty() || px > stops.back())) stops.push_back(px);
    }
    int step = std::max(twipsToPixels(doc.defaultTab), 1);
    // Default stops go on at the next multiple after the last own stop: with a step of 48 and a
    // stop at 100, the next is 144.
    int next = stops.empty() ? step : (stops.back() / step + 1) * step;
    while (static_cast<int>(stops.size()) < kMaxTabs && next < width + step) {
        stops.push_back(next);
        next += step;
    }
    PangoTabArray* tabs = pango_tab_array_new(static_cast<gint>(stops.size()), TRUE);
    for (size_t i = 0; i < stops.size(); ++i) pango_tab_array_set_tab(tabs, static_cast<gint>(i), PANGO_TAB_LEFT, stops[i]);
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);

    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    out.layout = layout;
    out.top = top;
    // Space before and after belongs to the paragraph's own band, so bands touch and a click in
    // the gap still finds a paragraph.
    out.textTop = top + twipsToPixels(pf.spaceBefore);
    out.bottom = out.textTop + h + twipsToPixels(pf.spaceAfter);
    return out;
}

void RichTextLayout::Paint(cairo_t* cr, int top, int bottom, LONG selFirst, LONG selLast, const Colors& colors)
{
    std::lock_guard<std::mutex> g(pangoLock());
    ensure();
    for (const Para& p : paras_) {
        // Paragraphs are stored from top to bottom, so those above the damage are skipped and the
        // first one below it ends the loop.
        if (p.bottom <= top) continue;
        if (p.top >= bottom) break;
        LONG length = static_cast<LONG>(p.byteOf.size()) - 1;
        // Cuts the selection to this paragraph: with first at 10 and length 5, a selection from 12
        // to 30 gives 2 to 5. One that lies elsewhere collapses to a == b.
        LONG a = std::clamp<LONG>(selFirst - p.first, 0, length), b = std::clamp<LONG>(selLast - p.first, 0, length);
        bool selected = a < b;
        int byteA = p.byteOf[static_cast<size_t>(a)], byteB = p.byteOf[static_cast<size_t>(b)];
        PangoAttrList* original = nullptr;
        if (selected) {
            // The selection's background, then its text in the highlight's text colour.
            setSource(cr, colors.highlight);
            PangoLayoutIter* it = pango_layout_get_iter(p.layout);
            do {
                PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
                int y0, y1;
                pango_layout_iter_get_line_yrange(it, &y0, &y1);
                PangoRectangle logical;
                pango_layout_iter_get_line_extents(it, nullptr, &logical);
                int* ranges = nullptr;
                int n = 0;
                // Text of mixed direction can have several separate pieces selected on one line.
                pango_layout_line_get_x_ranges(line, byteA, byteB, &ranges, &n);
                for (int i = 0; i < n; ++i) {
                    double x0 = p.x + static_cast<double>(ranges[2 * i]) / PANGO_SCALE;
                    double x1 = p.x + static_cast<double>(ranges[2 * i + 1]) / PANGO_SCALE;
                    cairo_rectangle(cr, x0, p.textTop + static_cast<double>(y0) / PANGO_SCALE, x1 - x0,
                                    static_cast<double>(y1 - y0) / PANGO_SCALE);
                }
                g_free(ranges);
            } while (pango_layout_iter_next_line(it));
            pango_layout_iter_free(it);
            cairo_fill(cr);
            // The extra reference keeps the original list alive once the layout is given the
            // marked one.
            original = pango_attr_list_ref(pango_layout_get_attributes(p.layout));
            PangoAttrList* marked = pango_attr_list_copy(original);
            COLORREF c = colors.highlightText;
            PangoAttribute* fg = pango_attr_foreground_new(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
            fg->start_index = static_cast<guint>(byteA);
            fg->end_index = static_cast<guint>(byteB);
            // Change replaces the runs' own colours within the range, so coloured text also shows
            // in the highlight's text colour.
            pango_attr_list_change(marked, fg);
            pango_layout_set_attributes(p.layout, marked);
            pango_attr_list_unref(marked);
        }
        // Set after the highlight is filled, because that fill left its own colour as the source.
        setSource(cr, colors.text);
        cairo_move_to(cr, p.x, p.textTop);
        pango_cairo_show_layout(cr, p.layout);
        if (original) {
            // The layout is kept for later paints, so the highlight colour must not stay in it.
            pango_layout_set_attributes(p.layout, original);
            pango_attr_list_unref(original);
        }
    }
}

LONG RichTextLayout::charOfByte(const Para& p, int byte) const
{
    // Finds the first character that starts beyond the byte and steps back one. With starts 0, 1,
    // 3, 4, byte 2 lies inside character 1.
    auto it = std::upper_bound(p.byteOf.begin(), p.byteOf.end(), byte);
    return static_cast<LONG>(std::max<ptrdiff_t>(it - p.byteOf.begin() - 1, 0));
}

LONG RichTextLayout::HitTest(int x, int y)
{
    std::lock_guard<std::mutex> g(pangoLock());
    ensure();
    if (paras_.empty() || y < paras_.front().top) return 0;
    for (const Para& p : paras_) {
        if (y >= p.bottom) continue;
        int index = 0, trailing = 0;
        // trailing is above 0 when the point is in the far half of a character, which puts the
        // position after it. The sum is capped at the paragraph's end.
        pango_layout_xy_to_index(p.layout, (x - p.x) * PANGO_SCALE, (y - p.textTop) * PANGO_SCALE, &index, &trailing);
        LONG length = static_cast<LONG>(p.byteOf.size()) - 1;
        return p.first + std::min(charOfByte(p, index) + trailing, length);
    }
    // Below the last paragraph the answer is the end of the text.
    const Para& last = paras_.back();
    return last.first + static_cast<LONG>(last.byteOf.size()) - 1;
}

}  // namespace korvelin::richedit
