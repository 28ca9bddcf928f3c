// The image that follows the mouse during a drag: one image list image (with an optional cursor
// image merged in) shown in a small popup window that takes no input, so that the window under
// the cursor stays the one the drag is over.
#include "comctl/ImageList.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>
#include <memory>

namespace korvelin::comctl {

namespace {

constexpr const char* kDragClass = "KorvelinDragImage";

// The single drag of the process, shared by all the functions below. It owns its image and popup;
// a null image means that no drag is active, and the calls then fail without changing anything.
struct DragState {
    std::unique_ptr<ImageList> image;
    POINT hotspot{0, 0};
    // The window whose upper left corner `position` counts from; null means screen coordinates.
    HWND lock = nullptr;
    POINT position{0, 0};
    // `entered` says that the drag is between DragEnter and DragLeave; `shown` is the visibility
    // wanted, and is set only while `entered` holds.
    bool entered = false;
    bool shown = false;
    HWND popup = nullptr;
};

DragState& drag()
{
    static DragState* d = new DragState;
    return *d;
}

LRESULT dragProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Hit tests pass through to the window underneath, so the popup does not become the drop
    // target itself.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        if (drag().image) drag().image->draw(0, dc, 0, 0, 0, 0, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

POINT screenPosition(const DragState& d)
{
    RECT origin{0, 0, 0, 0};
    if (d.lock) GetWindowRect(d.lock, &origin);
    // With the lock window at (100, 50), position (30, 20) and hot spot (8, 8), the popup goes to
    // (122, 62). The origin is the corner of the whole window, not of its client area.
    return POINT{origin.left + d.position.x - d.hotspot.x, origin.top + d.position.y - d.hotspot.y};
}

// Brings the popup in line with the state: creates it on first use, then moves, sizes and shows or
// hides it. If creation fails, the drag stays active and the next call tries again.
void place(DragState& d)
{
    if (!d.image) return;
    if (!d.popup) {
        WNDCLASSA existing{};
        if (!GetClassInfoA(nullptr, kDragClass, &existing)) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = dragProc;
            wc.lpszClassName = kDragClass;
            RegisterClassA(&wc);
        }
        d.popup = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE, kDragClass, "",
                                  WS_POPUP, 0, 0, d.image->width(), d.image->height(), nullptr, nullptr, nullptr, nullptr);
        if (!d.popup) return;
    }
    POINT p = screenPosition(d);
    SetWindowPos(d.popup, HWND_TOPMOST, p.x, p.y, d.image->width(), d.image->height(),
                 SWP_NOACTIVATE | (d.shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    // Paints at once, as WM_PAINT would otherwise wait behind the stream of mouse messages.
    if (d.shown) UpdateWindow(d.popup);
}

void endDrag(DragState& d)
{
    if (d.popup) DestroyWindow(d.popup);
    d.popup = nullptr;
    d.image.reset();
    d.entered = d.shown = false;
    d.lock = nullptr;
}

}  // namespace

}  // namespace korvelin::comctl

using korvelin::comctl::DragState;
using korvelin::comctl::ImageList;

BOOL ImageList_BeginDrag(HIMAGELIST track, int index, int dxHotspot, int dyHotspot)
{
    DragState& d = korvelin::comctl::drag();
    // Any earlier drag ends first, even when the new one then fails because of a bad list or
    // index.
    korvelin::comctl::endDrag(d);
    ImageList* list = ImageList::FromHandle(track);
    if (!list || !list->image(index)) return FALSE;
    // The drag gets its own one-image copy, so later changes to the source list do not affect it.
    d.image = std::make_unique<ImageList>(list->width(), list->height(), ILC_MASK | ILC_COLOR32, 1);
    ImageList::Image im;
    im.argb = list->render(index, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT);
    im.mask.resize(im.argb.size());
    // Marks fully transparent pixels with 1: 0x00FFFFFF gives 1, while a half transparent
    // 0x80FF0000 gives 0.
    for (size_t i = 0; i < im.argb.size(); ++i) im.mask[i] = (im.argb[i] >> 24) == 0 ? 1 : 0;
    d.image->add(std::move(im));
    d.hotspot = POINT{dxHotspot, dyHotspot};
    return TRUE;
}

void ImageList_EndDrag() { korvelin::comctl::endDrag(korvelin::comctl::drag()); }

BOOL ImageList_DragEnter(HWND lock, int x, int y)
{
    DragState& d = korvelin::comctl::drag();
    if (!d.image) return FALSE;
    d.lock = lock;
    d.position = POINT{x, y};
    d.entered = d.shown = true;
    korvelin::comctl::place(d);
    return TRUE;
}

BOOL ImageList_DragLeave(HWND)
{
    DragState& d = korvelin::comctl::drag();
    if (!d.image) return FALSE;
    // Only hides the popup. Image and hot spot are kept, so a later DragEnter resumes the same
    // drag.
    d.entered = d.shown = false;
    korvelin::comctl::place(d);
    return TRUE;
}

BOOL ImageList_DragMove(int x, int y)
{
    DragState& d = korvelin::comctl::drag();
    if (!d.image) return FALSE;
    // The position is recorded even outside a window, though the popup moves only after DragEnter.
    d.position = POINT{x, y};
    if (d.entered) korvelin::comctl::place(d);
    return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show)
{
    DragState& d = korvelin::comctl::drag();
    if (!d.image) return FALSE;
    d.shown = show && d.entered;
    korvelin::comctl::place(d);
    return TRUE;
}

BOOL ImageList_SetDragCursorImage(HIMAGELIST drag, int index, int dxHotspot, int dyHotspot)
{
    DragState& d = korvelin::comctl::drag();
    ImageList* cursor = ImageList::FromHandle(drag);
    if (!d.image || !cursor || !cursor->image(index)) return FALSE;
    // The cursor image sits with its hot spot on the drag image's hot spot.
    HIMAGELIST merged = ImageList_Merge(d.image->handle(), 0, drag, index, d.hotspot.x - dxHotspot,
                                        d.hotspot.y - dyHotspot);
    ImageList* m = ImageList::FromHandle(merged);
    if (!m) return FALSE;
    // A cursor image that reaches past the left or top edge makes the merged image grow on that
    // side, so the hot spot moves by the same amount. With hot spot 4 and cursor hot spot 10 the
    // offset is -6 and the hot spot becomes 10; offsets of 0 or more leave it alone.
    d.hotspot.x -= std::min<LONG>(0, d.hotspot.x - dxHotspot);
    d.hotspot.y -= std::min<LONG>(0, d.hotspot.y - dyHotspot);
    // The drag takes ownership of the merged list. The old image may go only now, since the merge
    // read from it.
    d.image.reset(m);
    if (d.popup) {
        DestroyWindow(d.popup);
        d.popup = nullptr;
    }
    if (d.entered) korvelin::comctl::place(d);
    return TRUE;
}

// The list returned still belongs to the drag. Its handle is good only until the drag ends or a
// cursor image is merged in, and the caller must not destroy it.
HIMAGELIST ImageList_GetDragImage(POINT* position, POINT* hotspot)
{
    DragState& d = korvelin::comctl::drag();
    if (!d.image) return nullptr;
    if (position) *position = d.position;
    if (hotspot) *hotspot = d.hotspot;
    return d.image->handle();
}
