/*
 * Turns failures into objects thrown by pointer and into text a user can read. The AfxThrow
 * functions raise them; a catcher asks for the text with GetErrorMessage or lets ReportError show
 * it, then releases the object. The base ReportError is built on the virtual GetErrorMessage, so a
 * derived class can change just the source of its text: a string resource for the simple
 * exceptions, a switch over the HRESULT for COleException.
 */
#include "mfc/Exception.h"

#include "mfc/MessageBoxes.h"
#include "mfc/StringT.h"
#include "win32/kernel/LStrings.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
IMPLEMENT_DYNAMIC(COleException, CException)

void CException::Delete()
{
    // The flag is FALSE for the object AfxThrowMemoryException keeps: the same pointer is thrown
    // again later, so no catcher may free it.
    if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext) *pnHelpContext = 0;
    // The buffer is terminated on failure too, so a caller that ignores the FALSE reads an empty
    // string.
    if (lpszError && nMaxError) *lpszError = 0;
    return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID) const
{
    char text[512];
    UINT help = 0;
    if (GetErrorMessage(text, sizeof text, &help)) return AfxMessageBox(text, nType, help);
    CString fallback;
    // An id of 0 and an id whose string does not load both end at the general text.
    if (!nMessageID || !AfxLoadString(nMessageID, fallback)) AfxLoadString(AFX_IDP_NO_ERROR_AVAILABLE, fallback);
    return AfxMessageBox(fallback, nType, nMessageID);
}

BOOL CSimpleException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext) *pnHelpContext = 0;
    CString text;
    if (!m_nResourceID || !AfxLoadString(m_nResourceID, text)) {
        if (lpszError && nMaxError) *lpszError = 0;
        return FALSE;
    }
    // The size counts the terminating null: with nMaxError 10 at most 9 characters arrive.
    if (lpszError && nMaxError) lstrcpynA(lpszError, text, static_cast<int>(nMaxError));
    return TRUE;
}

CMemoryException::CMemoryException(BOOL bAutoDelete) : CSimpleException(AFX_IDP_FAILED_MEMORY_ALLOC, bAutoDelete) {}
CNotSupportedException::CNotSupportedException() : CSimpleException(AFX_IDP_INTERNAL_FAILURE) {}
CInvalidArgException::CInvalidArgException() : CSimpleException(AFX_IDP_INTERNAL_FAILURE) {}
CResourceException::CResourceException() : CSimpleException(AFX_IDP_INTERNAL_FAILURE) {}
CUserException::CUserException() : CSimpleException(0) {}

int CUserException::ReportError(UINT, UINT) const
{
    // With no box there is no button to answer; 0 is not the id of a message box button.
    return 0;
}

BOOL COleException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext) *pnHelpContext = 0;
    const char* text = nullptr;
    switch (m_sc) {
    case E_FAIL: text = "Unspecified error"; break;
    case E_OUTOFMEMORY: text = "Not enough memory is available to complete this operation."; break;
    case E_INVALIDARG: text = "The parameter is incorrect."; break;
    case E_NOTIMPL: text = "Not implemented"; break;
    case E_ACCESSDENIED: text = "Access is denied."; break;
    case E_NOINTERFACE: text = "No such interface supported"; break;
    default: break;
    }
    // Declared outside the if because text may point into it until the copy below. A code without
    // a case, such as 0x80004004, becomes "Error 0x80004004".
    char buffer[64];
    if (!text) {
        std::snprintf(buffer, sizeof buffer, "Error 0x%08X", static_cast<unsigned>(m_sc));
        text = buffer;
    }
    if (lpszError && nMaxError) lstrcpynA(lpszError, text, static_cast<int>(nMaxError));
    return TRUE;
}

void AfxThrowMemoryException()
{
    // Allocating the exception could fail too: the memory exception is kept ready.
    static CMemoryException* memoryException = new CMemoryException(FALSE);
    throw memoryException;
}

void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowUserException() { throw new CUserException; }
void AfxThrowOleException(HRESULT sc) { throw new COleException(sc); }
