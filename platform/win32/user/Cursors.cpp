/*
 * Draws and hands out the shared system cursors and icons, and keeps the current cursor and its
 * show count. A load with a null instance is checked against the known ids and then reaches a map
 * where each picture is made at most once, with paint turning a cairo drawing into the pixels of a
 * handle. A load with an instance goes to LoadImageA instead. SetCursor stores the shape in the
 * shared user state and passes a changed one on to the backend.
 */
#include "win32/user/Cursors.h"

#include "win32/user/ResourceIcons.h"

#include "win32/gdi/Icons.h"
#include "win32/kernel/LastError.h"
#include "win32/user/UserState.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>

using namespace korvelin::user;

namespace {

// A picture drawn with cairo, handed over as straight-alpha ARGB; std::bad_alloc where memory runs
// short.
template <typename Draw>
std::vector<uint32_t> paint(int size, Draw&& draw)
{
    // The pixel buffer comes before any cairo object, so that a failed allocation here leaves
    // nothing to destroy.
    std::vector<uint32_t> out(static_cast<size_t>(size) * size);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {  // cairo fails only for memory here
        cairo_surface_destroy(s);
        throw std::bad_alloc();
    }
    cairo_t* cr = cairo_create(s);
    draw(cr);
    // A cairo context keeps its first error and ignores later drawing, so one check after the
    // whole picture is enough.
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    if (drawn != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw std::bad_alloc();
    }
    // Pending drawing must reach the surface's memory before the bytes are read directly.
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
            uint32_t a = p >> 24;
            if (a == 0) {
                out[static_cast<size_t>(y) * size + x] = 0;
                continue;
            }
            // Cairo stores colours multiplied by alpha; this divides it out again, rounding to
            // nearest. With alpha 128 and a stored 64 it gives (64 * 255 + 64) / 128 = 128. Zero
            // alpha is handled before, as it would divide by zero.
            auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
            out[static_cast<size_t>(y) * size + x] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
        }
    cairo_surface_destroy(s);
    return out;
}

// The shared picture of a system cursor or icon, made at its first use; null, with
// ERROR_NOT_ENOUGH_MEMORY, where memory runs short for it (the next call makes it).
template <typename Make>
HICON sharedPicture(std::map<UINT, HICON>& made, std::mutex& lock, UINT id, Make&& make)
{
    // The lock is held while the picture is made, so two threads asking for the same id cannot
    // both make one.
    std::lock_guard<std::mutex> g(lock);
    auto it = made.find(id);
    if (it != made.end()) return it->second;
    HICON picture = nullptr;
    try {
        // The map slot is taken before the picture exists: if the map runs out of memory, no
        // finished picture is lost. In that case the iterator still equals end() and nothing is
        // erased below.
        it = made.emplace(id, nullptr).first;
        picture = make();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    // An empty slot must not stay, or later calls would find it and answer null without trying
    // again.
    if (it != made.end() && !picture) made.erase(it);
    else if (picture) it->second = picture;
    return picture;
}

HCURSOR systemCursor(UINT id)
{
    static std::mutex lock;
    static std::map<UINT, HCURSOR> cursors;
    return sharedPicture(cursors, lock, id, [id] {
        // The pictures matter only without a display cursor of the same kind; an arrow serves all.
        std::vector<uint32_t> px = paint(32, [](cairo_t* cr) {
            cairo_move_to(cr, 1, 1);
            cairo_line_to(cr, 1, 17);
            cairo_line_to(cr, 5, 13);
            cairo_line_to(cr, 8, 19);
            cairo_line_to(cr, 10, 18);
            cairo_line_to(cr, 7, 12);
            cairo_line_to(cr, 12, 12);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        });
        // The hot spot is the arrow's tip at (1, 1). The id goes along although the drawing is the
        // same for each cursor, because SetCursor passes a system id to the backend with the
        // shape.
        return korvelin::gdi::CreateIconFromArgb(32, 32, px.data(), POINT{1, 1}, false, true, id);
    });
}

HICON systemIcon(UINT id)
{
    static std::mutex lock;
    static std::map<UINT, HICON> icons;
    return sharedPicture(icons, lock, id, [id] {
        std::vector<uint32_t> px = paint(32, [id](cairo_t* cr) {
            double r = 0.85, gr = 0.1, b = 0.1;  // error: a red disc with a cross
            if (id == 32514) r = 0.1, gr = 0.35, b = 0.85;        // question
            else if (id == 32516) r = 0.1, gr = 0.35, b = 0.85;   // information
            else if (id == 32515) r = 0.95, gr = 0.75, b = 0.05;  // warning
            else if (id == 32512 || id == 32517) r = 0.5, gr = 0.5, b = 0.5;
            // The warning gets a triangle and the other icons a disc; ids 32512 and 32517 stay a
            // plain grey disc, as no sign below matches them.
            if (id == 32515) {
                cairo_move_to(cr, 16, 2);
                cairo_line_to(cr, 30, 29);
                cairo_line_to(cr, 2, 29);
                cairo_close_path(cr);
            } else {
                cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
            }
            cairo_set_source_rgb(cr, r, gr, b);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, id == 32515 ? 0 : 1, id == 32515 ? 0 : 1, id == 32515 ? 0 : 1);
            cairo_set_line_width(cr, 3);
            if (id == 32513) {
                cairo_move_to(cr, 10, 10);
                cairo_line_to(cr, 22, 22);
                cairo_move_to(cr, 22, 10);
                cairo_line_to(cr, 10, 22);
                cairo_stroke(cr);
            } else if (id == 32514) {
                // The hook of the question mark: y grows downwards, so the arc runs from the left
                // (11, 12) over the top to about (18.9, 16), and the line then leads to the stem's
                // end at (16, 19).
                cairo_arc(cr, 16, 12, 5, M_PI, 2.3 * M_PI);
                cairo_line_to(cr, 16, 19);
                cairo_stroke(cr);
                cairo_arc(cr, 16, 24, 1.8, 0, 2 * M_PI);
                cairo_fill(cr);
            } else if (id == 32515 || id == 32516) {
                // One bar and one dot serve both signs: the warning has its dot at 25, below a bar
                // from 11 to 21, and the information sign at 9, above a bar from 14 to 25.
                double top = id == 32515 ? 11 : 14, bottom = id == 32515 ? 21 : 25;
                double dot = id == 32515 ? 25 : 9;
                cairo_move_to(cr, 16, top);
                cairo_line_to(cr, 16, bottom);
                cairo_stroke(cr);
                cairo_arc(cr, 16, dot, 1.8, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        });
        return korvelin::gdi::CreateIconFromArgb(32, 32, px.data(), POINT{16, 16}, true, true, id);
    });
}

}  // namespace

namespace korvelin::user {

UINT CursorSystemId(HCURSOR cursor) { return korvelin::gdi::IconSystemId(cursor); }

}  // namespace korvelin::user

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (instance) return static_cast<HCURSOR>(LoadImageA(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    // With a null instance only integer names are valid; a real string pointer cut down to a UINT
    // would give a meaningless id.
    if (!IS_INTRESOURCE(name)) return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    // The ids have gaps, so they are listed rather than compared as a range: 32647 lies between
    // two known ones but answers null.
    static const UINT known[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
    if (std::find(std::begin(known), std::end(known), id) == std::end(known)) return nullptr;
    return systemCursor(id);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (instance) return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    if (!IS_INTRESOURCE(name)) return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    if (id < 32512 || id > 32517) return nullptr;
    return systemIcon(id);
}

// Answers the previous cursor. Setting the same one again ends early and does not reach the
// backend.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        old = s.cursorShape;
        s.cursorShape = cursor;
        if (old == cursor) return old;
    }
    // Called after the state lock is released, so that the backend does not run with the lock
    // held.
    GetBackend()->SetCursorShape(cursor, CursorSystemId(cursor));
    return old;
}

HCURSOR GetCursor()
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    return s.cursorShape;
}

int ShowCursor(BOOL show)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // Calls add up: two hides need two shows to come back to the same count. The answer is the
    // count after the change.
    s.cursorCount += show ? 1 : -1;
    return s.cursorCount;
}
