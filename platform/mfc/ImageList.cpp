/*
 * Wraps image list handles in objects and forwards drawing and editing to the ImageList functions.
 * Attach and Detach keep the object and the thread's handle map in step, and the Create forms all
 * end in Attach. Bitmaps, DCs and windows are borrowed for the call only.
 */
#include "mfc/ImageList.h"

#include "mfc/DC.h"
#include "mfc/HandleMap.h"
#include "mfc/Wnd.h"

IMPLEMENT_DYNCREATE(CImageList, CObject)

namespace {

CObject* createTemporary(void* handle)
{
    CImageList* list = new CImageList;
    list->m_hImageList = static_cast<HIMAGELIST>(handle);
    return list;
}

void deleteTemporary(CObject* object)
{
    // Cleared first, so that the temporary object no longer refers to a list it does not own when
    // it is deleted.
    static_cast<CImageList*>(object)->m_hImageList = nullptr;
    delete object;
}

CHandleMap* imageListMap() { return AfxGetHandleMap(afxMapHIMAGELIST, createTemporary, deleteTemporary); }

}  // namespace

CImageList* CImageList::FromHandle(HIMAGELIST hImageList)
{
    // Null is answered before the map is asked for, so it does not cause one to be made.
    return hImageList ? static_cast<CImageList*>(imageListMap()->FromHandle(hImageList)) : nullptr;
}

// Finds only attached objects: it makes neither a map nor a temporary, and gives null for a handle
// known only through FromHandle.
CImageList* CImageList::FromHandlePermanent(HIMAGELIST hImageList)
{
    CHandleMap* map = AfxLookupHandleMap(afxMapHIMAGELIST);
    return map && hImageList ? static_cast<CImageList*>(map->LookupPermanent(hImageList)) : nullptr;
}

void CImageList::DeleteTempMap()
{
    if (CHandleMap* map = AfxLookupHandleMap(afxMapHIMAGELIST)) map->DeleteTemp();
}

BOOL CImageList::Attach(HIMAGELIST hImageList)
{
    // A failed creation arrives here as null and returns before the old list is touched, so the
    // object keeps what it had.
    if (!hImageList) return FALSE;
    // An object holds one list: a list held before is given up (destroyed) first.
    if (m_hImageList && m_hImageList != hImageList) DeleteImageList();
    // The old list is already gone at this point, so if the entry fails an object that held
    // another list is left empty.
    if (!AfxSetPermanent(imageListMap, hImageList, this)) return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST h = m_hImageList;
    if (h)
        if (CHandleMap* map = AfxLookupHandleMap(afxMapHIMAGELIST))
            if (map->LookupPermanent(h) == this) map->RemoveHandle(h);
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList) return FALSE;
    // Detach clears the member and the map entry before the list is destroyed, so neither refers
    // to a dead handle.
    return ImageList_Destroy(Detach());
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Create(CImageList& imagelist1, int nImage1, CImageList& imagelist2, int nImage2, int dx, int dy)
{
    // The merge finishes before Attach gives up the old list, so this object may itself be one of
    // the two sources.
    return Attach(ImageList_Merge(imagelist1.m_hImageList, nImage1, imagelist2.m_hImageList, nImage2, dx, dy));
}

BOOL CImageList::Create(CImageList* pImageList)
{
    // The copy is a separate list with its own handle, so the two objects can be deleted in any
    // order.
    return pImageList ? Attach(ImageList_Duplicate(pImageList->m_hImageList)) : FALSE;
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    // A null mask is passed on as a null handle, for lists without masks.
    return ImageList_Add(m_hImageList, pbmImage ? static_cast<HBITMAP>(pbmImage->m_hObject) : nullptr,
                         pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    return ImageList_AddMasked(m_hImageList, pbmImage ? static_cast<HBITMAP>(pbmImage->m_hObject) : nullptr, crMask);
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask)
{
    return ImageList_Replace(m_hImageList, nImage, pbmImage ? static_cast<HBITMAP>(pbmImage->m_hObject) : nullptr,
                             pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle)
{
    // A null DC gives FALSE without drawing.
    return pDC && ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle);
}

BOOL CImageList::DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg, UINT nStyle)
{
    return pDC && ImageList_DrawEx(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, sz.cx, sz.cy, clrBk, clrFg, nStyle);
}

// Uses no member of this object: the drag image is state held outside it, and the window tells
// where it is shown. DragLeave should name the same window.
BOOL CImageList::DragEnter(CWnd* pWndLock, CPoint point) { return ImageList_DragEnter(AfxGetSafeHwnd(pWndLock), point.x, point.y); }

BOOL CImageList::DragLeave(CWnd* pWndLock) { return ImageList_DragLeave(AfxGetSafeHwnd(pWndLock)); }
