/*
 * Keeps the process's table of system colours and one shared brush per colour, made when first
 * asked for. Readers and SetSysColors take the same lock, so a colour and its brush change
 * together. A brush handle stays the same for later callers; a colour change repaints the existing
 * brush instead of replacing it.
 */
#include "win32/gdi/SystemColors.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/GdiObjects.h"

#include <mutex>

namespace {

constexpr int kCount = 31;

struct Colors {
    std::mutex lock;
    COLORREF values[kCount] = {
        RGB(200, 200, 200), RGB(58, 110, 165), RGB(0, 84, 227),   RGB(122, 150, 223), RGB(240, 240, 240),
        RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),      RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255), RGB(255, 255, 255),
        RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),      RGB(67, 78, 84),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),      RGB(255, 255, 225),
        RGB(181, 181, 181), RGB(0, 102, 204),  RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
        RGB(240, 240, 240)};
    HBRUSH brushes[kCount] = {};
};

Colors& colors()
{
    // Allocated once and never freed, so the table still works for code that runs during static
    // destruction.
    static Colors* c = new Colors;
    return *c;
}

}  // namespace

DWORD GetSysColor(int index)
{
    // An index outside 0 to 30 answers 0, which is also the value of black.
    if (index < 0 || index >= kCount) return 0;
    Colors& c = colors();
    std::lock_guard<std::mutex> g(c.lock);
    return c.values[index];
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= kCount) return nullptr;
    Colors& c = colors();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.brushes[index]) {
        c.brushes[index] = CreateSolidBrush(c.values[index]);
        // The brush is shared by all callers, so it is marked as a stock object.
        if (auto* o = korvelin::gdi::LookupObject(c.brushes[index])) o->stock = true;
    }
    return c.brushes[index];
}

BOOL SetSysColors(int count, const int* indices, const COLORREF* values)
{
    // A count of 0 succeeds even with null arrays.
    if (count < 0 || (count && (!indices || !values))) return FALSE;
    Colors& c = colors();
    std::lock_guard<std::mutex> g(c.lock);
    for (int i = 0; i < count; ++i) {
        int k = indices[i];
        if (k < 0 || k >= kCount) continue;
        c.values[k] = values[i];
        // A brush not made yet needs nothing here: GetSysColorBrush will create it from the new
        // value.
        if (c.brushes[k]) korvelin::gdi::SetSolidBrushColor(c.brushes[k], values[i]);
    }
    return TRUE;
}
