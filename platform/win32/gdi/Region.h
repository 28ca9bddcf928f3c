// Regions: sets of pixels kept as y-x banded rectangles, the form GetRegionData hands out.
#pragma once

#include "win32/kernel/Types.h"

#include <new>
#include <vector>

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr DWORD RDH_RECTANGLES = 1;

struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
};
typedef RGNDATA* LPRGNDATA;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT rect);
// Answers the bytes needed when `data` is null or `size` too small (then nothing is written).
DWORD GetRegionData(HRGN rgn, DWORD size, LPRGNDATA data);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);

namespace korvelin::gdi {

// The value type behind HRGN, also used by the window layer for update and visible regions.
class Region {
public:
    Region() = default;
    explicit Region(const RECT& r);

    bool empty() const { return rects_.empty(); }
    const std::vector<RECT>& rects() const { return rects_; }
    RECT bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int complexity() const;
    bool contains(int x, int y) const;
    bool intersects(const RECT& r) const;
    void offset(int dx, int dy);

    static Region combine(const Region& a, const Region& b, int mode);
    Region operator&(const Region& o) const { return combine(*this, o, RGN_AND); }
    Region operator|(const Region& o) const { return combine(*this, o, RGN_OR); }
    Region operator-(const Region& o) const { return combine(*this, o, RGN_DIFF); }
    bool operator==(const Region& o) const;

private:
    std::vector<RECT> rects_;  // bands top to bottom, rectangles left to right, no overlaps
};

// The region behind a handle, or null for an invalid handle.
Region* RegionFromHandle(HRGN rgn);

// Leaves ERROR_NOT_ENOUGH_MEMORY as the thread's last error.
void NoteRegionShortOfMemory();

// Sets `target` to what `make` answers (a Region), or leaves it as it was and answers false with
// ERROR_NOT_ENOUGH_MEMORY where memory runs short for the new region: the region calls answer
// their failure instead of throwing, with nothing half-changed.
template <typename Make>
bool ReplaceRegion(Region& target, Make&& make)
{
    try {
        Region made = make();
        target = std::move(made);
        return true;
    } catch (const std::bad_alloc&) {
        NoteRegionShortOfMemory();
        return false;
    }
}

}  // namespace korvelin::gdi
