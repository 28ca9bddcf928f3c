// X cursors for the window layer's cursors: the system shapes from the cursor font (themed
// where the desktop has a cursor theme) and cursors made from pixels through the Render
// extension. Each is made once and kept while the display is open.
#pragma once

#include "win32/kernel/Types.h"

#include <X11/Xlib.h>

#include <map>
#include <vector>

namespace korvelin::x11 {

class CursorShapes {
public:
    explicit CursorShapes(Display* display);
    ~CursorShapes();
    CursorShapes(const CursorShapes&) = delete;
    CursorShapes& operator=(const CursorShapes&) = delete;

    // The X cursor for a cursor handle; `systemId` is its IDC_ value, 0 for one made from
    // pixels. A null handle is the hidden cursor.
    Cursor For(HCURSOR cursor, UINT systemId);

private:
    Cursor system(UINT systemId);
    Cursor fromPixels(HCURSOR cursor);

    struct Made {
        std::vector<uint32_t> argb;
        Cursor cursor = 0;
    };
    Display* display_;
    std::map<UINT, Cursor> system_;
    std::map<HCURSOR, Made> pixels_;
    Cursor hidden_ = 0;
};

}  // namespace korvelin::x11
