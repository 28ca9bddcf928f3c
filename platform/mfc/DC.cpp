/*
 * Wraps GDI device contexts in objects and keeps a map from handle to object. Attach enters a
 * handle in the map and Detach takes it out; in between the object owns the handle, and ~CDC
 * deletes it. Drawing and changes go to m_hDC, while the queries of origins, position and text
 * size read m_hAttribDC; here both are set to the same handle. The paint, client and window
 * classes borrow a DC from a window, so their destructors give it back and detach it before ~CDC
 * could delete it.
 */
#include "mfc/DC.h"

#include "mfc/Exception.h"
#include "mfc/HandleMap.h"
#include "mfc/Wnd.h"
#include "win32/gdi/Brushes.h"
#include "win32/gdi/Clipping.h"
#include "win32/gdi/Font.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/kernel/LastError.h"

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// Used by the map for a handle that has no object yet. The wrapper only borrows the handle.
CObject* createTemporary(void* handle)
{
    CDC* dc = new CDC;
    dc->m_hDC = dc->m_hAttribDC = static_cast<HDC>(handle);
    return dc;
}

void deleteTemporary(CObject* object)
{
    CDC* dc = static_cast<CDC*>(object);
    // Without this, ~CDC would delete a DC that belongs to someone else.
    dc->m_hDC = dc->m_hAttribDC = nullptr;
    delete dc;
}

CHandleMap* dcMap() { return AfxGetHandleMap(afxMapHDC, createTemporary, deleteTemporary); }

}  // namespace

CDC::CDC() : m_hDC(nullptr), m_hAttribDC(nullptr) {}

CDC::~CDC()
{
    // Detach runs first, so the map entry is gone before the handle becomes invalid and can be
    // reused.
    if (m_hDC) ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

// The result may be a temporary wrapper, so it must not be kept beyond the next DeleteTempMap.
CDC* CDC::FromHandle(HDC hDC) { return static_cast<CDC*>(dcMap()->FromHandle(hDC)); }

void CDC::DeleteTempMap()
{
    // Only looks the map up; with no map there is nothing to delete.
    if (CHandleMap* map = AfxLookupHandleMap(afxMapHDC)) map->DeleteTemp();
}

BOOL CDC::Attach(HDC hDC)
{
    // The members are set only after the map accepts the handle, so a failed Attach leaves the
    // object as it was and the handle with the caller.
    if (!hDC || !AfxSetPermanent(dcMap, hDC, this)) return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

// Hands the handle to the caller without deleting it, and answers null for an empty object.
HDC CDC::Detach()
{
    HDC h = m_hDC;
    if (h)
        if (CHandleMap* map = AfxLookupHandleMap(afxMapHDC))
            if (map->LookupPermanent(h) == this) map->RemoveHandle(h);
    // The entry is removed only if it names this object, but the members are cleared in either
    // case.
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

// A null pDC gives a memory DC that matches the screen.
BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }

BOOL CDC::CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput, const void* lpInitData)
{
    return Attach(::CreateDCA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CGdiObject* CDC::SelectStockObject(int nIndex) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex))); }

// Answers the pen selected before, which the caller should select again before destroying its own.
CPen* CDC::SelectObject(CPen* pPen)
{
    return static_cast<CPen*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return static_cast<CBrush*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return static_cast<CFont*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return static_cast<CBitmap*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}

// Regions differ from the other overloads: the result is the kind of clipping region, not the
// previous object, and GDI keeps a copy of pRgn.
int CDC::SelectObject(CRgn* pRgn) { return SelectClipRgn(pRgn); }

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }

CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH))); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP))); }

CPoint CDC::GetViewportOrg() const
{
    // Set to zero first, so a failed call answers (0, 0) and not stray values. The other origin
    // and position methods do the same.
    POINT p{0, 0};
    ::GetViewportOrgEx(m_hAttribDC, &p);
    return p;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT old{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    POINT old{0, 0};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
    return old;
}

CPoint CDC::GetWindowOrg() const
{
    POINT p{0, 0};
    ::GetWindowOrgEx(m_hAttribDC, &p);
    return p;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT old{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::SetBrushOrg(int x, int y)
{
    POINT old{0, 0};
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::GetCurrentPosition() const
{
    POINT p{0, 0};
    ::GetCurrentPositionEx(m_hAttribDC, &p);
    return p;
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr); }

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr); }

// An opaque text call with no characters paints just the rectangle in the background colour, so no
// brush has to be made.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // The background colour stays as it was, as with an opaque ExtTextOut.
    COLORREF old = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    // The top and left lines stop one pixel short, which gives the far corners to clrBottomRight.
    // For a 10 by 10 square at (0, 0) the top line covers x 0 to 8, and column 9 and row 9 take
    // the other colour in full.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

// Unlike FillRect, this needs both pointers to be valid.
BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush)
{
    return ::FillRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject), static_cast<HBRUSH>(pBrush->m_hObject));
}

BOOL CDC::FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight)
{
    return ::FrameRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject), static_cast<HBRUSH>(pBrush->m_hObject), nWidth, nHeight);
}

BOOL CDC::PaintRgn(CRgn* pRgn) { return ::PaintRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject)); }

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                        nSrcHeight, dwRop);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent)
{
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                            nSrcWidth, nSrcHeight, clrTransparent);
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const
{
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hAttribDC, lpszString, nCount, &size);
    return size;
}

// A null region removes the clipping.
int CDC::SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr); }

int CDC::SelectClipRgn(CRgn* pRgn, int nMode)
{
    return ::ExtSelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr, nMode);
}

namespace {

// A DC the window layer did not hand out (or the framework could not attach): CMemoryException
// where memory ran short for it, else CResourceException.
[[noreturn]] void throwWithoutDC(DWORD error)
{
    if (error == ERROR_NOT_ENOUGH_MEMORY) AfxThrowMemoryException();
    AfxThrowResourceException();
}

}  // namespace

// pWnd must not be null, unlike in the two classes below.
CPaintDC::CPaintDC(CWnd* pWnd) : m_ps{}, m_hWnd(pWnd->m_hWnd)
{
    HDC dc = ::BeginPaint(m_hWnd, &m_ps);
    if (!Attach(dc)) {
        // A paint begun but not attached is ended: its DC and the caret are let go.
        const DWORD error = ::GetLastError();
        // The error was read first because EndPaint may replace it.
        if (dc) ::EndPaint(m_hWnd, &m_ps);
        throwWithoutDC(error);
    }
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // Empties the object so that ~CDC does not delete a DC that EndPaint has already taken back.
    Detach();
}

// A null pWnd gives a DC for the whole screen.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    HDC dc = ::GetDC(m_hWnd);
    // After a throw this destructor does not run, so the DC is released here. ~CDC does run, but
    // finds no handle because Attach failed.
    if (!Attach(dc)) {
        const DWORD error = ::GetLastError();
        if (dc) ::ReleaseDC(m_hWnd, dc);
        throwWithoutDC(error);
    }
}

// The argument is evaluated first, so the object is already empty and unmapped when the DC goes
// back.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// Covers the whole window with its frame and caption, not just the client area.
CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!Attach(dc)) {
        const DWORD error = ::GetLastError();
        if (dc) ::ReleaseDC(m_hWnd, dc);
        throwWithoutDC(error);
    }
}

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
