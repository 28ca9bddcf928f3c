/*
 * Ties GDI handles to framework objects. The creating methods call the matching GDI function and
 * hand its result to Attach, which turns a null handle into FALSE, records the object in the
 * thread's handle map and then stores the handle. Detach undoes both steps, and DeleteObject goes
 * through it before freeing the handle. FromHandle searches the same map and, for a handle with no
 * object yet, has the two callbacks below make and later remove a temporary one.
 */
#include "mfc/GdiObject.h"

#include "mfc/DC.h"
#include "mfc/HandleMap.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/SystemColors.h"

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNCREATE(CPen, CGdiObject)
IMPLEMENT_DYNCREATE(CBrush, CGdiObject)
IMPLEMENT_DYNCREATE(CFont, CGdiObject)
IMPLEMENT_DYNCREATE(CBitmap, CGdiObject)
IMPLEMENT_DYNCREATE(CRgn, CGdiObject)

namespace {

// A temporary object of the handle's own kind, so that CPen::FromHandle and the like answer a
// real CPen.
CObject* createTemporary(void* handle)
{
    HGDIOBJ h = static_cast<HGDIOBJ>(handle);
    CGdiObject* object;
    // The switch decides the C++ class because the typed FromHandle methods cast the result
    // without a check. A kind not listed gets the plain base class.
    switch (::GetObjectType(h)) {
    case OBJ_PEN: object = new CPen; break;
    case OBJ_BRUSH: object = new CBrush; break;
    case OBJ_FONT: object = new CFont; break;
    case OBJ_BITMAP: object = new CBitmap; break;
    case OBJ_REGION: object = new CRgn; break;
    default: object = new CGdiObject; break;
    }
    // Set directly and not through Attach, which would enter this short-lived object in the map as
    // a permanent one.
    object->m_hObject = h;
    return object;
}

void deleteTemporary(CObject* object)
{
    // The handle must be cleared before the delete: the destructor calls DeleteObject, which would
    // otherwise destroy a GDI object that the temporary only borrowed.
    static_cast<CGdiObject*>(object)->m_hObject = nullptr;
    delete object;
}

// Also passed by address to AfxSetPermanent, so that a shortage of memory while the map is being
// made is caught there.
CHandleMap* gdiMap() { return AfxGetHandleMap(afxMapHGDIOBJ, createTemporary, deleteTemporary); }

}  // namespace

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    return static_cast<CGdiObject*>(gdiMap()->FromHandle(hObject));
}

// Uses the lookup that does not create a map, so a thread that never wrapped a GDI handle does
// nothing here.
void CGdiObject::DeleteTempMap()
{
    if (CHandleMap* map = AfxLookupHandleMap(afxMapHGDIOBJ)) map->DeleteTemp();
}

// Call this on an object that holds no handle; use DeleteObject or Detach first to replace one. On
// failure m_hObject is left as it was.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (!hObject || !AfxSetPermanent(gdiMap, hObject, this)) return FALSE;
    m_hObject = hObject;
    return TRUE;
}

// The map entry is removed only if it names this object, so an entry that belongs to another
// wrapper of the same handle survives. Maps are per thread, so detach on the thread that attached.
// Removing the entry also deletes a temporary object for the handle, which ends pointers got
// earlier from FromHandle.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    if (h)
        if (CHandleMap* map = AfxLookupHandleMap(afxMapHGDIOBJ))
            if (map->LookupPermanent(h) == this) map->RemoveHandle(h);
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    // Detach runs first, so the map has forgotten the handle before GDI frees it and can give the
    // same value to a new object. A second call finds no handle and returns FALSE.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectA(m_hObject, nCount, lpObject); }

UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

BOOL CGdiObject::CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
BOOL CPen::CreatePenIndirect(LOGPEN* lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }

CBrush::CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
CBrush::CBrush(CBitmap* pBitmap) { CreatePatternBrush(pBitmap); }
BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush) { return Attach(::CreateBrushIndirect(lpLogBrush)); }
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    // A null bitmap gives FALSE without a GDI call. The brush does not take over the bitmap
    // object, which keeps its handle.
    return pBitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject))) : FALSE;
}
BOOL CBrush::CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) { return Attach(::CreateFontIndirectA(lpLogFont)); }

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename)
{
    return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC)
{
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // Holds tenths of a point for now; CreatePointFontIndirect replaces it with the height in
    // pixels.
    lf.lfHeight = nPointSize;
    if (lpszFaceName) {
        size_t i = 0;
        // A longer face name is cut to LF_FACESIZE - 1 characters, which leaves room for the
        // terminator.
        for (; lpszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = lpszFaceName[i];
        lf.lfFaceName[i] = 0;
    }
    return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* lpLogFont, CDC* pDC)
{
    // Without a DC from the caller, a display DC is made just to read the resolution. Only that
    // one is deleted below; the caller's DC is left alone.
    HDC dc = pDC ? pDC->m_hAttribDC : ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTA lf = *lpLogFont;
    // Tenths of a point to pixels: height = points * dpi / 72, as a character (em) height.
    int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    // The divisor is 72 points per inch times 10 for the tenths. A size of 120 (12 points) at 96
    // dpi gives 120 * 96 / 720 = 16, stored as -16; the minus sign asks for character height
    // instead of cell height.
    lf.lfHeight = -MulDiv(lf.lfHeight, dpi, 720);
    if (!pDC && dc) ::DeleteDC(dc);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
// Changes the existing region in place, so the handle and its map entry stay the same.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2); }
void CRgn::SetRectRgn(LPCRECT lpRect) { SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
// The result goes into this object's region, which must already exist. pRgn1 is required; pRgn2
// may be null for a mode that reads one source, as CopyRgn does with RGN_COPY.
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn1->m_hObject),
                        pRgn2 ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}
int CRgn::CopyRgn(const CRgn* pRgnSrc) { return CombineRgn(pRgnSrc, nullptr, RGN_COPY); }
BOOL CRgn::EqualRgn(const CRgn* pRgn) const { return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn->m_hObject)); }
int CRgn::OffsetRgn(int x, int y) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y); }
int CRgn::GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
BOOL CRgn::RectInRegion(LPCRECT lpRect) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect); }
