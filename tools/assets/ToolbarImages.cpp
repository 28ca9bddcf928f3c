/*
 * Draws the toolbar's pictures with Cairo and returns them as PNG bytes keyed by resource id.
 * Painter functions each draw one symbol on a button-sized canvas, and a table pairs them with
 * their ids. DrawToolbarIcon looks up one symbol and can grey it, while DrawToolbarImages collects
 * symbols in both looks together with frames, backgrounds, separators and scroll arrows. Painters
 * share the palette and a few shape helpers, and they leave colour and line width set on the
 * context, so a helper's caller has to set its own afterwards.
 */
#include "tools/assets/ToolbarImages.h"

#include "resources/resource.h"
#include "tools/assets/Canvas.h"

#include <cmath>
#include <functional>

namespace assets {

namespace {

// Painters use fixed coordinates on this 30 x 25 grid, so a new size would not rescale them. The
// manual's picture groups state the same size in their RTF header and have to change along with
// it.
constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 25;

// Channels run from 0 to 1, as Cairo expects.
struct Rgb {
    double r, g, b;
};
constexpr Rgb kInk{0.20, 0.25, 0.31};
constexpr Rgb kBlue{0.18, 0.43, 0.71};
constexpr Rgb kLightBlue{0.55, 0.74, 0.93};
constexpr Rgb kOrange{0.88, 0.54, 0.12};
constexpr Rgb kGreen{0.24, 0.60, 0.37};
constexpr Rgb kRed{0.75, 0.22, 0.17};
constexpr Rgb kSand{0.93, 0.86, 0.70};

// Sets the source for the fills and strokes that follow; it draws nothing by itself.
void set(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Only builds the path; the caller fills or strokes it. The arcs run clockwise from the top right,
// and Cairo joins them with the straight sides.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Drops the current point, or the first arc would be joined to whatever was drawn before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// A filled arrow head with its tip at (x, y) pointing in direction `angle`.
void arrowHead(cairo_t* cr, double x, double y, double angle, double size)
{
    // Angles are in radians with y pointing down: 0 is right and pi / 2 is down. The head is
    // filled in the caller's current colour, and restoring the context undoes the move and turn.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, -size, -size * 0.6);
    cairo_line_to(cr, -size, size * 0.6);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A small box in cavalier projection, front face at (x, y, s x s).
void box(cairo_t* cr, double x, double y, double s, Rgb face)
{
    // The depth runs up and to the right by 0.4 of the side, so a box with s = 7 is 9.8 wide and
    // 9.8 high in total, measured from x and from y - 2.8.
    const double d = s * 0.4;
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Top and side first, then the front.
    cairo_move_to(cr, x, y);
    // The top is mixed a quarter of the way to white and the side darkened to 70 %, which makes
    // one face colour look lit from above.
    cairo_line_to(cr, x + d, y - d);
    cairo_line_to(cr, x + s + d, y - d);
    cairo_line_to(cr, x + s, y);
    cairo_close_path(cr);
    set(cr, {face.r * 0.75 + 0.25, face.g * 0.75 + 0.25, face.b * 0.75 + 0.25});
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
    cairo_move_to(cr, x + s, y);
    cairo_line_to(cr, x + s + d, y - d);
    cairo_line_to(cr, x + s + d, y + s - d);
    cairo_line_to(cr, x + s, y + s);
    cairo_close_path(cr);
    set(cr, {face.r * 0.7, face.g * 0.7, face.b * 0.7});
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
    cairo_rectangle(cr, x, y, s, s);
    set(cr, face);
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
}

void drawOpen(cairo_t* cr)
{
    // Coordinates ending in .5 centre a one-pixel line on a pixel row or column, so it stays sharp
    // instead of spreading over two.
    cairo_set_line_width(cr, 1.0);
    // Back of the folder with its tab.
    cairo_move_to(cr, 6.5, 6.5);
    cairo_line_to(cr, 11.5, 6.5);
    cairo_line_to(cr, 13.5, 8.5);
    cairo_line_to(cr, 21.5, 8.5);
    cairo_line_to(cr, 21.5, 19.5);
    cairo_line_to(cr, 6.5, 19.5);
    cairo_close_path(cr);
    set(cr, {0.86, 0.66, 0.25});
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
    // Open front flap.
    cairo_move_to(cr, 6.5, 19.5);
    cairo_line_to(cr, 9.5, 11.5);
    cairo_line_to(cr, 24.5, 11.5);
    cairo_line_to(cr, 21.5, 19.5);
    cairo_close_path(cr);
    set(cr, {0.98, 0.80, 0.38});
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
}

void drawRotate(cairo_t* cr)
{
    // The box goes first so that the ring passes in front of it.
    box(cr, 11, 10, 7, kLightBlue);
    cairo_set_line_width(cr, 1.8);
    set(cr, kBlue);
    // The circle is squashed to 0.45 of its height only while the path is built. Restoring before
    // the stroke keeps the pen round, so the line has the same width all along the ellipse.
    cairo_save(cr);
    cairo_translate(cr, 15, 12.5);
    cairo_scale(cr, 1.0, 0.45);
    cairo_arc(cr, 0, 0, 10, 0.25 * M_PI, 1.85 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    const double a = 0.25 * M_PI;
    // 4.5 is the radius 10 times the squash of 0.45. That puts the tip on the start of the
    // ellipse, at about (22.1, 15.7).
    arrowHead(cr, 15 + 10 * std::cos(a), 12.5 + 4.5 * std::sin(a), a + M_PI / 2 + 0.3, 4.0);
}

void drawPan(cairo_t* cr)
{
    set(cr, kBlue);
    cairo_set_line_width(cr, 1.8);
    // Both shafts are one path and are stroked together. They stop 2 units short of the tips,
    // inside the 4-unit heads, so no blunt line end shows.
    cairo_move_to(cr, 15, 5);
    cairo_line_to(cr, 15, 20);
    cairo_move_to(cr, 7.5, 12.5);
    cairo_line_to(cr, 22.5, 12.5);
    cairo_stroke(cr);
    arrowHead(cr, 15, 3, -M_PI / 2, 4.0);
    arrowHead(cr, 15, 22, M_PI / 2, 4.0);
    arrowHead(cr, 5.5, 12.5, M_PI, 4.0);
    arrowHead(cr, 24.5, 12.5, 0, 4.0);
}

// One print is two ellipses, the sole and a smaller heel 5.2 units behind it along the foot's own
// axis. The inner save and restore pairs keep the sole's scaling from affecting the heel's offset
// while both keep the rotation.
void footprint(cairo_t* cr, double x, double y, double angle)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_save(cr);
    cairo_scale(cr, 2.2, 3.6);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, 5.2);
    cairo_scale(cr, 1.8, 1.6);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawWalk(cairo_t* cr)
{
    set(cr, kGreen);
    footprint(cr, 11, 13.5, 0.15);
    footprint(cr, 19, 8.5, 0.15);
}

void drawSlideshow(cairo_t* cr)
{
    cairo_set_line_width(cr, 1.0);
    roundedRect(cr, 5.5, 5.5, 19, 14, 2);
    set(cr, {0.93, 0.95, 0.98});
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
    set(cr, kBlue);
    // The triangle is the usual play mark, placed inside the screen.
    cairo_move_to(cr, 12.5, 8.5);
    cairo_line_to(cr, 19.5, 12.5);
    cairo_line_to(cr, 12.5, 16.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The walls start at 0.45 of the width and end exactly one width below y, so w sets the height as
// well. The roof is drawn second and reaches down to 0.5, covering the walls' upper edge, and it
// sticks out 2 units past them on both sides.
void house(cairo_t* cr, double x, double y, double w, Rgb wall, Rgb roof)
{
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_rectangle(cr, x + 1.5, y + w * 0.45, w - 3, w * 0.55);
    set(cr, wall);
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
    cairo_move_to(cr, x - 0.5, y + w * 0.5);
    cairo_line_to(cr, x + w / 2, y);
    cairo_line_to(cr, x + w + 0.5, y + w * 0.5);
    cairo_close_path(cr);
    set(cr, roof);
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
}

void drawStart(cairo_t* cr)
{
    house(cr, 7.5, 3.5, 15, kSand, kRed);
    // The door ends at 13.5 + 5 = 18.5, level with the walls' lower edge at 3.5 + 15.
    cairo_rectangle(cr, 13.5, 13.5, 3, 5);
    set(cr, kInk);
    cairo_fill(cr);
}

void drawViewpoints(cairo_t* cr)
{
    cairo_set_line_width(cr, 1.0);
    roundedRect(cr, 4.5, 8.5, 15, 10, 1.5);
    set(cr, kInk);
    cairo_fill(cr);
    cairo_rectangle(cr, 8.5, 6.5, 5, 2);
    cairo_fill(cr);
    // The lens is drawn over the camera body, so it must follow the body's fill.
    cairo_arc(cr, 12, 13.5, 3.4, 0, 2 * M_PI);
    set(cr, kLightBlue);
    cairo_fill_preserve(cr);
    set(cr, kBlue);
    cairo_stroke(cr);
    // The drop-down mark.
    set(cr, kInk);
    cairo_move_to(cr, 21.5, 12);
    cairo_line_to(cr, 26.5, 12);
    cairo_line_to(cr, 24, 15);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawShadows(cairo_t* cr)
{
    // Sun at the top left, a box throwing its shadow to the lower right.
    set(cr, kOrange);
    cairo_arc(cr, 8, 7, 2.6, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    // Eight rays, 45 degrees apart, from radius 4 to 5.6. The disc ends at 2.6, which leaves a gap
    // around it.
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        // A new start point for each ray keeps the rays from being joined to one another.
        cairo_move_to(cr, 8 + 4 * std::cos(a), 7 + 4 * std::sin(a));
        cairo_line_to(cr, 8 + 5.6 * std::cos(a), 7 + 5.6 * std::sin(a));
    }
    cairo_stroke(cr);
    set(cr, kInk, 0.45);
    // Painted before the box, which then hides the part of the shadow beneath it.
    cairo_move_to(cr, 13, 21);
    cairo_line_to(cr, 20, 21);
    cairo_line_to(cr, 27, 18);
    cairo_line_to(cr, 22, 14);
    cairo_close_path(cr);
    cairo_fill(cr);
    box(cr, 12.5, 14.5, 7, kLightBlue);
}

void drawClipPlane(cairo_t* cr)
{
    // The lower half of a box under a translucent horizontal plane.
    box(cr, 10.5, 13.5, 8, kLightBlue);
    cairo_move_to(cr, 4.5, 14.5);
    cairo_line_to(cr, 9.5, 8.5);
    cairo_line_to(cr, 26.5, 8.5);
    cairo_line_to(cr, 21.5, 14.5);
    cairo_close_path(cr);
    set(cr, kOrange, 0.35);
    cairo_fill_preserve(cr);
    set(cr, kOrange);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void verticalArrow(cairo_t* cr, bool up)
{
    set(cr, kBlue);
    // The two directions are mirror images about y = 12.5: the tip is 9 units from that line and
    // the shaft's end 8 units on the other side.
    const double tip = up ? 3.5 : 21.5;
    const double base = up ? 12.5 : 12.5;
    cairo_move_to(cr, 15, tip);
    cairo_line_to(cr, 22, base);
    cairo_line_to(cr, 18, base);
    cairo_line_to(cr, 18, up ? 20.5 : 4.5);
    cairo_line_to(cr, 12, up ? 20.5 : 4.5);
    cairo_line_to(cr, 12, base);
    cairo_line_to(cr, 8, base);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void drawUp(cairo_t* cr)
{
    verticalArrow(cr, true);
}

void drawDown(cairo_t* cr)
{
    verticalArrow(cr, false);
}

void drawRoofs(cairo_t* cr)
{
    // A gable roof on its own, over the outline of a storey.
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 8.5, 13.5, 13, 7);
    set(cr, kInk, 0.5);
    cairo_stroke(cr);
    // The outline runs along the outer edge of the roof and back along an inner one 3 units lower
    // at the ridge, leaving an open chevron instead of a solid gable.
    cairo_move_to(cr, 5.5, 13.5);
    cairo_line_to(cr, 15, 4.5);
    cairo_line_to(cr, 24.5, 13.5);
    cairo_line_to(cr, 21.5, 13.5);
    cairo_line_to(cr, 15, 7.5);
    cairo_line_to(cr, 8.5, 13.5);
    cairo_close_path(cr);
    set(cr, kRed);
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_stroke(cr);
}

// x is the middle of the trunk and y its top; the crown is centred 0.3 * s above that and hides
// the joint. With s = 6 the crown's radius is 3.3 and the trunk is 3 long.
void tree(cairo_t* cr, double x, double y, double s)
{
    set(cr, {0.45, 0.30, 0.15});
    cairo_rectangle(cr, x - 0.8, y, 1.6, s * 0.5);
    cairo_fill(cr);
    set(cr, kGreen);
    cairo_arc(cr, x, y - s * 0.3, s * 0.55, 0, 2 * M_PI);
    cairo_fill(cr);
}

void drawBackdrops(cairo_t* cr)
{
    // Two flat panels (stage wings) with trees painted on them.
    cairo_set_line_width(cr, 1.0);
    // Panels are 8 wide, so the tree at x + 4 stands in the middle of each.
    for (double x : {5.5, 16.5}) {
        cairo_rectangle(cr, x, 4.5, 8, 15);
        set(cr, {0.88, 0.93, 0.98});
        cairo_fill_preserve(cr);
        set(cr, kInk);
        cairo_stroke(cr);
        tree(cr, x + 4, 12.5, 6);
    }
    set(cr, kInk, 0.6);
    cairo_move_to(cr, 3, 20.5);
    cairo_line_to(cr, 27, 20.5);
    cairo_stroke(cr);
}

void drawAbout(cairo_t* cr)
{
    cairo_arc(cr, 15, 12.5, 8.5, 0, 2 * M_PI);
    set(cr, kBlue);
    cairo_fill(cr);
    set(cr, {1, 1, 1});
    cairo_arc(cr, 15, 7.8, 1.4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_rectangle(cr, 13.7, 10.5, 2.6, 7.5);
    cairo_fill(cr);
}

using Painter = void (*)(cairo_t*);

// Ties a resource id to the function that draws its coloured picture.
struct IconDef {
    int id;
    Painter paint;
};

// A new symbol needs one row here. Its greyed picture is stored under id + 1, so that number must
// be free too, or one picture would overwrite the other.
constexpr IconDef kIcons[] = {
    {IDI_TB_OPEN, drawOpen},           {IDI_TB_ROTATE, drawRotate},       {IDI_TB_PAN, drawPan},
    {IDI_TB_WALK, drawWalk},           {IDI_TB_SLIDESHOW, drawSlideshow}, {IDI_TB_START, drawStart},
    {IDI_TB_VIEWPOINTS, drawViewpoints}, {IDI_TB_SHADOWS, drawShadows},   {IDI_TB_CLIPPLANE, drawClipPlane},
    {IDI_TB_UP, drawUp},               {IDI_TB_DOWN, drawDown},           {IDI_TB_ROOFS, drawRoofs},
    {IDI_TB_BACKDROPS, drawBackdrops}, {IDI_TB_ABOUT, drawAbout},
};

// Button frames for the eight states: checked, checked pressed, checked hot, checked disabled,
// normal, pressed, hot, disabled. Normal and disabled buttons have none.
std::vector<uint8_t> drawFrame(int state)
{
    Canvas c(kButtonWidth, kButtonHeight);
    cairo_t* cr = c.cr();
    // How one state looks: whether anything is drawn, then the fill and outline with their
    // opacities.
    struct Look {
        bool drawn;
        Rgb fill;
        double fillAlpha;
        Rgb line;
        double lineAlpha;
    };
    // The index is the state number, and DrawToolbarImages adds the same number to the first frame
    // id, so reordering rows would attach frames to the wrong states.
    const Look looks[8] = {
        {true, kLightBlue, 0.45, kBlue, 0.9},   // checked
        {true, kBlue, 0.45, kBlue, 1.0},        // checked and pressed
        {true, kLightBlue, 0.65, kBlue, 1.0},   // checked and hot
        {true, kLightBlue, 0.20, kBlue, 0.35},  // checked and disabled
        {false, {}, 0, {}, 0},                  // normal
        {true, kBlue, 0.30, kBlue, 0.9},        // pressed
        {true, kLightBlue, 0.35, kBlue, 0.6},   // hot
        {false, {}, 0, {}, 0},                  // disabled
    };
    // No range check: state has to be 0 to 7.
    const Look& look = looks[state];
    // An undrawn state still returns a full-size PNG; a new surface starts out transparent.
    if (look.drawn) {
        // Offset by half a pixel and one pixel smaller than the button, so the outline falls on
        // the outermost pixels.
        roundedRect(cr, 0.5, 0.5, kButtonWidth - 1, kButtonHeight - 1, 3);
        set(cr, look.fill, look.fillAlpha);
        cairo_fill_preserve(cr);
        set(cr, look.line, look.lineAlpha);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }
    return c.png();
}

std::vector<uint8_t> drawSeparator()
{
    Canvas c(5, 22);
    cairo_t* cr = c.cr();
    cairo_set_line_width(cr, 1.0);
    // A dark line in column 2 with a light one in column 3 looks like a groove cut into the bar.
    cairo_move_to(cr, 2.5, 2);
    cairo_line_to(cr, 2.5, 20);
    set(cr, {0.55, 0.58, 0.62});
    cairo_stroke(cr);
    cairo_move_to(cr, 3.5, 2);
    cairo_line_to(cr, 3.5, 20);
    set(cr, {1, 1, 1}, 0.9);
    cairo_stroke(cr);
    return c.png();
}

// The bar's background: a light vertical gradient; the start and end pieces add a soft edge.
std::vector<uint8_t> drawBackground(int height, int edge)
{
    Canvas c(27, height);
    cairo_t* cr = c.cr();
    // The gradient spans 30 units whatever the height. Below that Cairo extends the last colour,
    // so pictures 74 and 82 high have the same shading from the top.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, 30);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.97, 0.98, 0.99);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.88, 0.90, 0.93);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference, so the pattern may be released here.
    cairo_pattern_destroy(gradient);
    cairo_set_line_width(cr, 1.0);
    set(cr, {0.70, 0.73, 0.77});
    // The sign picks the side: negative draws the line in the first column, positive in the last,
    // and 0 draws none.
    if (edge < 0) {
        cairo_move_to(cr, 0.5, 0);
        cairo_line_to(cr, 0.5, height);
        cairo_stroke(cr);
    } else if (edge > 0) {
        cairo_move_to(cr, 26.5, 0);
        cairo_line_to(cr, 26.5, height);
        cairo_stroke(cr);
    }
    return c.png();
}

// A scroll arrow of an overflowing bar, pointing along `angle`.
std::vector<uint8_t> drawArrow(int width, int height, double angle)
{
    Canvas c(width, height);
    cairo_t* cr = c.cr();
    // With the origin in the middle, rotation keeps the triangle centred. It measures 6 x 9 when
    // pointing sideways, so vertical arrows need the canvas sides swapped.
    cairo_translate(cr, width / 2.0, height / 2.0);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 3, 0);
    cairo_line_to(cr, -3, -4.5);
    cairo_line_to(cr, -3, 4.5);
    cairo_close_path(cr);
    set(cr, kInk);
    cairo_fill(cr);
    return c.png();
}

// The dialogs' background: one plain light colour, so that controls over it look flat.
std::vector<uint8_t> drawDialogTile()
{
    Canvas c(16, 16);
    cairo_set_source_rgb(c.cr(), 0.94, 0.95, 0.96);
    cairo_paint(c.cr());
    return c.png();
}

// Nothing is drawn, so this is a single transparent pixel.
std::vector<uint8_t> drawOverlay()
{
    Canvas c(1, 1);
    return c.png();
}

}  // namespace

// Paints the symbol first and greys the finished pixels, so painters need no disabled variant. An
// id missing from the table gives an empty vector, which callers have to check; the manual builder
// reports it as an error.
std::vector<uint8_t> DrawToolbarIcon(int imageId, bool greyed)
{
    for (const IconDef& icon : kIcons) {
        if (icon.id != imageId)
            continue;
        Canvas c(kButtonWidth, kButtonHeight);
        icon.paint(c.cr());
        if (greyed)
            c.makeGreyed();
        return c.png();
    }
    return {};
}

std::map<int, std::vector<uint8_t>> DrawToolbarImages()
{
    std::map<int, std::vector<uint8_t>> images;
    images[IDI_TB_BACKGROUND] = drawBackground(82, 0);
    images[IDI_TB_BACKGROUND_START] = drawBackground(74, -1);
    images[IDI_TB_BACKGROUND_END] = drawBackground(82, 1);
    // Frames and overlays are numbered in parallel, one of each per state.
    for (int state = 0; state < 8; ++state) {
        images[IDI_TB_FRAME_FIRST + state] = drawFrame(state);
        images[IDI_TB_OVERLAY_FIRST + state] = drawOverlay();
    }
    for (int id : {IDI_TB_SEPARATOR1, IDI_TB_SEPARATOR2, IDI_TB_SEPARATOR3, IDI_TB_SEPARATOR4, IDI_TB_SEPARATOR5})
        images[id] = drawSeparator();
    for (const IconDef& icon : kIcons) {
        // Even ids are not required, only that the greyed picture directly follows the coloured
        // one.
        images[icon.id] = DrawToolbarIcon(icon.id, false);
        images[icon.id + 1] = DrawToolbarIcon(icon.id, true);
    }
    // Angles follow the y-down convention, so up is -pi / 2. The canvas is 8 x 12 for horizontal
    // arrows and 12 x 8 for vertical ones.
    images[IDI_TB_ARROW_RIGHT] = drawArrow(8, 12, 0);
    images[IDI_TB_ARROW_LEFT] = drawArrow(8, 12, M_PI);
    images[IDI_TB_ARROW_UP] = drawArrow(12, 8, -M_PI / 2);
    images[IDI_TB_ARROW_DOWN] = drawArrow(12, 8, M_PI / 2);
    images[IDI_DIALOG_TILE] = drawDialogTile();
    return images;
}

}  // namespace assets
