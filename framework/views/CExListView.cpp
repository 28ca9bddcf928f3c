/*
 * Runs a list control as a view with its own image lists, drag and drop and a background taken
 * from its ancestors. InitControl sets the control up once, and pictures can be added only after
 * it has created the lists. Control notifications are unpacked and passed to virtual hooks that
 * derived views override. A drag starts in OnBeginDrag, which captures the mouse; OnMouseMove then
 * asks HitDropTarget about the window under the cursor, and EndDrag finishes it as a drop or a
 * cancellation. Painting either stays with the control or goes through PrintClient, depending on
 * PaintsPlainBackground.
 */
#include "framework/views/CExListView.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/DragManager.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/views/CDragClient.h"
#include "framework/views/ViewBackground.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/Afx.h"

#include <algorithm>

namespace {

// Registered message numbers are known only at run time, so the message map refers to these
// variables instead of constants.
const UINT wmWasSubclassed = ::RegisterWindowMessageA(AFMSG_WAS_SUBCLASSED);
const UINT wmIgnoreAccels = ::RegisterWindowMessageA(AFMSG_IGNORE_ACCELS);

constexpr LRESULT kLabelEditAnswer = 123;

}  // namespace

IMPLEMENT_DYNAMIC(CExListView, CListView)

BEGIN_MESSAGE_MAP(CExListView, CListView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_REGISTERED_MESSAGE(wmWasSubclassed, &CExListView::OnWasSubclassed)
    ON_WM_ERASEBKGND()
    ON_WM_VSCROLL()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CExListView::OnPrintClientMessage)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CExListView::OnCustomDraw)
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &CExListView::OnBeginDrag)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_KILLFOCUS()
    ON_WM_CANCELMODE()
    ON_WM_CAPTURECHANGED()
    ON_NOTIFY_REFLECT(NM_KILLFOCUS, &CExListView::OnDragEndNotify)
    ON_NOTIFY_REFLECT(NM_RELEASEDCAPTURE, &CExListView::OnDragEndNotify)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, &CExListView::OnItemChangedNotify)
    ON_NOTIFY_REFLECT(LVN_ITEMACTIVATE, &CExListView::OnItemActivateNotify)
    ON_NOTIFY_REFLECT(NM_DBLCLK, &CExListView::OnDoubleClickNotify)
    ON_MESSAGE(WM_CONTEXTMENU, &CExListView::OnContextMenuMessage)
    ON_REGISTERED_MESSAGE(wmIgnoreAccels, &CExListView::OnIgnoreAccels)
END_MESSAGE_MAP()

CExListView::CExListView(UINT addStyle, UINT removeStyle, UINT addExStyle, UINT removeExStyle, SIZE largeSize,
                         UINT largeFlags, bool largeMask, SIZE smallSize, UINT smallFlags, bool smallMask)
    : largeImageSize(largeSize),
      smallImageSize(smallSize),
      largeImageFlags(largeFlags | (largeMask ? ILC_MASK : 0)),
      smallImageFlags(smallFlags | (smallMask ? ILC_MASK : 0)),
      exStyleAdd(addExStyle),
      exStyleRemove(removeExStyle),
      styleAdd(addStyle | LVS_SHAREIMAGELISTS),
      styleRemove(removeStyle | LVS_SHAREIMAGELISTS)
{
    // -1 marks a free overlay slot; IsOverlayFree and InitControl test for it.
    std::fill(std::begin(m_overlays), std::end(m_overlays), -1);
}

CExListView::~CExListView() { delete m_dragClient; }

CExListView* CExListView::CreateObject()
{
    return new CExListView(0, 0, 0, 0, SIZE{64, 64}, ILC_COLOR32, false, SIZE{24, 24}, ILC_COLOR32, false);
}

BOOL CExListView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CListView::PreCreateWindow(cs)) return FALSE;
    // Clearing comes before adding. LVS_SHAREIMAGELISTS is in both sets and so ends up set, which
    // keeps the control from destroying image lists that are members of this view.
    if (styleRemove != 0) cs.style = (cs.style & ~styleRemove) | styleAdd;
    return TRUE;
}

int CExListView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CListView::OnCreate(lpcs) == -1) return -1;
    InitControl();
    return 0;
}

void CExListView::OnDestroy()
{
    // Done while the window still exists, so that the capture is released and the drag manager is
    // told.
    EndDrag(false);
    CListView::OnDestroy();
}

LRESULT CExListView::OnWasSubclassed(WPARAM, LPARAM)
{
    InitControl();
    return 0;
}

void CExListView::InitControl()
{
    // Reached from OnCreate and from the subclassing message. The flag makes a second arrival
    // harmless; without it the image lists would be created twice.
    if (initialised || !m_hWnd) return;
    initialised = true;
    CListCtrl& list = GetListCtrl();
    if (exStyleRemove != 0)
        list.SetExtendedStyle((list.GetExtendedStyle() & ~exStyleRemove) | exStyleAdd | LVS_EX_DOUBLEBUFFER);
    // Creating and attaching are separate questions, so a derived view can attach lists that it
    // fills in some other way.
    if (CreatesImageLists()) {
        m_largeImages.Create(largeImageSize.cx, largeImageSize.cy, largeImageFlags, 16, 16);
        m_smallImages.Create(smallImageSize.cx, smallImageSize.cy, smallImageFlags, 16, 16);
    }
    if (!IsWindowsXPOrLater()) {
        // A writable array, because SetBkImage takes a non-const string.
        char url[] = "res://0";
        list.SetBkImage(url);
    }
    if (UsesImageLists()) {
        list.SetImageList(&m_largeImages, LVSIL_NORMAL);
        list.SetImageList(&m_smallImages, LVSIL_SMALL);
        if (GetOverlayImages(m_overlays, &overlaysInLarge, &overlaysInSmall)) {
            // Overlay numbers in an image list start at 1, so slot 0 becomes overlay 1.
            for (int i = 1; i <= 4; ++i) {
                int image = m_overlays[i - 1];
                if (image == -1) continue;
                if (overlaysInLarge && m_largeImages.GetSafeHandle()) m_largeImages.SetOverlayImage(image, i);
                if (overlaysInSmall && m_smallImages.GetSafeHandle()) m_smallImages.SetOverlayImage(image, i);
            }
        }
    }
    OnControlInitialised();
}

void CExListView::Reset()
{
    // Entries go first, since they refer to pictures by index and the lists are cut below.
    if (m_hWnd) GetListCtrl().DeleteAllItems();
    // The first pictures and the images of overlays 1 to 4 stay.
    int keep = 20;
    // With overlay images 18, 25, -1 and -1 the candidates are 20, 19, 26, 0 and 0, so 26 pictures
    // stay and index 25 remains valid.
    for (int i = 0; i < 4; ++i) keep = std::max(keep, m_overlays[i] + 1);
    for (CImageList* list : {&m_largeImages, &m_smallImages})
        if (list->GetSafeHandle() && list->GetImageCount() > keep) list->SetImageCount(static_cast<UINT>(keep));
}

void CExListView::GetIconSpacing(int* cx, int* cy)
{
    // Spacing grows relative to the picture as pictures get smaller. A 64 by 64 picture gives 64 *
    // 4 / 3 = 85 across and 3 * 64 / 2 = 96 down; a 32 by 32 one gives 32 * 6 / 3 = 64 and 4 * 32
    // / 2 = 64.
    int c = largeImageSize.cx;
    int a = c >= 64 ? 4 : 5;
    *cx = c * (a + (c < 48 ? 1 : 0) + (c < 32 ? 1 : 0)) / 3;
    *cy = ((a - 1) + (c < 32 ? 1 : 0)) * largeImageSize.cy / 2;
}

void CExListView::ApplyIconSpacing()
{
    if (!m_hWnd) return;
    int cx = 0, cy = 0;
    GetIconSpacing(&cx, &cy);
    // The spacing only takes in icon view.
    bool report = (GetStyle() & LVS_REPORT) != 0;
    // The report bit is taken off just for the call and put back afterwards.
    if (report) ModifyStyle(LVS_REPORT, 0);
    GetListCtrl().SetIconSpacing(cx, cy);
    if (report) ModifyStyle(0, LVS_REPORT);
}

void CExListView::SelectOnly(int index)
{
    CListCtrl& list = GetListCtrl();
    int count = list.GetItemCount();
    for (int i = 0; i < count; ++i) {
        UINT wanted = i == index ? LVIS_SELECTED : 0;
        // Only entries whose state differs are written, because each change comes back as a
        // notification that runs the selection hooks and repaints. An index of -1 matches no entry
        // and clears the selection.
        if ((list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) != wanted) list.SetItemState(i, wanted, LVIS_SELECTED);
    }
}

void CExListView::ResetView() { Reset(); }

// The structure belongs to the notification, so an override must copy what it wants to keep.
void CExListView::OnItemSelected(NMLISTVIEW*) {}
void CExListView::OnItemDeselected(NMLISTVIEW*) {}
void CExListView::OnItemDoubleClick(LVITEM*) {}
void CExListView::OnDoubleClickEmpty() {}
void CExListView::OnItemActivate(LVITEM*) {}
void CExListView::OnStateImageChanged(NMLISTVIEW*, UINT, UINT, bool) {}
void CExListView::OnDragCancelled() {}

void CExListView::OnDropWithin(int x, int y)
{
    CListCtrl& list = GetListCtrl();
    int count = list.GetItemCount();
    if (count >= 2) {
        POINT at{x, y};
        // This message takes a POINT with full 32-bit coordinates, where LVM_SETITEMPOSITION packs
        // them into 16 bits each.
        list.SendMessage(LVM_SETITEMPOSITION32, static_cast<WPARAM>(m_dragItem.iItem), reinterpret_cast<LPARAM>(&at));
    }
    LVFINDINFOA find = {};
    find.flags = LVFI_NEARESTXY;
    find.pt = POINT{0, 0};
    find.vkDirection = VK_HOME;
    // After the move, the walk starts at the entry nearest the origin and goes downwards,
    // reporting each entry with its new place: 0, 1, 2 and so on. An empty list gives -1 and
    // reports nothing.
    int index = list.FindItem(&find, -1);
    // Each entry once, whatever the control answers.
    for (int order = 0; index != -1 && order < count; ++order) {
        OnItemMoved(index, order);
        index = list.GetNextItem(index, LVNI_BELOW);
    }
}

bool CExListView::DropOnWindow(int, int, CWnd*) { return false; }
bool CExListView::DragOverWindow(int, int, CWnd*) { return false; }

// Follows DragAcceptsWindow, so overriding that one method changes the cursor as well.
bool CExListView::SetDropCursor(int x, int y, CWnd* window)
{
    ::SetCursor(::LoadCursorA(nullptr, DragAcceptsWindow(window, x, y) ? IDC_ARROW : IDC_NO));
    return true;
}

void* CExListView::GetDragData() { return nullptr; }
void* CExListView::GetDragDataEx() { return nullptr; }
bool CExListView::QueryDrag(int) { return false; }
void CExListView::OnItemMoved(int, int) {}
bool CExListView::GetOverlayImages(int[4], bool*, bool*) { return false; }
void CExListView::OnControlInitialised() {}
void CExListView::RegisterViewState(UINT) {}
bool CExListView::UsesImageLists() { return true; }
bool CExListView::CreatesImageLists() { return UsesImageLists(); }
bool CExListView::GetStaticFlag() { return true; }
void CExListView::GetDragTitle(CString* out) { out->Empty(); }
void CExListView::GetDragDescription(CString* out) { out->Empty(); }

// Draws a picture into one cell and appends it to the large or small list, returning its index or
// -1 on failure. A zero width or height means the cell's size with fitToList, otherwise the
// picture's own. The image stays the caller's.
int CExListView::AddImage(bool large, Gdiplus::Image* image, Gdiplus::ARGB background, int, int width, int height,
                          bool fitToList, UINT anchor)
{
    if (!image || !UsesImageLists()) return -1;
    CImageList& list = large ? m_largeImages : m_smallImages;
    if (!list.GetSafeHandle()) return -1;
    SIZE cell = large ? largeImageSize : smallImageSize;
    int imageWidth = static_cast<int>(image->GetWidth()), imageHeight = static_cast<int>(image->GetHeight());
    if (imageWidth <= 0 || imageHeight <= 0 || cell.cx <= 0 || cell.cy <= 0) return -1;
    int w = width ? width : (fitToList ? cell.cx : imageWidth);
    int h = height ? height : (fitToList ? cell.cy : imageHeight);

    // The target rectangle, shrunk to the picture's aspect ratio and centred in itself.
    int x = (cell.cx - w) / 2, y = (cell.cy - h) / 2;
    int fitW = w, fitH = h;
    // Ratios are compared by cross-multiplying in 64 bits, which avoids rounding and overflow. A
    // 128 by 64 picture in a 64 by 64 cell has 8192 > 4096, so the width stays 64, the height
    // becomes 64 * 64 / 128 = 32 and y becomes 16.
    if (static_cast<long long>(imageWidth) * h > static_cast<long long>(imageHeight) * w)
        fitH = static_cast<int>(static_cast<long long>(w) * imageHeight / imageWidth);
    else
        fitW = static_cast<int>(static_cast<long long>(h) * imageWidth / imageHeight);
    x += (w - fitW) / 2;
    y += (h - fitH) / 2;
    w = fitW;
    h = fitH;
    // Anchors matter only when the picture doesn't fill the cell exactly. Bits 1, 2, 8 and 4 mean
    // left, right, top and bottom; of two opposite ones the later test wins. In the example above,
    // bit 4 moves y from 16 to 64 - 32 = 32.
    if (!(x == 0 && y == 0 && w == cell.cx && h == cell.cy)) {
        if (anchor & 1) x = 0;
        if (anchor & 2) x = cell.cx - w;
        if (anchor & 8) y = 0;
        if (anchor & 4) y = cell.cy - h;
    }

    int index = -1;
    if (IsWindowsXPOrLater()) {
        Gdiplus::Bitmap cellBitmap(cell.cx, cell.cy, PixelFormat32bppARGB);
        {
            // The inner block ends the Graphics object, and with it any pending drawing, before
            // the icon is taken from the bitmap.
            Gdiplus::Graphics graphics(&cellBitmap);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.DrawImage(image, x, y, w, h);
        }
        HICON icon = nullptr;
        if (cellBitmap.GetHICON(&icon) == Gdiplus::Ok && icon) {
            // The list copies the icon, so the handle is destroyed here whether or not adding
            // worked.
            index = list.Add(icon);
            ::DestroyIcon(icon);
        }
    } else {
        CClientDC screen(nullptr);
        CBitmap bitmap;
        if (!bitmap.CreateCompatibleBitmap(&screen, cell.cx, cell.cy)) return -1;
        // COLORREF stores red in the low byte, unlike ARGB, so the channels are taken apart:
        // 0xFF102030 becomes 0x00302010. The cell is filled with this colour first, and the list
        // treats it as transparent if it was created with a mask.
        COLORREF mask = RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF);
        {
            CDC dc;
            dc.CreateCompatibleDC(&screen);
            CBitmap* old = dc.SelectObject(&bitmap);
            dc.FillSolidRect(0, 0, cell.cx, cell.cy, mask);
            Gdiplus::Graphics graphics(dc.GetSafeHdc());
            graphics.DrawImage(image, x, y, w, h);
            dc.SelectObject(old);
        }
        index = list.Add(&bitmap, mask);
    }
    return index;
}

bool CExListView::IsOverlayFree(UINT index) { return index < 16 && m_overlays[index] == -1; }

void CExListView::SetOverlay(UINT index, int image)
{
    // A slot is filled once: a taken one keeps its image, and image 0 is refused.
    if (index >= 16 || image == 0 || !IsOverlayFree(index)) return;
    m_overlays[index] = image;
    if (overlaysInLarge && m_largeImages.GetSafeHandle()) m_largeImages.SetOverlayImage(image, static_cast<int>(index + 1));
    if (overlaysInSmall && m_smallImages.GetSafeHandle()) m_smallImages.SetOverlayImage(image, static_cast<int>(index + 1));
}

void CExListView::SetOverlayFromImages(UINT index, UINT largeImageId, UINT smallImageId)
{
    Gdiplus::Bitmap* largeImage = AFGetImage(largeImageId);
    Gdiplus::Bitmap* smallImage = AFGetImage(smallImageId);
    // SetOverlay uses one index for both lists, so the two pictures have to land at the same
    // position in each. Only the large list's index is passed on.
    int largeIndex = AddImage(true, largeImage, static_cast<Gdiplus::ARGB>(-1), 1, 0, 0, true, 0);
    AddImage(false, smallImage, static_cast<Gdiplus::ARGB>(-1), 1, 0, 0, true, 0);
    // The lists hold their own copies by now, and deleting a null image does nothing.
    delete largeImage;
    delete smallImage;
    SetOverlay(index, largeIndex);
}

void CExListView::DragImageMove(int x, int y)
{
    if (!m_dragImageList) return;
    // Showing is switched only on a change of state; dragImageShown keeps the show and hide calls
    // paired.
    if (!dragImageShown) {
        ImageList_DragShowNolock(TRUE);
        dragImageShown = true;
    }
    ImageList_DragMove(x, y);
}

void CExListView::DragImageHide()
{
    if (!m_dragImageList || !dragImageShown) return;
    ImageList_DragShowNolock(FALSE);
    dragImageShown = false;
}

// Over another window that accepts the drag, the cursor is left to the drag manager; without a
// manager it stays as it is.
void CExListView::SetDragCursor(bool accepted, bool overSelf)
{
    if (!accepted) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_NO));
    } else if (overSelf) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
    } else if (IDragManager* manager = AFGetDragManager()) {
        manager->SetDragCursor();
    }
}

bool CExListView::DragAcceptsWindow(CWnd*, int, int) { return false; }

// Returns whether a release at this point would be a drop. The two flags are written only when a
// window is found, so callers set them to false first. The accepted flag doesn't affect the
// result; OnMouseMove uses it to decide on the drag image.
bool CExListView::HitDropTarget(POINT* screenPoint, bool* overSelf, bool* accepted)
{
    IDragManager* manager = AFGetDragManager();
    HWND window = ::WindowFromPoint(*screenPoint);
    if (!window) {
        if (manager) manager->LeaveTarget();
        return false;
    }
    *overSelf = window == m_hWnd;
    *accepted = ClassifyDropWindow(*overSelf);
    if (*overSelf) {
        // The list handles its own area, so the manager has to let go of any target it was over
        // before.
        if (manager) manager->LeaveTarget();
        if (!dragWithinList) return false;
        POINT client = *screenPoint;
        ScreenToClient(&client);
        return DropWithinAllowed(&client);
    }
    if (!dragToOtherWindows) return false;
    return manager && manager->DragTo(*screenPoint);
}

bool CExListView::DropWithinAllowed(POINT*) { return true; }
bool CExListView::CanStartDrag() { return true; }
// By default the drag image is therefore shown only over the list itself.
bool CExListView::ClassifyDropWindow(bool overSelf) { return overSelf; }
bool CExListView::IsDragging() { return dragging; }

bool CExListView::CanBeginDrag()
{
    // Reordering needs at least two entries, while dragging elsewhere works with one.
    return dragToOtherWindows || (dragWithinList && m_hWnd && GetListCtrl().GetItemCount() >= 2);
}

CDragClient* CExListView::CreateDragClient() { return new CDragClient(this); }

CDragClient* CExListView::GetDragClient()
{
    // Made on first use and kept until the destructor. If creation throws, the result is null and
    // the next request tries again.
    if (!m_dragClient) {
        try {
            m_dragClient = CreateDragClient();
        } catch (...) {
            m_dragClient = nullptr;
        }
    }
    return m_dragClient;
}

void CExListView::OnBeginDrag(NMHDR* header, LRESULT* result)
{
    *result = 0;
    if (!CanBeginDrag()) return;
    // Finishes any earlier drag before m_dragItem is overwritten.
    EndDrag(false);
    auto* info = reinterpret_cast<NMLISTVIEW*>(header);
    m_dragItem = LVITEM{};
    m_dragItem.mask = LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    m_dragItem.iItem = info->iItem;
    m_dragItem.stateMask = static_cast<UINT>(-1);
    // Everything that can refuse the drag comes before the capture, so returning here leaves
    // nothing to undo.
    if (!GetListCtrl().GetItem(&m_dragItem) || !CanStartDrag()) return;
    // With the capture, moves and the button release arrive here even when the cursor is outside
    // the list.
    SetCapture();
    dragging = true;
    if (showDragImage) {
        HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(dragImageList)));
        POINT cursor;
        ::GetCursorPos(&cursor);
        RECT icon = {};
        // On input, the left field tells the control which part's rectangle is wanted.
        icon.left = LVIR_ICON;
        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(m_dragItem.iItem), reinterpret_cast<LPARAM>(&icon));
        ClientToScreen(&icon);
        // The hot spot is the cursor's offset within the icon, so the picture doesn't jump. A
        // cursor at 110, 215 over an icon at 100, 200 gives 10, 15.
        if (images && ImageList_BeginDrag(images, m_dragItem.iImage, cursor.x - icon.left, cursor.y - icon.top)) {
            m_dragImageList = images;
            // A null window makes the coordinates screen coordinates, which is what DragImageMove
            // passes later.
            ImageList_DragEnter(nullptr, cursor.x, cursor.y);
            dragImageShown = true;
        }
    }
    if (IDragManager* manager = AFGetDragManager()) manager->BeginDrag(GetDragClient());
}

void CExListView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!IsDragging()) {
        CListView::OnMouseMove(nFlags, point);
        return;
    }
    // Mouse messages carry client coordinates, but the window lookup and the drag image need
    // screen ones.
    POINT screen = point;
    ClientToScreen(&screen);
    bool overSelf = false, accepted = false;
    bool answer = HitDropTarget(&screen, &overSelf, &accepted);
    if (answer && accepted)
        DragImageMove(screen.x, screen.y);
    else
        DragImageHide();
    SetDragCursor(answer, overSelf);
}

void CExListView::EndDrag(bool drop)
{
    if (!IsDragging()) return;
    if (m_dragImageList) {
        // The drag image is ended but the list isn't destroyed, as it belongs to the control.
        ImageList_DragLeave(nullptr);
        ImageList_EndDrag();
        m_dragImageList = nullptr;
        dragImageShown = false;
    }
    POINT screen;
    ::GetCursorPos(&screen);
    bool answer = false, overSelf = false, accepted = false;
    // The target is determined afresh at the release point. Without the drop flag the answer stays
    // false and the drag ends as cancelled.
    if (drop) answer = HitDropTarget(&screen, &overSelf, &accepted);
    // Cleared first: releasing the capture comes back here as a notification.
    dragging = false;
    // ReleaseCapture notifies the window before it returns; the flag tells the handlers that this
    // loss of capture is intended.
    m_releasingCapture = true;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_releasingCapture = false;
    IDragManager* manager = AFGetDragManager();
    if (!answer) {
        OnDragCancelled();
    } else if (overSelf) {
        POINT client = screen;
        ScreenToClient(&client);
        OnDropWithin(client.x, client.y);
    } else if (manager) {
        manager->Drop(screen);
    }
    // Comes after the drop has been delivered, and follows a cancelled drag as well.
    if (manager) manager->EndDrag();
}

void CExListView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (IsDragging()) {
        EndDrag(true);
        return;
    }
    CListView::OnLButtonUp(nFlags, point);
}

void CExListView::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (IsDragging()) {
        POINT screen = point;
        ClientToScreen(&screen);
        // During a drag the right button goes to the manager, not to the list, which would
        // otherwise change its selection.
        if (IDragManager* manager = AFGetDragManager()) manager->RightButtonDown(nFlags, screen);
        return;
    }
    CListView::OnRButtonDown(nFlags, point);
}

void CExListView::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (IsDragging()) {
        POINT screen = point;
        ClientToScreen(&screen);
        if (IDragManager* manager = AFGetDragManager()) manager->RightButtonUp(nFlags, screen);
        return;
    }
    CListView::OnRButtonUp(nFlags, point);
}

void CExListView::OnKillFocus(CWnd* pNewWnd)
{
    EndDrag(false);
    CListView::OnKillFocus(pNewWnd);
}

void CExListView::OnCancelMode()
{
    EndDrag(false);
    CListView::OnCancelMode();
}

void CExListView::OnCaptureChanged(CWnd* pWnd)
{
    // Capture moving to this same window is not a loss; any other change cancels the drag.
    if (!m_releasingCapture && (!pWnd || pWnd->m_hWnd != m_hWnd)) EndDrag(false);
    CListView::OnCaptureChanged(pWnd);
}

void CExListView::OnDragEndNotify(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (!m_releasingCapture) EndDrag(false);
}

void CExListView::OnItemChanged(NMLISTVIEW* info, int*)
{
    if (info->uChanged & LVIF_STATE) {
        // XOR leaves just the bits that flipped, so an entry that gains the focus while staying
        // selected doesn't run the selection hook again.
        UINT changed = info->uOldState ^ info->uNewState;
        if (changed & LVIS_SELECTED) {
            if (info->uNewState & LVIS_SELECTED)
                OnItemSelected(info);
            else
                OnItemDeselected(info);
        }
        if (changed & LVIS_STATEIMAGEMASK) {
            // GetCheck is meaningful only with checkboxes; without them the hook is given true.
            bool checkboxes = (GetListCtrl().GetExtendedStyle() & LVS_EX_CHECKBOXES) != 0;
            OnStateImageChanged(info, info->uNewState & LVIS_STATEIMAGEMASK, changed & LVIS_STATEIMAGEMASK,
                                checkboxes ? GetListCtrl().GetCheck(info->iItem) != FALSE : true);
        }
    }
    if (m_hWnd) Invalidate(FALSE);
}

void CExListView::OnItemChangedNotify(NMHDR* header, LRESULT* result)
{
    *result = 0;
    int handled = 0;
    OnItemChanged(reinterpret_cast<NMLISTVIEW*>(header), &handled);
}

bool CExListView::GetFirstSelectedItem(LVITEM* item)
{
    // Starting from -1 includes the first entry in the search.
    int index = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
    if (index < 0) return false;
    *item = LVITEM{};
    // The text isn't requested, so hooks get the parameter, state and image but no string.
    item->mask = LVIF_PARAM | LVIF_STATE | LVIF_IMAGE;
    item->iItem = index;
    item->stateMask = static_cast<UINT>(-1);
    return GetListCtrl().GetItem(item) != FALSE;
}

void CExListView::OnItemActivateNotify(NMHDR*, LRESULT* result)
{
    *result = 0;
    LVITEM item;
    if (GetFirstSelectedItem(&item)) OnItemActivate(&item);
}

void CExListView::OnDoubleClickNotify(NMHDR*, LRESULT* result)
{
    *result = 0;
    LVITEM item;
    // The choice rests on the selection, not on the click position: the hook for empty space runs
    // when nothing is selected.
    if (GetFirstSelectedItem(&item))
        OnItemDoubleClick(&item);
    else
        OnDoubleClickEmpty();
}

void CExListView::OnContextMenu(CWnd*, int, int) {}

LRESULT CExListView::OnContextMenuMessage(WPARAM wParam, LPARAM lParam)
{
    // These macros keep the sign, which matters on monitors left of or above the primary one and
    // for the -1, -1 that the keyboard sends.
    OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

LRESULT CExListView::IsLabelEditWindow(HWND* window)
{
    // The control returns null while no label is being edited, and the answer is then 0.
    HWND edit = reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL));
    return window && edit && *window == edit ? kLabelEditAnswer : 0;
}

LRESULT CExListView::OnIgnoreAccels(WPARAM wParam, LPARAM)
{
    // The window asked about; without one, the focus.
    HWND window = wParam ? reinterpret_cast<HWND>(wParam) : ::GetFocus();
    return IsLabelEditWindow(&window);
}

// Background drawn from the parent, unless the application's option 40 asks for the control's
// own painting.

bool CExListView::PaintsPlainBackground()
{
    // Negative means not asked yet. The answer is kept, so a later change of the option doesn't
    // reach this view.
    if (m_plainBackground < 0) m_plainBackground = AFIsOptionEnabled(40) ? 1 : 0;
    return m_plainBackground != 0;
}

BOOL CExListView::OnEraseBkgnd(CDC* pDC)
{
    if (PaintsPlainBackground()) return CListView::OnEraseBkgnd(pDC);
    // Claims the erasing is done, which avoids a flash of plain background before the painting.
    return TRUE;
}

void CExListView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // The background stands still while the entries scroll, so shifted pixels would carry the
    // wrong part of it; the whole area is repainted.
    if (!PaintsPlainBackground()) Invalidate(FALSE);
    CListView::OnVScroll(nSBCode, nPos, pScrollBar);
}

void CExListView::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    if (!PaintsPlainBackground() && (draw->dwDrawStage == CDDS_PREPAINT || draw->dwDrawStage == CDDS_ITEMPREPAINT))
        *result = CDRF_NOTIFYITEMDRAW;
}

void CExListView::OnSize(UINT nType, int cx, int cy)
{
    CListView::OnSize(nType, cx, cy);
    // The picture has to match the client area, so it is rebuilt for each new size.
    if (!PaintsPlainBackground() && IsWindowsXPOrLater()) UpdateBackgroundImage();
}

void CExListView::UpdateBackgroundImage()
{
    RECT client;
    GetClientRect(&client);
    int w = client.right - client.left, h = client.bottom - client.top;
    // A collapsed window has no area to make a bitmap for.
    if (w <= 0 || h <= 0) return;
    Gdiplus::Bitmap picture(w, h, PixelFormat32bppARGB);
    bool painted = false;
    {
        // The Graphics object must be gone before the bitmap is converted below.
        Gdiplus::Graphics graphics(&picture);
        painted = PaintAncestorBackground(this, &graphics, client);
    }
    // If no ancestor painted anything, the previous background image stays.
    if (!painted) return;
    HBITMAP bitmap = nullptr;
    if (picture.GetHBITMAP(Gdiplus::Color(0xFFFFFFFF), &bitmap) != Gdiplus::Ok || !bitmap) return;
    LVBKIMAGEA image = {};
    image.ulFlags = LVBKIF_SOURCE_HBITMAP | LVBKIF_STYLE_TILE;
    image.hbm = bitmap;
    // The list owns the bitmap from now on.
    if (!GetListCtrl().SetBkImage(&image)) ::DeleteObject(bitmap);
}

void CExListView::OnPaint()
{
    if (PaintsPlainBackground()) {
        CListView::OnPaint();
        return;
    }
    CPaintDC dc(this);
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (header && ::IsWindowVisible(header)) {
        RECT r;
        ::GetWindowRect(header, &r);
        ScreenToClient(&r);
        // The header is a child window that paints itself; without the exclusion the list would
        // draw over it.
        dc.ExcludeClipRect(&r);
    }
    PrintClient(dc.GetSafeHdc());
}

void CExListView::PrintClient(HDC dc)
{
    // Before Windows XP the ancestor's background is drawn here, ahead of the entries. Later
    // systems get it as the control's background image from UpdateBackgroundImage.
    if (!IsWindowsXPOrLater() && !PaintsPlainBackground()) {
        RECT client;
        GetClientRect(&client);
        Gdiplus::Graphics graphics(dc);
        PaintAncestorBackground(this, &graphics, client);
    }
    // Goes to the control's own procedure; sending the message to the window instead would arrive
    // at OnPrintClientMessage and recurse.
    DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_CHECKVISIBLE);
}

LRESULT CExListView::OnPrintClientMessage(WPARAM wParam, LPARAM)
{
    PrintClient(reinterpret_cast<HDC>(wParam));
    return 0;
}
