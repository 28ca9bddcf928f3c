// The common controls: class names, styles, messages, notifications, their records, image lists
// and the registration of the classes. Text is ANSI; the unsuffixed names are the ANSI ones.
#pragma once

#include "win32/user/Messages.h"

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

struct INITCOMMONCONTROLSEX {
    // Set by the caller before the call. Two DWORDs make the record 8 bytes long, and adding a
    // field would change the size that callers have to pass.
    DWORD dwSize;
    DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;

// Each group is one bit, so groups combine with OR. Several of them name the tooltip, so one call
// can ask for the same class more than once.
constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;  // list view, header
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;  // tree view, tooltip
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;       // toolbar, status bar, trackbar, tooltip
constexpr DWORD ICC_TAB_CLASSES = 0x00000008;       // tab, tooltip
constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
constexpr DWORD ICC_HOTKEY_CLASS = 0x00000040;
constexpr DWORD ICC_ANIMATE_CLASS = 0x00000080;
// The eight groups above OR together to this value, from 0x01 up to 0x80. The groups below lie
// outside it and have to be asked for by their own bits.
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
constexpr DWORD ICC_DATE_CLASSES = 0x00000100;
constexpr DWORD ICC_USEREX_CLASSES = 0x00000200;
constexpr DWORD ICC_COOL_CLASSES = 0x00000400;
constexpr DWORD ICC_INTERNET_CLASSES = 0x00000800;
constexpr DWORD ICC_PAGESCROLLER_CLASS = 0x00001000;
constexpr DWORD ICC_NATIVEFNTCTL_CLASS = 0x00002000;
constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;
constexpr DWORD ICC_LINK_CLASS = 0x00008000;

// Registers every common-control class (idempotent).
void InitCommonControls();
// Registers the classes of the groups in dwICC; FALSE for a null record or a wrong dwSize.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// Window creation finds a class by this text, so the spelling is part of the interface and must
// not change. As macros the names can also be joined to neighbouring string literals.
#define WC_LISTVIEWA "SysListView32"
#define WC_TREEVIEWA "SysTreeView32"
#define WC_TABCONTROLA "SysTabControl32"
#define WC_HEADERA "SysHeader32"
#define TOOLTIPS_CLASSA "tooltips_class32"
#define UPDOWN_CLASSA "msctls_updown32"
#define PROGRESS_CLASSA "msctls_progress32"
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define TOOLBARCLASSNAMEA "ToolbarWindow32"
#define WC_LISTVIEW WC_LISTVIEWA
#define WC_TREEVIEW WC_TREEVIEWA
#define WC_TABCONTROL WC_TABCONTROLA
#define WC_HEADER WC_HEADERA
#define TOOLTIPS_CLASS TOOLTIPS_CLASSA
#define UPDOWN_CLASS UPDOWN_CLASSA
#define PROGRESS_CLASS PROGRESS_CLASSA
#define TRACKBAR_CLASS TRACKBAR_CLASSA
#define TOOLBARCLASSNAME TOOLBARCLASSNAMEA

// ---------------------------------------------------------------------------------------------
// Shared messages, notifications and custom draw
// ---------------------------------------------------------------------------------------------

constexpr UINT CCM_FIRST = 0x2000;
// The shared messages start at 0x2000, above the ranges of the list view, tree view, header and
// tab control, so a control can take them beside its own. This one is 0x2001, and the progress bar
// reuses it as PBM_SETBKCOLOR.
constexpr UINT CCM_SETBKCOLOR = CCM_FIRST + 1;
constexpr UINT CCM_SETCOLORSCHEME = CCM_FIRST + 2;
constexpr UINT CCM_GETCOLORSCHEME = CCM_FIRST + 3;
constexpr UINT CCM_GETDROPTARGET = CCM_FIRST + 4;
constexpr UINT CCM_SETUNICODEFORMAT = CCM_FIRST + 5;
constexpr UINT CCM_GETUNICODEFORMAT = CCM_FIRST + 6;
constexpr UINT CCM_SETVERSION = CCM_FIRST + 7;
constexpr UINT CCM_GETVERSION = CCM_FIRST + 8;
constexpr UINT CCM_SETNOTIFYWINDOW = CCM_FIRST + 9;

// Style bits shared by the bar-like controls.
constexpr DWORD CCS_TOP = 0x00000001;
// CCS_TOP (1), CCS_NOMOVEY (2) and CCS_BOTTOM (3) are values of one two-bit field, not separate
// flags. Mask with 3 and compare: a bare test for the CCS_TOP bit is also true for a bar at the
// bottom.
constexpr DWORD CCS_NOMOVEY = 0x00000002;
constexpr DWORD CCS_BOTTOM = 0x00000003;
constexpr DWORD CCS_NORESIZE = 0x00000004;
constexpr DWORD CCS_NOPARENTALIGN = 0x00000008;
constexpr DWORD CCS_ADJUSTABLE = 0x00000020;
constexpr DWORD CCS_NODIVIDER = 0x00000040;
// Turns the placement values sideways: together with CCS_TOP it makes 0x81, a bar on the left
// edge, and with CCS_BOTTOM 0x83, a bar on the right.
constexpr DWORD CCS_VERT = 0x00000080;

// Notification code ranges (codes are negative numbers in an unsigned field).
constexpr UINT NM_FIRST = 0u - 0u;
// Unsigned subtraction wraps by definition, so this is 0xFFFFFF9C, the bit pattern of -100. Codes
// count downward from FIRST, which makes LAST the smaller number: a range test reads code <=
// LVN_FIRST && code >= LVN_LAST.
constexpr UINT LVN_FIRST = 0u - 100u;
constexpr UINT LVN_LAST = 0u - 199u;
constexpr UINT HDN_FIRST = 0u - 300u;
constexpr UINT HDN_LAST = 0u - 399u;
constexpr UINT TVN_FIRST = 0u - 400u;
constexpr UINT TVN_LAST = 0u - 499u;
constexpr UINT TTN_FIRST = 0u - 520u;
constexpr UINT TTN_LAST = 0u - 549u;
constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_LAST = 0u - 580u;
constexpr UINT TBN_FIRST = 0u - 700u;
constexpr UINT TBN_LAST = 0u - 720u;
// The ranges touch here: the toolbar's ends at -720 and this one starts at -721, so a toolbar code
// past TBN_LAST would be taken for one of the up-down control.
constexpr UINT UDN_FIRST = 0u - 721u;
constexpr UINT UDN_LAST = 0u - 729u;

// These codes are shared between controls, so the code alone does not tell which record came with
// it. Check the sender in the header before casting to more than NMHDR.
constexpr UINT NM_OUTOFMEMORY = NM_FIRST - 1;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_RDBLCLK = NM_FIRST - 6;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;
// The record starts with NMCUSTOMDRAW; the list view and the tree view send longer ones that add
// colours. The handler's result is a combination of the CDRF_ values, so returning a plain TRUE is
// not a valid way to say "handled".
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;
constexpr UINT NM_HOVER = NM_FIRST - 13;
constexpr UINT NM_NCHITTEST = NM_FIRST - 14;
constexpr UINT NM_KEYDOWN = NM_FIRST - 15;
constexpr UINT NM_RELEASEDCAPTURE = NM_FIRST - 16;
constexpr UINT NM_SETCURSOR = NM_FIRST - 17;
constexpr UINT NM_CHAR = NM_FIRST - 18;
constexpr UINT NM_TOOLTIPSCREATED = NM_FIRST - 19;

// NM_KEYDOWN
struct NMKEY {
    // The NMHDR comes first, as in the other notification records, so the lParam of WM_NOTIFY can
    // be read as an NMHDR, its code checked, and the same pointer cast to the full record. A field
    // placed before it would break that cast.
    NMHDR hdr;
    UINT nVKey;
    UINT uFlags;
};
typedef NMKEY* LPNMKEY;

// NM_CLICK and friends of controls that report an item and a point.
struct NMMOUSE {
    NMHDR hdr;
    // Pointer-sized because its meaning belongs to the sending control: it may be an index, a
    // command id or a handle.
    DWORD_PTR dwItemSpec;
    DWORD_PTR dwItemData;
    POINT pt;
    LPARAM dwHitInfo;
};
typedef NMMOUSE* LPNMMOUSE;

// Custom draw: the control asks its parent before and after painting itself and each item.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
// The low word says when and the bits above say for what. Compare whole values instead of testing
// bits, because CDDS_PREERASE (3) contains the bits of both CDDS_PREPAINT (1) and CDDS_POSTPAINT
// (2).
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_PREERASE = 0x00000003;
constexpr DWORD CDDS_POSTERASE = 0x00000004;
constexpr DWORD CDDS_ITEM = 0x00010000;
// Comes out as 0x00010001. For a single cell of a list view CDDS_SUBITEM is added to it, which
// gives 0x00030001, so a switch on the stage needs a case for each form.
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr DWORD CDDS_ITEMPREERASE = CDDS_ITEM | CDDS_PREERASE;
constexpr DWORD CDDS_ITEMPOSTERASE = CDDS_ITEM | CDDS_POSTERASE;
constexpr DWORD CDDS_SUBITEM = 0x00020000;

// The answer to one stage decides which later ones are sent: a parent that returns this for
// CDDS_PREPAINT sees no item stages. Zero is also what an unhandled notification gives, so
// ignoring custom draw leaves normal painting.
constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
// Returned after the handler has selected another font into hdc, so that the control measures and
// draws the text with that font.
constexpr LRESULT CDRF_NEWFONT = 0x00000002;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;
constexpr LRESULT CDRF_DOERASE = 0x00000008;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
// Has the same value as CDRF_NOTIFYITEMDRAW; the stage being answered tells them apart. For
// CDDS_PREPAINT the bit asks for the items, for CDDS_ITEMPREPAINT it asks for the subitems of that
// item.
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x00000020;
constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x00000040;
constexpr LRESULT CDRF_SKIPPOSTPAINT = 0x00000100;

// Independent bits of uItemState, so a selected item that also has the focus arrives as 0x0011.
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_DEFAULT = 0x0020;
constexpr UINT CDIS_HOT = 0x0040;
constexpr UINT CDIS_MARKED = 0x0080;
constexpr UINT CDIS_INDETERMINATE = 0x0100;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    // Look at this before the item fields: dwItemSpec, uItemState and lItemlParam describe an item
    // and carry meaning in the stages that include CDDS_ITEM.
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    // A list view puts the item's index here and a tree view its HTREEITEM, hence the
    // pointer-sized type.
    DWORD_PTR dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;

// Colour values with a special meaning to image lists and list views.
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
// Colours built from red, green and blue have a zero top byte. The 0xFF on top therefore keeps
// this value apart from black (0x00000000), and CLR_NONE apart from white (0x00FFFFFF).
constexpr COLORREF CLR_DEFAULT = 0xFF000000;
constexpr COLORREF CLR_HILIGHT = CLR_DEFAULT;

// ---------------------------------------------------------------------------------------------
// Image lists
// ---------------------------------------------------------------------------------------------

struct HIMAGELIST__;
// A pointer to a struct that is declared but not defined here: callers cannot look inside, and the
// compiler refuses to mix it up with other handle types such as HTREEITEM.
typedef HIMAGELIST__* HIMAGELIST;

// One bit beside the colour depth, so a masked list with 32-bit colour is created with 0x21.
// Without it the list has no mask and its images cannot have mask transparency.
constexpr UINT ILC_MASK = 0x00000001;
constexpr UINT ILC_COLOR = 0x00000000;
constexpr UINT ILC_COLORDDB = 0x000000FE;
// The depth values equal the number of bits per pixel and share one field. ILC_COLOR24 (0x18)
// contains the bits of both ILC_COLOR8 and ILC_COLOR16, so mask the field with 0xFE and compare
// instead of testing a bit.
constexpr UINT ILC_COLOR4 = 0x00000004;
constexpr UINT ILC_COLOR8 = 0x00000008;
constexpr UINT ILC_COLOR16 = 0x00000010;
constexpr UINT ILC_COLOR24 = 0x00000018;
constexpr UINT ILC_COLOR32 = 0x00000020;
constexpr UINT ILC_PALETTE = 0x00000800;
constexpr UINT ILC_MIRROR = 0x00002000;

// Zero, so it stands for the absence of other draw flags and cannot be tested with &. The list's
// background colour then decides whether the image is drawn over a filled background or through
// its mask.
constexpr UINT ILD_NORMAL = 0x00000000;
constexpr UINT ILD_TRANSPARENT = 0x00000001;
constexpr UINT ILD_BLEND25 = 0x00000002;
constexpr UINT ILD_BLEND50 = 0x00000004;
constexpr UINT ILD_MASK = 0x00000010;
constexpr UINT ILD_IMAGE = 0x00000020;
constexpr UINT ILD_ROP = 0x00000040;
// Four bits starting at bit 8, so the overlay number ends at 15, and 0 means no overlay.
// ILD_TRANSPARENT | INDEXTOOVERLAYMASK(2) is 0x0201.
constexpr UINT ILD_OVERLAYMASK = 0x00000F00;
// The selected look is the half blend and the focus look below is the quarter blend. They are
// aliases, so a drawing routine cannot tell ILD_SELECTED from ILD_BLEND50.
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_BLEND = ILD_BLEND50;
// One-based overlay index (1..15) into the overlay bits of a draw style or an item state.
#define INDEXTOOVERLAYMASK(i) (static_cast<UINT>(i) << 8)

// Zero, so a move is what a call without flags does: the source image overwrites the destination.
// ILCF_SWAP exchanges the two instead.
constexpr UINT ILCF_MOVE = 0x00000000;
constexpr UINT ILCF_SWAP = 0x00000001;

struct IMAGEINFO {
    // Both bitmaps belong to the image list and hold its images together, with rcImage marking the
    // one asked for. The caller must not delete them.
    HBITMAP hbmImage;
    HBITMAP hbmMask;
    int Unused1;
    int Unused2;
    RECT rcImage;
};
typedef IMAGEINFO* LPIMAGEINFO;

// Every image has the list's size; masks are one bit per pixel (set = transparent).
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// Take the list away from a control that still uses it before destroying it. A list view destroys
// its own lists unless it has LVS_SHAREIMAGELISTS, so destroying those here as well would free
// them twice.
BOOL ImageList_Destroy(HIMAGELIST himl);
// The result is a list of its own: changes to one do not show in the other, and each needs its own
// ImageList_Destroy.
HIMAGELIST ImageList_Duplicate(HIMAGELIST himl);
int ImageList_GetImageCount(HIMAGELIST himl);
// Growing the count just makes room. The new places have to be filled with ImageList_Replace
// before they are drawn.
BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT newCount);
// The bitmap may hold several images side by side; answers the index of the first or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
// Pixels of the colour maskColour become transparent.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF maskColour);
// index -1 appends.
int ImageList_ReplaceIcon(HIMAGELIST himl, int index, HICON icon);
// Appending is the -1 case of ImageList_ReplaceIcon, so the result is the index of the new image,
// or -1 on failure.
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
// Keeps the index, so items that refer to the image show the new picture without being changed
// themselves.
BOOL ImageList_Replace(HIMAGELIST himl, int index, HBITMAP image, HBITMAP mask);
// index -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST himl, int index);
// Removing a single image moves the later ones down, so stored indexes above it go stale: taking
// image 2 out of five turns 3 and 4 into 2 and 3.
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
BOOL ImageList_Copy(HIMAGELIST dst, int iDst, HIMAGELIST src, int iSrc, UINT flags);
// Returns the previous colour, which lets a caller set one for a while and then put the old one
// back.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
// Makes image `image` the overlay with the one-based number `overlay` (1..15).
BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int image, int overlay);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// Changes the size of the images and removes them all.
BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy);
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int index, IMAGEINFO* info);
// Makes a new icon that belongs to the caller, who has to destroy it; it does not depend on the
// list afterwards.
HICON ImageList_GetIcon(HIMAGELIST himl, int index, UINT flags);
#define ImageList_ExtractIcon(hi, himl, i) ImageList_GetIcon(himl, i, 0)
// Draws the whole image with default colours. A part of the image, or a background or blend colour
// chosen for one call, needs ImageList_DrawEx.
BOOL ImageList_Draw(HIMAGELIST himl, int index, HDC hdc, int x, int y, UINT style);
// dx, dy 0 draw the whole image; background CLR_NONE draws through the mask, CLR_DEFAULT uses the
// list's background colour; foreground is the blend colour of ILD_BLEND25/50 (CLR_DEFAULT: the
// highlight colour).
BOOL ImageList_DrawEx(HIMAGELIST himl, int index, HDC hdc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style);
// A new list with one image: image 1 of list 1 with image 2 of list 2 drawn over it at (dx, dy).
HIMAGELIST ImageList_Merge(HIMAGELIST himl1, int i1, HIMAGELIST himl2, int i2, int dx, int dy);

// Drag images: one image list at a time is dragged, drawn over the lock window.
BOOL ImageList_BeginDrag(HIMAGELIST track, int index, int dxHotspot, int dyHotspot);
// Last step of a drag. The order is ImageList_BeginDrag, ImageList_DragEnter, ImageList_DragMove
// for each mouse move, ImageList_DragLeave and then this, which releases the drag image so that
// another drag can begin.
void ImageList_EndDrag();
// x, y relative to the lock window's upper-left corner (window, not client, coordinates).
BOOL ImageList_DragEnter(HWND lock, int x, int y);
// Undoes ImageList_DragEnter and has to get the same window, since that call locked it against
// updates while the image is shown over it.
BOOL ImageList_DragLeave(HWND lock);
// Takes coordinates in the same system as ImageList_DragEnter, so a client position from a mouse
// message has to be converted first for a window with a border or a caption.
BOOL ImageList_DragMove(int x, int y);
// Hide the image before painting beneath it and show it again afterwards. Otherwise the pixels
// saved from under the image are out of date and get put back over the new painting.
BOOL ImageList_DragShowNolock(BOOL show);
// Combines the given image with the one being dragged, so it belongs between ImageList_BeginDrag
// and ImageList_EndDrag.
BOOL ImageList_SetDragCursorImage(HIMAGELIST drag, int index, int dxHotspot, int dyHotspot);
// The list being dragged, the current position and the hot spot.
HIMAGELIST ImageList_GetDragImage(POINT* position, POINT* hotspot);

// ---------------------------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------------------------

constexpr DWORD HDS_HORZ = 0x0000;
constexpr DWORD HDS_BUTTONS = 0x0002;
constexpr DWORD HDS_HOTTRACK = 0x0004;
constexpr DWORD HDS_HIDDEN = 0x0008;
constexpr DWORD HDS_DRAGDROP = 0x0040;
constexpr DWORD HDS_FULLDRAG = 0x0080;

// Bits for HDITEMA's mask. On a set or insert they say which fields the caller has filled in; on a
// get they say which ones the control shall fill in.
constexpr UINT HDI_WIDTH = 0x0001;
// The same bit as HDI_WIDTH because both stand for the one field cxy.
constexpr UINT HDI_HEIGHT = HDI_WIDTH;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr UINT HDI_BITMAP = 0x0010;
constexpr UINT HDI_IMAGE = 0x0020;
constexpr UINT HDI_DI_SETITEM = 0x0040;
constexpr UINT HDI_ORDER = 0x0080;

constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
// Draws an arrow in the item and nothing more. The owner has to reorder the rows and clear the
// arrow from the previously sorted column.
constexpr int HDF_SORTDOWN = 0x0200;
constexpr int HDF_SORTUP = 0x0400;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
constexpr int HDF_BITMAP = 0x2000;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_OWNERDRAW = 0x8000;

struct HDITEMA {
    UINT mask;
    int cxy;
    LPSTR pszText;
    HBITMAP hbm;
    // Size of the caller's pszText buffer when text is fetched, counting the terminating zero. It
    // is not needed when text is set, since that text is zero-terminated.
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    // Position from left to right, which dragging changes while the index stays. With three items,
    // moving item 0 to the end gives items 0, 1 and 2 the orders 2, 0 and 1.
    int iOrder;
};
typedef HDITEMA HDITEM;
typedef HDITEMA* LPHDITEMA;
typedef HDITEMA* LPHDITEM;

struct HDLAYOUT {
    // In and out for HDM_LAYOUT: the caller gives the space available, and the header takes its
    // own strip off it. The header's place comes back through pwpos, and the caller then has to
    // move the window there.
    RECT* prc;
    WINDOWPOS* pwpos;
};
typedef HDLAYOUT* LPHDLAYOUT;

constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;
constexpr UINT HHT_ONDIVOPENED = 0x0008;
constexpr UINT HHT_ABOVE = 0x0100;
constexpr UINT HHT_BELOW = 0x0200;
constexpr UINT HHT_TORIGHT = 0x0400;
constexpr UINT HHT_TOLEFT = 0x0800;

struct HDHITTESTINFO {
    // Filled in by the caller, in client coordinates of the header; flags and iItem are the
    // answer.
    POINT pt;
    UINT flags;
    int iItem;
};
typedef HDHITTESTINFO* LPHDHITTESTINFO;

constexpr UINT HDM_FIRST = 0x1200;
// The header's numbers start at 0x1200, and the offsets are fixed by the interface. The gaps, such
// as 10 to 14, must stay gaps: closing them up would renumber the messages behind them.
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_INSERTITEMA = HDM_FIRST + 1;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_GETITEMA = HDM_FIRST + 3;
constexpr UINT HDM_SETITEMA = HDM_FIRST + 4;
constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;
constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
// Turns a left-to-right position into an item index, the reverse of reading iOrder. It is needed
// once columns have been dragged, when position and index no longer agree.
constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15;
constexpr UINT HDM_GETORDERARRAY = HDM_FIRST + 17;
constexpr UINT HDM_SETORDERARRAY = HDM_FIRST + 18;
constexpr UINT HDM_INSERTITEM = HDM_INSERTITEMA;
constexpr UINT HDM_GETITEM = HDM_GETITEMA;
constexpr UINT HDM_SETITEM = HDM_SETITEMA;

// Offset 0 is used here, so this code is HDN_FIRST itself (-300), whereas the tree view's first
// code is one below its FIRST. Returning TRUE refuses the change.
constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0;
constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
constexpr UINT HDN_ITEMCLICKA = HDN_FIRST - 2;
constexpr UINT HDN_ITEMDBLCLICKA = HDN_FIRST - 3;
constexpr UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
constexpr UINT HDN_TRACKA = HDN_FIRST - 8;
constexpr UINT HDN_ITEMCHANGING = HDN_ITEMCHANGINGA;
constexpr UINT HDN_ITEMCHANGED = HDN_ITEMCHANGEDA;
constexpr UINT HDN_ITEMCLICK = HDN_ITEMCLICKA;
constexpr UINT HDN_ITEMDBLCLICK = HDN_ITEMDBLCLICKA;
constexpr UINT HDN_DIVIDERDBLCLICK = HDN_DIVIDERDBLCLICKA;
constexpr UINT HDN_BEGINTRACK = HDN_BEGINTRACKA;
constexpr UINT HDN_ENDTRACK = HDN_ENDTRACKA;
constexpr UINT HDN_TRACK = HDN_TRACKA;

struct NMHEADERA {
    NMHDR hdr;
    int iItem;
    int iButton;
    // The mask inside this item says which of its fields are valid for the notification, so test
    // it before using a width or a text.
    HDITEMA* pitem;
};
typedef NMHEADERA NMHEADER;
typedef NMHEADERA* LPNMHEADERA;
typedef NMHEADERA* LPNMHEADER;

// ---------------------------------------------------------------------------------------------
// List view
// ---------------------------------------------------------------------------------------------

constexpr DWORD LVS_ICON = 0x0000;
// The four views are the values 0 to 3 of a two-bit field. LVS_LIST (3) has the bits of both
// LVS_REPORT and LVS_SMALLICON, so a test has to be (style & LVS_TYPEMASK) == LVS_REPORT.
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_SORTASCENDING = 0x0010;
constexpr DWORD LVS_SORTDESCENDING = 0x0020;
// Leaves the image lists with the program, which then has to destroy them. It is required when one
// list serves several list views, as each would otherwise destroy it along with itself.
constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
constexpr DWORD LVS_NOLABELWRAP = 0x0080;
constexpr DWORD LVS_AUTOARRANGE = 0x0100;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_ALIGNTOP = 0x0000;
constexpr DWORD LVS_ALIGNLEFT = 0x0800;
// Covers 0x0400 as well, which is LVS_OWNERDRAWFIXED. For an owner-drawn list aligned left the
// masked value is 0x0C00, which is not equal to LVS_ALIGNLEFT.
constexpr DWORD LVS_ALIGNMASK = 0x0C00;
// The control keeps no items, just the count given with LVM_SETITEMCOUNT, and asks for text and
// images through LVN_GETDISPINFO whenever it needs them. The owner must therefore be able to
// answer for each index below that count.
constexpr DWORD LVS_OWNERDATA = 0x1000;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
constexpr DWORD LVS_TYPESTYLEMASK = 0xFC00;

// These are not window styles and must not go to CreateWindowEx, where the same bits mean other
// things. They are set with LVM_SETEXTENDEDLISTVIEWSTYLE after the window has been created.
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x00000002;
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
constexpr DWORD LVS_EX_TRACKSELECT = 0x00000008;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x00000010;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x00000040;
constexpr DWORD LVS_EX_TWOCLICKACTIVATE = 0x00000080;
constexpr DWORD LVS_EX_FLATSB = 0x00000100;
constexpr DWORD LVS_EX_REGIONAL = 0x00000200;
constexpr DWORD LVS_EX_INFOTIP = 0x00000400;
constexpr DWORD LVS_EX_UNDERLINEHOT = 0x00000800;
constexpr DWORD LVS_EX_UNDERLINECOLD = 0x00001000;
constexpr DWORD LVS_EX_MULTIWORKAREAS = 0x00002000;
constexpr DWORD LVS_EX_LABELTIP = 0x00004000;
constexpr DWORD LVS_EX_BORDERSELECT = 0x00008000;
constexpr DWORD LVS_EX_DOUBLEBUFFER = 0x00010000;
constexpr DWORD LVS_EX_HIDELABELS = 0x00020000;
constexpr DWORD LVS_EX_SINGLEROW = 0x00040000;
constexpr DWORD LVS_EX_SNAPTOGRID = 0x00080000;
constexpr DWORD LVS_EX_SIMPLESELECT = 0x00100000;

// Names which of the control's image lists is meant. The large icons, the small icons and the
// state images are separate lists, so an item's iImage has to fit both the normal and the small
// list.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

// Bits for LVITEMA's mask. A field whose bit is missing is ignored on a set and left untouched on
// a get, so forgetting one causes no error, just a missing change.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIF_INDENT = 0x0010;
constexpr UINT LVIF_GROUPID = 0x0100;
constexpr UINT LVIF_COLUMNS = 0x0200;
// Makes a text query answer LPSTR_TEXTCALLBACK for a callback item instead of sending
// LVN_GETDISPINFO to fetch the text.
constexpr UINT LVIF_NORECOMPUTE = 0x0800;
constexpr UINT LVIF_DI_SETITEM = 0x1000;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIS_GLOW = 0x0010;
constexpr UINT LVIS_ACTIVATING = 0x0020;
// An item state packs three things: flags in the low byte, the overlay number in bits 8 to 11 and
// the state image in bits 12 to 15. 0x2003 is state image 2 on an item that is selected and
// focused.
constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
// One-based state image index (0 = none) into the state-image bits of an item state.
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)

// The callback markers share the value -1, and the field they are stored in tells which is meant.
// Each asks the control to fetch the value from its parent when it is needed.
constexpr int I_INDENTCALLBACK = -1;
constexpr int I_IMAGECALLBACK = -1;
// Has to differ from -1, which already means "ask the parent". -2 leaves the item without an
// image.
constexpr int I_IMAGENONE = -2;
constexpr int I_CHILDRENCALLBACK = -1;
// An address with all bits set, used as a marker. Compare a text pointer with it before reading
// through the pointer, because there is no string behind it.
#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<LONG_PTR>(-1)))
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA

struct LVITEMA {
    UINT mask;
    int iItem;
    // Zero is the item itself, shown in the first column, and the further columns count from 1.
    // Inserting an item takes 0 here; the other texts are set afterwards.
    int iSubItem;
    UINT state;
    // Limits a state change to the bits set here. state 0 with stateMask LVIS_SELECTED deselects
    // the item and leaves its focus and its state image alone.
    UINT stateMask;
    LPSTR pszText;
    // Size of the buffer behind pszText when text is fetched, with the terminating zero counted; a
    // longer text is cut to fit.
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
    int iGroupId;
    // Number of entries in the array behind puColumns, so the two have to be set together.
    UINT cColumns;
    PUINT puColumns;
};
typedef LVITEMA LVITEM;
typedef LVITEMA LV_ITEMA;
typedef LVITEMA LV_ITEM;
typedef LVITEMA* LPLVITEMA;
typedef LVITEMA* LPLVITEM;

constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr UINT LVCF_IMAGE = 0x0010;
constexpr UINT LVCF_ORDER = 0x0020;

constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
// Alignment is a value in the two low bits and the image flags lie above it, so mask with this
// before comparing with LVCFMT_RIGHT or LVCFMT_CENTER.
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
constexpr int LVCFMT_IMAGE = 0x0800;
constexpr int LVCFMT_BITMAP_ON_RIGHT = 0x1000;
constexpr int LVCFMT_COL_HAS_IMAGES = 0x8000;

struct LVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    // Links the column to the subitem whose text it shows. It is an index into an item's texts,
    // not the column's place on the screen, which is iOrder.
    int iSubItem;
    int iImage;
    int iOrder;
};
typedef LVCOLUMNA LVCOLUMN;
typedef LVCOLUMNA LV_COLUMNA;
typedef LVCOLUMNA LV_COLUMN;
typedef LVCOLUMNA* LPLVCOLUMNA;
typedef LVCOLUMNA* LPLVCOLUMN;

// The two automatic widths are negative so that they cannot collide with a width in pixels. This
// one fits the widest item text; the next one takes the heading into account too.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

constexpr UINT LVNI_ALL = 0x0000;
// State flags can be combined, and an item has to have all the states asked for. LVNI_ALL is 0,
// which makes it a search without a state condition.
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVNI_CUT = 0x0004;
constexpr UINT LVNI_DROPHILITED = 0x0008;
constexpr UINT LVNI_ABOVE = 0x0100;
constexpr UINT LVNI_BELOW = 0x0200;
constexpr UINT LVNI_TOLEFT = 0x0400;
constexpr UINT LVNI_TORIGHT = 0x0800;

constexpr UINT LVFI_PARAM = 0x0001;
// Selects which fields of LVFINDINFOA count: LVFI_PARAM compares lParam, while LVFI_STRING and
// LVFI_PARTIAL compare psz. LVFI_WRAP continues from the first item after the last one.
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
constexpr UINT LVFI_WRAP = 0x0020;
constexpr UINT LVFI_NEARESTXY = 0x0040;

struct LVFINDINFOA {
    UINT flags;
    LPCSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
};
typedef LVFINDINFOA LVFINDINFO;
typedef LVFINDINFOA LV_FINDINFO;
typedef LVFINDINFOA* LPLVFINDINFOA;
typedef LVFINDINFOA* LPLVFINDINFO;

// For LVM_GETITEMRECT the caller writes one of these codes into the rectangle's left member before
// sending. The answer then overwrites it, so it has to be set again for each call.
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;

constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
// The three parts OR together to 0x000E, so one test covers a hit on any part of an item.
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
// The same bit as LVHT_ONITEMSTATEICON, and so part of LVHT_ONITEM. A point above the list also
// passes the test flags & LVHT_ONITEM; iItem, which is -1 when no item was hit, tells the two
// apart.
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;
constexpr UINT LVHT_TORIGHT = 0x0020;
constexpr UINT LVHT_TOLEFT = 0x0040;

struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    // Filled in by LVM_SUBITEMHITTEST. Do not rely on it after a plain LVM_HITTEST, which looks
    // for the item alone.
    int iSubItem;
};
typedef LVHITTESTINFO LV_HITTESTINFO;
typedef LVHITTESTINFO* LPLVHITTESTINFO;

constexpr UINT LVA_DEFAULT = 0x0000;
constexpr UINT LVA_ALIGNLEFT = 0x0001;
constexpr UINT LVA_ALIGNTOP = 0x0002;
constexpr UINT LVA_SNAPTOGRID = 0x0005;

constexpr ULONG LVBKIF_SOURCE_NONE = 0x00000000;
constexpr ULONG LVBKIF_SOURCE_HBITMAP = 0x00000001;
constexpr ULONG LVBKIF_SOURCE_URL = 0x00000002;
// The source is a two-bit value and the style a single bit, so use the masks to take them apart. A
// tiled bitmap is 0x11.
constexpr ULONG LVBKIF_SOURCE_MASK = 0x00000003;
constexpr ULONG LVBKIF_STYLE_NORMAL = 0x00000000;
constexpr ULONG LVBKIF_STYLE_TILE = 0x00000010;
constexpr ULONG LVBKIF_STYLE_MASK = 0x00000010;
constexpr ULONG LVBKIF_FLAG_TILEOFFSET = 0x00000100;
constexpr ULONG LVBKIF_TYPE_WATERMARK = 0x10000000;

struct LVBKIMAGEA {
    ULONG ulFlags;
    HBITMAP hbm;
    LPSTR pszImage;
    UINT cchImageMax;
    int xOffsetPercent;
    int yOffsetPercent;
};
typedef LVBKIMAGEA LVBKIMAGE;
typedef LVBKIMAGEA* LPLVBKIMAGEA;
typedef LVBKIMAGEA* LPLVBKIMAGE;

// Compares two items' lParam values (LVM_SORTITEMS); negative, zero or positive.
typedef int (*PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// The four large message ranges lie 0x100 apart: list view 0x1000, tree view 0x1100, header
// 0x1200, tab control 0x1300. The highest list view message here is 0x1000 + 81 = 0x1051, so they
// do not meet.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETITEMA = LVM_FIRST + 5;
constexpr UINT LVM_SETITEMA = LVM_FIRST + 6;
constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 7;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETCALLBACKMASK = LVM_FIRST + 10;
constexpr UINT LVM_SETCALLBACKMASK = LVM_FIRST + 11;
// The search starts behind the item given, so -1 begins at the first one. Passing each result back
// in with LVNI_SELECTED walks the selection until -1 comes back.
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_FINDITEMA = LVM_FIRST + 13;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
// Packs x and y into 16 bits each, so it cannot express far positions in a long list;
// LVM_SETITEMPOSITION32 takes a POINT instead.
constexpr UINT LVM_SETITEMPOSITION = LVM_FIRST + 15;
constexpr UINT LVM_GETITEMPOSITION = LVM_FIRST + 16;
constexpr UINT LVM_GETSTRINGWIDTHA = LVM_FIRST + 17;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr UINT LVM_ARRANGE = LVM_FIRST + 22;
constexpr UINT LVM_EDITLABELA = LVM_FIRST + 23;
constexpr UINT LVM_GETEDITCONTROL = LVM_FIRST + 24;
constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 25;
constexpr UINT LVM_SETCOLUMNA = LVM_FIRST + 26;
constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_CREATEDRAGIMAGE = LVM_FIRST + 33;
constexpr UINT LVM_GETVIEWRECT = LVM_FIRST + 34;
constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_GETORIGIN = LVM_FIRST + 41;
constexpr UINT LVM_UPDATE = LVM_FIRST + 42;
// The item index -1 applies the change to all items, so state 0 with stateMask LVIS_SELECTED
// clears a whole selection in one message.
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 46;
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
// The comparison function gets the lParam values of two items, so items need distinct ones for it
// to tell them apart. LVM_SORTITEMSEX passes item indexes instead.
constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
constexpr UINT LVM_SETITEMPOSITION32 = LVM_FIRST + 49;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_GETITEMSPACING = LVM_FIRST + 51;
constexpr UINT LVM_GETISEARCHSTRINGA = LVM_FIRST + 52;
constexpr UINT LVM_SETICONSPACING = LVM_FIRST + 53;
// wParam is a mask of the bits to change, and a mask of 0 replaces the whole set. Pass the same
// bit in both parameters to add one style and keep the others.
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr UINT LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;
constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;
constexpr UINT LVM_SETHOTITEM = LVM_FIRST + 60;
constexpr UINT LVM_GETHOTITEM = LVM_FIRST + 61;
constexpr UINT LVM_APPROXIMATEVIEWRECT = LVM_FIRST + 64;
constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;
constexpr UINT LVM_SETBKIMAGEA = LVM_FIRST + 68;
constexpr UINT LVM_GETBKIMAGEA = LVM_FIRST + 69;
constexpr UINT LVM_SETHOVERTIME = LVM_FIRST + 71;
constexpr UINT LVM_GETHOVERTIME = LVM_FIRST + 72;
constexpr UINT LVM_SETTOOLTIPS = LVM_FIRST + 74;
constexpr UINT LVM_GETTOOLTIPS = LVM_FIRST + 78;
constexpr UINT LVM_SORTITEMSEX = LVM_FIRST + 81;
constexpr UINT LVM_GETITEM = LVM_GETITEMA;
constexpr UINT LVM_SETITEM = LVM_SETITEMA;
constexpr UINT LVM_INSERTITEM = LVM_INSERTITEMA;
constexpr UINT LVM_FINDITEM = LVM_FINDITEMA;
constexpr UINT LVM_GETSTRINGWIDTH = LVM_GETSTRINGWIDTHA;
constexpr UINT LVM_EDITLABEL = LVM_EDITLABELA;
constexpr UINT LVM_GETCOLUMN = LVM_GETCOLUMNA;
constexpr UINT LVM_SETCOLUMN = LVM_SETCOLUMNA;
constexpr UINT LVM_INSERTCOLUMN = LVM_INSERTCOLUMNA;
constexpr UINT LVM_GETITEMTEXT = LVM_GETITEMTEXTA;
constexpr UINT LVM_SETITEMTEXT = LVM_SETITEMTEXTA;
constexpr UINT LVM_GETISEARCHSTRING = LVM_GETISEARCHSTRINGA;
constexpr UINT LVM_SETBKIMAGE = LVM_SETBKIMAGEA;
constexpr UINT LVM_GETBKIMAGE = LVM_GETBKIMAGEA;

// LVM_SETITEMCOUNT flags
constexpr LPARAM LVSICF_NOINVALIDATEALL = 0x00000001;
// Like the flag above it, meant for a list with LVS_OWNERDATA: the count can grow without the list
// scrolling back to the focused item.
constexpr LPARAM LVSICF_NOSCROLL = 0x00000002;

// Sent before the change, and a TRUE answer refuses it. LVN_ITEMCHANGED comes afterwards, and its
// answer is not used.
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
// TRUE here prevents the edit, whereas for LVN_ENDLABELEDITA TRUE accepts the new text. Confusing
// the two results makes the labels impossible to change.
constexpr UINT LVN_BEGINLABELEDITA = LVN_FIRST - 5;
constexpr UINT LVN_ENDLABELEDITA = LVN_FIRST - 6;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr UINT LVN_BEGINDRAG = LVN_FIRST - 9;
constexpr UINT LVN_BEGINRDRAG = LVN_FIRST - 11;
constexpr UINT LVN_ODCACHEHINT = LVN_FIRST - 13;
constexpr UINT LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr UINT LVN_ODSTATECHANGED = LVN_FIRST - 15;
constexpr UINT LVN_HOTTRACK = LVN_FIRST - 21;
// Comes out as -150, or 0xFFFFFF6A. It asks for the fields named in the item's mask, and may
// arrive during painting, so a slow answer slows down scrolling.
constexpr UINT LVN_GETDISPINFOA = LVN_FIRST - 50;
constexpr UINT LVN_SETDISPINFOA = LVN_FIRST - 51;
constexpr UINT LVN_ODFINDITEMA = LVN_FIRST - 52;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;
constexpr UINT LVN_MARQUEEBEGIN = LVN_FIRST - 56;
constexpr UINT LVN_GETINFOTIPA = LVN_FIRST - 57;
constexpr UINT LVN_BEGINSCROLL = LVN_FIRST - 80;
constexpr UINT LVN_ENDSCROLL = LVN_FIRST - 81;
constexpr UINT LVN_BEGINLABELEDIT = LVN_BEGINLABELEDITA;
constexpr UINT LVN_ENDLABELEDIT = LVN_ENDLABELEDITA;
constexpr UINT LVN_GETDISPINFO = LVN_GETDISPINFOA;
constexpr UINT LVN_SETDISPINFO = LVN_SETDISPINFOA;
constexpr UINT LVN_ODFINDITEM = LVN_ODFINDITEMA;
constexpr UINT LVN_GETINFOTIP = LVN_GETINFOTIPA;

// LVN_ITEMCHANGING/ED, LVN_INSERTITEM, LVN_DELETEITEM, LVN_DELETEALLITEMS, LVN_COLUMNCLICK,
// LVN_BEGINDRAG, LVN_BEGINRDRAG.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    // Compare this with uOldState to see what happened: an item has just been selected when
    // LVIS_SELECTED is in the new state and not in the old one. Without that check a mere change
    // of focus looks like a selection.
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
typedef NMLISTVIEW NM_LISTVIEW;
typedef NMLISTVIEW* LPNMLISTVIEW;
typedef NMLISTVIEW* LPNM_LISTVIEW;

constexpr UINT LVKF_ALT = 0x0001;
constexpr UINT LVKF_CONTROL = 0x0002;
constexpr UINT LVKF_SHIFT = 0x0004;

// LVN_ITEMACTIVATE and the list view's NM_CLICK, NM_DBLCLK, NM_RCLICK.
struct NMITEMACTIVATE {
    // The fields up to lParam repeat NMLISTVIEW in the same order, so code that reads those
    // through an NMLISTVIEW pointer works for both records. uKeyFlags, a set of LVKF_ bits, must
    // stay last.
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

// LVN_GETDISPINFO, LVN_SETDISPINFO, LVN_BEGINLABELEDIT, LVN_ENDLABELEDIT.
struct NMLVDISPINFOA {
    NMHDR hdr;
    // To answer LVN_GETDISPINFO, fill in just the fields its mask names. For text, either copy at
    // most cchTextMax characters to pszText or point pszText at a string that stays valid after
    // the handler returns. When an edit ends, a null pszText means it was cancelled.
    LVITEMA item;
};
typedef NMLVDISPINFOA NMLVDISPINFO;
typedef NMLVDISPINFOA LV_DISPINFOA;
typedef NMLVDISPINFOA LV_DISPINFO;
typedef NMLVDISPINFOA* LPNMLVDISPINFOA;
typedef NMLVDISPINFOA* LPNMLVDISPINFO;

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
typedef NMLVKEYDOWN LV_KEYDOWN;
typedef NMLVKEYDOWN* LPNMLVKEYDOWN;

struct NMLVCUSTOMDRAW {
    // Comes first so that a generic custom draw handler can read the stage through NMCUSTOMDRAW.
    // The colours behind it are read back by the control, so changing them in the item stage
    // recolours that item.
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iSubItem;
};
typedef NMLVCUSTOMDRAW* LPNMLVCUSTOMDRAW;

// ---------------------------------------------------------------------------------------------
// Tree view
// ---------------------------------------------------------------------------------------------

struct HTREEITEM__;
typedef HTREEITEM__* HTREEITEM;

constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_RTLREADING = 0x0040;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_INFOTIP = 0x0800;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;
constexpr DWORD TVS_NOSCROLL = 0x2000;
constexpr DWORD TVS_NONEVENHEIGHT = 0x4000;
constexpr DWORD TVS_NOHSCROLL = 0x8000;

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
// Says that iIntegral is valid, so it may be used just with TVITEMEXA; in a TVITEMA there is no
// such field, and the control would read past the record's end.
constexpr UINT TVIF_INTEGRAL = 0x0080;
constexpr UINT TVIF_DI_SETITEM = 0x1000;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
// Stays set after the first expansion, and while it is set TVM_EXPAND sends no further expansion
// notifications. Code that fills in children on demand has to clear it with TVE_COLLAPSERESET to
// be asked again.
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVIS_EXPANDPARTIAL = 0x0080;
constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
// The same four bits as TVIS_STATEIMAGEMASK. A program that keeps its own flags there will also
// change the item's state image if the tree has a state image list.
constexpr UINT TVIS_USERMASK = 0xF000;

struct TVITEMA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    // Whether the item has children, which decides if it gets a button. It can be 1 while no child
    // exists yet, so that children are added on expansion; I_CHILDRENCALLBACK makes the tree ask
    // the parent.
    int cChildren;
    LPARAM lParam;
};
typedef TVITEMA TVITEM;
typedef TVITEMA TV_ITEMA;
typedef TVITEMA TV_ITEM;
typedef TVITEMA* LPTVITEMA;
typedef TVITEMA* LPTVITEM;

// Repeats the fields of TVITEMA in the same order and adds iIntegral, the item's height as a
// multiple of the normal one. The shared beginning lets both forms go through the same messages,
// with the mask telling if the last field is there.
struct TVITEMEXA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
    int iIntegral;
};
typedef TVITEMEXA TVITEMEX;
typedef TVITEMEXA* LPTVITEMEXA;
typedef TVITEMEXA* LPTVITEMEX;

// Markers near the top of the address range, not real items: with 64-bit pointers this is
// 0xFFFFFFFFFFFF0000, and the three below follow as ...0001 to ...0003. TVI_ROOT stands for a
// parent, the others for a place among its children.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))

struct TVINSERTSTRUCTA {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    // Either form may be filled in. The two records agree up to lParam, so reading through itemex
    // is valid for the common fields, and TVIF_INTEGRAL marks the case in which the extra one was
    // set.
    union {
        TVITEMEXA itemex;
        TVITEMA item;
    };
};
typedef TVINSERTSTRUCTA TVINSERTSTRUCT;
typedef TVINSERTSTRUCTA TV_INSERTSTRUCTA;
typedef TVINSERTSTRUCTA TV_INSERTSTRUCT;
typedef TVINSERTSTRUCTA* LPTVINSERTSTRUCTA;
typedef TVINSERTSTRUCTA* LPTVINSERTSTRUCT;

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
// Equal to TVE_COLLAPSE | TVE_EXPAND, so the action has to be taken as a two-bit value; testing
// the TVE_EXPAND bit alone would treat a toggle as an expansion.
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVE_EXPANDPARTIAL = 0x4000;
// An addition to TVE_COLLAPSE, passed together as 0x8001. It deletes the child items as well as
// hiding them, so their handles must not be used afterwards.
constexpr UINT TVE_COLLAPSERESET = 0x8000;

constexpr int TVSIL_NORMAL = 0;
// Keeps the number that LVSIL_STATE has in the list view; 1 is left out because a tree has no
// separate list of small icons.
constexpr int TVSIL_STATE = 2;

constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
// "Visible" here means that no ancestor is collapsed; the item may still be scrolled out of view.
// Stepping from TVGN_ROOT with this visits the rows in the order in which they are shown.
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_DROPHILITE = 0x0008;
// The selected item. With TVM_SELECTITEM it changes the selection and sends the selection
// notifications, while TVGN_DROPHILITE just moves the highlight of a drop target.
constexpr UINT TVGN_CARET = 0x0009;
constexpr UINT TVGN_LASTVISIBLE = 0x000A;

// action of TVN_SELCHANGING/ED
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
// Adds up to 0x0046: icon, label and state icon. The indent, the expansion button and the space to
// the right of the label are not included, so a click on the button does not count as a hit on the
// item.
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;

struct TVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};
typedef TVHITTESTINFO TV_HITTESTINFO;
typedef TVHITTESTINFO* LPTVHITTESTINFO;

typedef int (*PFNTVCOMPARE)(LPARAM, LPARAM, LPARAM);
struct TVSORTCB {
    HTREEITEM hParent;
    // Gets the lParam values of two items, followed by the lParam of this record. That third value
    // lets one function serve several sort orders without a global variable.
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};
typedef TVSORTCB* LPTVSORTCB;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEMA = TV_FIRST + 0;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
// The caller stores the item's handle at the start of the RECT it passes, and the answer
// overwrites it. With 64-bit pointers the handle covers both left and top, so copy it in as an
// HTREEITEM and not as an int.
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_GETITEMA = TV_FIRST + 12;
constexpr UINT TVM_SETITEMA = TV_FIRST + 13;
constexpr UINT TVM_EDITLABELA = TV_FIRST + 14;
constexpr UINT TVM_GETEDITCONTROL = TV_FIRST + 15;
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_CREATEDRAGIMAGE = TV_FIRST + 18;
constexpr UINT TVM_SORTCHILDREN = TV_FIRST + 19;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_SORTCHILDRENCB = TV_FIRST + 21;
constexpr UINT TVM_ENDEDITLABELNOW = TV_FIRST + 22;
constexpr UINT TVM_GETISEARCHSTRINGA = TV_FIRST + 23;
constexpr UINT TVM_SETTOOLTIPS = TV_FIRST + 24;
constexpr UINT TVM_GETTOOLTIPS = TV_FIRST + 25;
constexpr UINT TVM_SETINSERTMARK = TV_FIRST + 26;
// Without TVS_NONEVENHEIGHT an odd height is rounded down to an even one, so 21 becomes 20. Read
// the value back before working with it.
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;
constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;
constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;
constexpr UINT TVM_SETSCROLLTIME = TV_FIRST + 33;
constexpr UINT TVM_GETSCROLLTIME = TV_FIRST + 34;
constexpr UINT TVM_SETINSERTMARKCOLOR = TV_FIRST + 37;
constexpr UINT TVM_GETINSERTMARKCOLOR = TV_FIRST + 38;
constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 39;
constexpr UINT TVM_SETLINECOLOR = TV_FIRST + 40;
constexpr UINT TVM_GETLINECOLOR = TV_FIRST + 41;
constexpr UINT TVM_INSERTITEM = TVM_INSERTITEMA;
constexpr UINT TVM_GETITEM = TVM_GETITEMA;
constexpr UINT TVM_SETITEM = TVM_SETITEMA;
constexpr UINT TVM_EDITLABEL = TVM_EDITLABELA;
constexpr UINT TVM_GETISEARCHSTRING = TVM_GETISEARCHSTRINGA;

// A TRUE answer refuses the new selection. Code that sets the selection itself gets this too, with
// TVC_UNKNOWN as the action, which is how it can be told from a click or a key.
constexpr UINT TVN_SELCHANGINGA = TVN_FIRST - 1;
constexpr UINT TVN_SELCHANGEDA = TVN_FIRST - 2;
constexpr UINT TVN_GETDISPINFOA = TVN_FIRST - 3;
constexpr UINT TVN_SETDISPINFOA = TVN_FIRST - 4;
constexpr UINT TVN_ITEMEXPANDINGA = TVN_FIRST - 5;
constexpr UINT TVN_ITEMEXPANDEDA = TVN_FIRST - 6;
constexpr UINT TVN_BEGINDRAGA = TVN_FIRST - 7;
constexpr UINT TVN_BEGINRDRAGA = TVN_FIRST - 8;
constexpr UINT TVN_DELETEITEMA = TVN_FIRST - 9;
constexpr UINT TVN_BEGINLABELEDITA = TVN_FIRST - 10;
constexpr UINT TVN_ENDLABELEDITA = TVN_FIRST - 11;
constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;
constexpr UINT TVN_GETINFOTIPA = TVN_FIRST - 13;
constexpr UINT TVN_SINGLEEXPAND = TVN_FIRST - 15;
constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGA;
constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDA;
constexpr UINT TVN_GETDISPINFO = TVN_GETDISPINFOA;
constexpr UINT TVN_SETDISPINFO = TVN_SETDISPINFOA;
constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGA;
constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDA;
constexpr UINT TVN_BEGINDRAG = TVN_BEGINDRAGA;
constexpr UINT TVN_BEGINRDRAG = TVN_BEGINRDRAGA;
constexpr UINT TVN_DELETEITEM = TVN_DELETEITEMA;
constexpr UINT TVN_BEGINLABELEDIT = TVN_BEGINLABELEDITA;
constexpr UINT TVN_ENDLABELEDIT = TVN_ENDLABELEDITA;
constexpr UINT TVN_GETINFOTIP = TVN_GETINFOTIPA;

// TVN_SELCHANGING/ED, TVN_ITEMEXPANDING/ED, TVN_BEGINDRAG, TVN_BEGINRDRAG, TVN_DELETEITEM.
struct NMTREEVIEWA {
    NMHDR hdr;
    UINT action;
    // Which of the two items is filled in depends on the code: a selection change uses both, a
    // deletion this one, and an expansion or a drag itemNew. The fields that are valid are limited
    // further by each item's mask.
    TVITEMA itemOld;
    TVITEMA itemNew;
    POINT ptDrag;
};
typedef NMTREEVIEWA NMTREEVIEW;
typedef NMTREEVIEWA NM_TREEVIEWA;
typedef NMTREEVIEWA NM_TREEVIEW;
typedef NMTREEVIEWA* LPNMTREEVIEWA;
typedef NMTREEVIEWA* LPNMTREEVIEW;
typedef NMTREEVIEWA* LPNM_TREEVIEW;

// TVN_GETDISPINFO, TVN_SETDISPINFO, TVN_BEGINLABELEDIT, TVN_ENDLABELEDIT.
struct NMTVDISPINFOA {
    NMHDR hdr;
    TVITEMA item;
};
typedef NMTVDISPINFOA NMTVDISPINFO;
typedef NMTVDISPINFOA TV_DISPINFOA;
typedef NMTVDISPINFOA TV_DISPINFO;
typedef NMTVDISPINFOA* LPNMTVDISPINFOA;
typedef NMTVDISPINFOA* LPNMTVDISPINFO;

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
typedef NMTVKEYDOWN TV_KEYDOWN;
typedef NMTVKEYDOWN* LPNMTVKEYDOWN;

struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iLevel;
};
typedef NMTVCUSTOMDRAW* LPNMTVCUSTOMDRAW;

// ---------------------------------------------------------------------------------------------
// Tab control
// ---------------------------------------------------------------------------------------------

constexpr DWORD TCS_SCROLLOPPOSITE = 0x0001;
// Shares its value with TCS_RIGHT. TCS_VERTICAL decides the meaning: without it 0x0002 puts the
// tabs at the bottom, with it on the right.
constexpr DWORD TCS_BOTTOM = 0x0002;
constexpr DWORD TCS_RIGHT = 0x0002;
// Takes effect together with TCS_BUTTONS, since ordinary tabs have just one selected page.
constexpr DWORD TCS_MULTISELECT = 0x0004;
constexpr DWORD TCS_FLATBUTTONS = 0x0008;
constexpr DWORD TCS_FORCEICONLEFT = 0x0010;
constexpr DWORD TCS_FORCELABELLEFT = 0x0020;
constexpr DWORD TCS_HOTTRACK = 0x0040;
constexpr DWORD TCS_VERTICAL = 0x0080;
// This, TCS_SINGLELINE and TCS_RIGHTJUSTIFY are zero and name defaults, so they cannot be tested
// with &. Test for the absence of TCS_BUTTONS, TCS_MULTILINE or TCS_RAGGEDRIGHT instead.
constexpr DWORD TCS_TABS = 0x0000;
constexpr DWORD TCS_BUTTONS = 0x0100;
constexpr DWORD TCS_SINGLELINE = 0x0000;
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr DWORD TCS_RIGHTJUSTIFY = 0x0000;
constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
constexpr DWORD TCS_RAGGEDRIGHT = 0x0800;
constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
constexpr DWORD TCS_OWNERDRAWFIXED = 0x2000;
constexpr DWORD TCS_TOOLTIPS = 0x4000;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_RTLREADING = 0x0004;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCIF_STATE = 0x0010;

constexpr DWORD TCIS_BUTTONPRESSED = 0x0001;
constexpr DWORD TCIS_HIGHLIGHTED = 0x0002;

struct TCITEMA {
    UINT mask;
    DWORD dwState;
    // Names the bits of dwState to change or to fetch, the same arrangement as stateMask in the
    // list and tree items.
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
typedef TCITEMA TCITEM;
typedef TCITEMA TC_ITEMA;
typedef TCITEMA TC_ITEM;
typedef TCITEMA* LPTCITEMA;
typedef TCITEMA* LPTCITEM;

constexpr UINT TCHT_NOWHERE = 0x0001;
constexpr UINT TCHT_ONITEMICON = 0x0002;
constexpr UINT TCHT_ONITEMLABEL = 0x0004;
// Comes out as 0x0006. The index of the tab is the result of TCM_HITTEST itself, which is why the
// record has no field for it.
constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;

struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};
typedef TCHITTESTINFO TC_HITTESTINFO;
typedef TCHITTESTINFO* LPTCHITTESTINFO;

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
// Selects the tab without sending TCN_SELCHANGE, so the caller has to switch the page itself.
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
// Changes how many bytes of program data each tab carries, and must be sent while the control has
// no tabs. With a size other than an LPARAM's, a program uses its own record in place of TCITEMA.
constexpr UINT TCM_SETITEMEXTRA = TCM_FIRST + 14;
// Converts in both directions: wParam FALSE turns the window's rectangle into the area for the
// page, TRUE turns a wanted page area into the window size it needs. 1300 hex plus 40 makes it
// 0x1328.
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_SETITEMSIZE = TCM_FIRST + 41;
constexpr UINT TCM_REMOVEIMAGE = TCM_FIRST + 42;
constexpr UINT TCM_SETPADDING = TCM_FIRST + 43;
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETTOOLTIPS = TCM_FIRST + 45;
constexpr UINT TCM_SETTOOLTIPS = TCM_FIRST + 46;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr UINT TCM_SETMINTABWIDTH = TCM_FIRST + 49;
constexpr UINT TCM_DESELECTALL = TCM_FIRST + 50;
constexpr UINT TCM_HIGHLIGHTITEM = TCM_FIRST + 51;
constexpr UINT TCM_SETEXTENDEDSTYLE = TCM_FIRST + 52;
constexpr UINT TCM_GETEXTENDEDSTYLE = TCM_FIRST + 53;
constexpr UINT TCM_GETITEM = TCM_GETITEMA;
constexpr UINT TCM_SETITEM = TCM_SETITEMA;
constexpr UINT TCM_INSERTITEM = TCM_INSERTITEMA;

constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
// Sent before the change, and TRUE keeps the current tab. This is the place to validate a page,
// because TCN_SELCHANGE comes when the tab has already changed.
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

struct NMTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
typedef NMTCKEYDOWN TC_KEYDOWN;

// ---------------------------------------------------------------------------------------------
// Up-down control
// ---------------------------------------------------------------------------------------------

constexpr DWORD UDS_WRAP = 0x0001;
// Makes the control write its position into the buddy as text and read it back from there.
// UDS_NOTHOUSANDS matters for that text, as it leaves out the separators.
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
// Takes the previous window in the z-order as the buddy, so the order in which the two windows are
// created matters.
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
constexpr DWORD UDS_HOTTRACK = 0x0100;

constexpr int UD_MAXVAL = 0x7fff;
// Derived from the maximum, which makes the range symmetric: -32767 to 32767. Limits beyond it
// need the 32-bit messages.
constexpr int UD_MINVAL = -UD_MAXVAL;

struct UDACCEL {
    // A step in the speeding up of a held arrow: after nSec seconds the position moves by nInc.
    // The control takes an array of these, sorted by rising nSec.
    UINT nSec;
    UINT nInc;
};
typedef UDACCEL* LPUDACCEL;

// Packs two 16-bit limits into lParam with the upper one in the low word, so 0 to 100 is
// 0x00000064. UDM_SETRANGE32 reverses that: the lower limit goes in wParam and the upper in
// lParam.
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETACCEL = WM_USER + 107;
constexpr UINT UDM_GETACCEL = WM_USER + 108;
constexpr UINT UDM_SETBASE = WM_USER + 109;
constexpr UINT UDM_GETBASE = WM_USER + 110;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;

// Comes out as -722 and is sent before the position moves, so a non-zero answer blocks the step.
// The handler may also change iDelta to alter its size.
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

// Creates an up-down control and gives it its buddy, range and position.
HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE instance,
                         HWND buddy, int upper, int lower, int pos);

struct NMUPDOWN {
    NMHDR hdr;
    // The position before the step; the position to come is iPos + iDelta. At 10 with a delta of
    // -1 the control is about to show 9.
    int iPos;
    int iDelta;
};
typedef NMUPDOWN NM_UPDOWN;
typedef NMUPDOWN* LPNMUPDOWN;

// ---------------------------------------------------------------------------------------------
// Trackbar
// ---------------------------------------------------------------------------------------------

constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
// TBS_HORZ, TBS_BOTTOM and TBS_RIGHT are zero and name defaults, while TBS_TOP and TBS_LEFT share
// 0x0004. TBS_VERT decides which pair applies.
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_TOP = 0x0004;
constexpr DWORD TBS_BOTTOM = 0x0000;
constexpr DWORD TBS_LEFT = 0x0004;
constexpr DWORD TBS_RIGHT = 0x0000;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
// Needed for the selection messages such as TBM_SETSEL; a trackbar without this style has no
// selection range.
constexpr DWORD TBS_ENABLESELRANGE = 0x0020;
constexpr DWORD TBS_FIXEDLENGTH = 0x0040;
constexpr DWORD TBS_NOTHUMB = 0x0080;
constexpr DWORD TBS_TOOLTIPS = 0x0100;
constexpr DWORD TBS_REVERSED = 0x0200;
constexpr DWORD TBS_DOWNISLEFT = 0x0400;

// The first of many messages numbered from WM_USER. Those numbers belong to one window class:
// WM_USER + 1 is TBM_GETRANGEMIN here, but PBM_SETRANGE, TTM_ACTIVATE and TB_ENABLEBUTTON
// elsewhere, so a message sent to the wrong control is silently taken for another.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_GETTIC = WM_USER + 3;
constexpr UINT TBM_SETTIC = WM_USER + 4;
constexpr UINT TBM_SETPOS = WM_USER + 5;
// Packs the minimum into the low word and the maximum into the high word of lParam. Limits that
// need more than 16 bits go through TBM_SETRANGEMIN and TBM_SETRANGEMAX.
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_CLEARTICS = WM_USER + 9;
constexpr UINT TBM_SETSEL = WM_USER + 10;
constexpr UINT TBM_SETSELSTART = WM_USER + 11;
constexpr UINT TBM_SETSELEND = WM_USER + 12;
constexpr UINT TBM_GETPTICS = WM_USER + 14;
constexpr UINT TBM_GETTICPOS = WM_USER + 15;
constexpr UINT TBM_GETNUMTICS = WM_USER + 16;
constexpr UINT TBM_GETSELSTART = WM_USER + 17;
constexpr UINT TBM_GETSELEND = WM_USER + 18;
constexpr UINT TBM_CLEARSEL = WM_USER + 19;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;
constexpr UINT TBM_SETTHUMBLENGTH = WM_USER + 27;
constexpr UINT TBM_GETTHUMBLENGTH = WM_USER + 28;
constexpr UINT TBM_SETTOOLTIPS = WM_USER + 29;
constexpr UINT TBM_GETTOOLTIPS = WM_USER + 30;
constexpr UINT TBM_SETTIPSIDE = WM_USER + 31;
constexpr UINT TBM_SETBUDDY = WM_USER + 32;
constexpr UINT TBM_GETBUDDY = WM_USER + 33;

// Scroll codes in the low word of the trackbar's WM_HSCROLL/WM_VSCROLL.
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
// This code and TB_THUMBTRACK carry the position in the high word of wParam. For the others the
// parent has to ask with TBM_GETPOS, which also gives the full value when 16 bits are too few.
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// ---------------------------------------------------------------------------------------------
// Progress bar
// ---------------------------------------------------------------------------------------------

constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;
// Shows movement without progress, started and stopped with PBM_SETMARQUEE; the position has no
// visible effect in this style.
constexpr DWORD PBS_MARQUEE = 0x08;

struct PBRANGE {
    int iLow;
    int iHigh;
};
typedef PBRANGE* PPBRANGE;

// Packs the minimum into the low word and the maximum into the high word, so 0 to 100 is
// 0x00640000, the reverse of UDM_SETRANGE.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
// Advances by the amount set with PBM_SETSTEP and starts over from the minimum after passing the
// maximum, unlike PBM_DELTAPOS, which stops at the limit.
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
constexpr UINT PBM_SETMARQUEE = WM_USER + 10;
constexpr UINT PBM_SETBKCOLOR = CCM_SETBKCOLOR;

// ---------------------------------------------------------------------------------------------
// Tooltips
// ---------------------------------------------------------------------------------------------

constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr DWORD TTS_NOANIMATE = 0x10;
constexpr DWORD TTS_NOFADE = 0x20;
constexpr DWORD TTS_BALLOON = 0x40;
constexpr DWORD TTS_CLOSE = 0x80;

// Makes uId hold a window handle instead of a number: the tool is then the whole window, and rect
// is not used.
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_RTLREADING = 0x0004;
// Lets the tooltip watch the tool window's mouse messages itself. Without it the owner has to
// forward them with TTM_RELAYEVENT, or the tip does not appear.
constexpr UINT TTF_SUBCLASS = 0x0010;
// The tip no longer follows the mouse by itself: the program shows it with TTM_TRACKACTIVATE and
// places it with TTM_TRACKPOSITION. TTF_ABSOLUTE has it appear exactly at that point.
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_ABSOLUTE = 0x0080;
constexpr UINT TTF_TRANSPARENT = 0x0100;
constexpr UINT TTF_PARSELINKS = 0x1000;
constexpr UINT TTF_DI_SETITEM = 0x8000;

// Sets the other three delays from a single value, so send it before setting one of them on its
// own.
constexpr WPARAM TTDT_AUTOMATIC = 0;
constexpr WPARAM TTDT_RESHOW = 1;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;

struct TOOLINFOA {
    // Must be set before the record is passed, because the record has grown over time and its
    // length tells which of the last fields exist.
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    // Together with hwnd this identifies the tool, so later messages that change or delete it need
    // the same pair. Two tools with an equal pair cannot be told apart.
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;  // LPSTR_TEXTCALLBACK asks the parent with TTN_GETDISPINFO; a resource id with hinst
    LPARAM lParam;
    void* lpReserved;
};
typedef TOOLINFOA TOOLINFO;
typedef TOOLINFOA TTTOOLINFOA;
typedef TOOLINFOA TTTOOLINFO;
typedef TOOLINFOA* LPTOOLINFOA;
typedef TOOLINFOA* LPTOOLINFO;
typedef TOOLINFOA* PTOOLINFOA;
// Sizes of the older forms of the record, accepted in cbSize.
constexpr UINT TTTOOLINFOA_V1_SIZE = offsetof(TOOLINFOA, lParam);
// Each older size ends where the next field begins. With 64-bit pointers the three sizes are 56,
// 64 and 72 bytes; a record passed with the first has no lParam to read or write.
constexpr UINT TTTOOLINFOA_V2_SIZE = offsetof(TOOLINFOA, lpReserved);
constexpr UINT TTTOOLINFOA_V3_SIZE = sizeof(TOOLINFOA);

struct TTHITTESTINFOA {
    HWND hwnd;
    POINT pt;
    TOOLINFOA ti;
};
typedef TTHITTESTINFOA TTHITTESTINFO;
typedef TTHITTESTINFOA* LPTTHITTESTINFOA;
typedef TTHITTESTINFOA* LPTTHITTESTINFO;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
constexpr UINT TTM_DELTOOLA = WM_USER + 5;
// Moves the area of a tool given by a rectangle. Its owner has to send this when the layout
// changes, since the tooltip keeps the rectangle it was given.
constexpr UINT TTM_NEWTOOLRECTA = WM_USER + 6;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLINFOA = WM_USER + 8;
constexpr UINT TTM_SETTOOLINFOA = WM_USER + 9;
constexpr UINT TTM_HITTESTA = WM_USER + 10;
constexpr UINT TTM_GETTEXTA = WM_USER + 11;
constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_ENUMTOOLSA = WM_USER + 14;
constexpr UINT TTM_GETCURRENTTOOLA = WM_USER + 15;
constexpr UINT TTM_WINDOWFROMPOINT = WM_USER + 16;
constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17;
constexpr UINT TTM_TRACKPOSITION = WM_USER + 18;
constexpr UINT TTM_SETTIPBKCOLOR = WM_USER + 19;
constexpr UINT TTM_SETTIPTEXTCOLOR = WM_USER + 20;
constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
constexpr UINT TTM_GETTIPBKCOLOR = WM_USER + 22;
constexpr UINT TTM_GETTIPTEXTCOLOR = WM_USER + 23;
// Also switches on wrapping: until a width has been set, a tip is a single line, and line breaks
// in its text have no effect.
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_SETMARGIN = WM_USER + 26;
constexpr UINT TTM_GETMARGIN = WM_USER + 27;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_UPDATE = WM_USER + 29;
constexpr UINT TTM_GETBUBBLESIZE = WM_USER + 30;
constexpr UINT TTM_ADJUSTRECT = WM_USER + 31;
constexpr UINT TTM_SETTITLEA = WM_USER + 32;
constexpr UINT TTM_POPUP = WM_USER + 34;
constexpr UINT TTM_ADDTOOL = TTM_ADDTOOLA;
constexpr UINT TTM_DELTOOL = TTM_DELTOOLA;
constexpr UINT TTM_NEWTOOLRECT = TTM_NEWTOOLRECTA;
constexpr UINT TTM_GETTOOLINFO = TTM_GETTOOLINFOA;
constexpr UINT TTM_SETTOOLINFO = TTM_SETTOOLINFOA;
constexpr UINT TTM_HITTEST = TTM_HITTESTA;
constexpr UINT TTM_GETTEXT = TTM_GETTEXTA;
constexpr UINT TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTA;
constexpr UINT TTM_ENUMTOOLS = TTM_ENUMTOOLSA;
constexpr UINT TTM_GETCURRENTTOOL = TTM_GETCURRENTTOOLA;
constexpr UINT TTM_SETTITLE = TTM_SETTITLEA;

constexpr UINT TTN_GETDISPINFOA = TTN_FIRST - 0;
constexpr UINT TTN_SHOW = TTN_FIRST - 1;
constexpr UINT TTN_POP = TTN_FIRST - 2;
constexpr UINT TTN_LINKCLICK = TTN_FIRST - 3;
// Comes out as -530, or 0xFFFFFDEE, while the ANSI form is -520. The two codes carry different
// records, so a handler has to choose NMTTDISPINFOA or NMTTDISPINFOW by the code.
constexpr UINT TTN_GETDISPINFOW = TTN_FIRST - 10;
constexpr UINT TTN_NEEDTEXTA = TTN_GETDISPINFOA;
constexpr UINT TTN_NEEDTEXTW = TTN_GETDISPINFOW;
constexpr UINT TTN_GETDISPINFO = TTN_GETDISPINFOA;
constexpr UINT TTN_NEEDTEXT = TTN_NEEDTEXTA;

// The tooltip sends TTN_GETDISPINFOA; the answer is lpszText (a text, or a string resource id
// with hinst), else the szText buffer. TTF_DI_SETITEM in uFlags keeps the answer as the tool's
// text.
struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    // Room for 79 characters and the terminating zero. A longer text has to go through lpszText,
    // and must then stay valid after the handler has returned.
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
struct NMTTDISPINFOW {
    NMHDR hdr;
    LPWSTR lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
typedef NMTTDISPINFOA NMTTDISPINFO;
typedef NMTTDISPINFOA TOOLTIPTEXTA;
typedef NMTTDISPINFOW TOOLTIPTEXTW;
typedef NMTTDISPINFOA TOOLTIPTEXT;
typedef NMTTDISPINFOA* LPNMTTDISPINFOA;
typedef NMTTDISPINFOW* LPNMTTDISPINFOW;
typedef NMTTDISPINFOA* LPNMTTDISPINFO;
typedef NMTTDISPINFOA* LPTOOLTIPTEXTA;
typedef NMTTDISPINFOW* LPTOOLTIPTEXTW;

// ---------------------------------------------------------------------------------------------
// Toolbar messages that bar windows answer for their buttons
// ---------------------------------------------------------------------------------------------

constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
// A positive flag, so a button whose state byte is 0 is visible but disabled. TB_SETSTATE replaces
// the whole byte, so this bit has to be included in each new value.
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
constexpr BYTE TBSTATE_WRAP = 0x20;

constexpr DWORD TBSTYLE_BUTTON = 0x0000;
// Makes the entry a gap instead of a button; its iBitmap is then the width in pixels and not an
// image index.
constexpr DWORD TBSTYLE_SEP = 0x0001;
constexpr DWORD TBSTYLE_CHECK = 0x0002;
constexpr DWORD TBSTYLE_GROUP = 0x0004;
// Comes out as 0x0006. Neighbouring buttons with this style form a set in which pressing one
// releases the others, and a separator ends the set.
constexpr DWORD TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;
constexpr DWORD TBSTYLE_DROPDOWN = 0x0008;
constexpr DWORD TBSTYLE_AUTOSIZE = 0x0010;
constexpr DWORD TBSTYLE_NOPREFIX = 0x0020;
// From here on the values exceed a byte and are styles of the toolbar window. The smaller ones
// above describe a single button and fit into the BYTE fsStyle.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_ALTDRAG = 0x0400;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_LIST = 0x1000;
constexpr DWORD TBSTYLE_CUSTOMERASE = 0x2000;
constexpr DWORD TBSTYLE_REGISTERDROP = 0x4000;
constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;

struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    // Fills the record up to offset 16 (4 + 4 + 1 + 1 + 6), where the 8-byte dwData is aligned
    // when pointers have 64 bits.
    BYTE bReserved[6];
    DWORD_PTR dwData;
    // Either the index of a string held by the toolbar or a pointer to text, which is why the type
    // is as wide as a pointer.
    INT_PTR iString;
};
typedef TBBUTTON* LPTBBUTTON;
typedef TBBUTTON* PTBBUTTON;

// Takes the button's command id in wParam, as do the check, press, hide and state messages, so it
// keeps working when buttons are moved.
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_INDETERMINATE = WM_USER + 5;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
// Turns a command id into a position, which TB_GETBUTTON expects. The position changes when
// buttons are inserted or removed before it, so look it up again each time.
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
