/*
 * Builds the message text for a failed archive operation and throws the exception that carries its
 * cause and archive name.
 */
#include "mfc/ArchiveException.h"

#include "win32/kernel/LStrings.h"

IMPLEMENT_DYNAMIC(CArchiveException, CException)

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName) : m_cause(cause), m_strFileName(lpszArchiveName) {}

BOOL CArchiveException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    // The string ids follow the enum's order, so endOfFile is AFX_IDP_ARCH_NONE + 3; a cause
    // outside the enum reads as genericException.
    UINT id = AFX_IDP_ARCH_NONE + static_cast<UINT>(m_cause < none || m_cause > badSchema ? genericException : m_cause);
    if (pnHelpContext) *pnHelpContext = id;
    CString text;
    AfxFormatString1(text, id, m_strFileName.IsEmpty() ? "the archive" : static_cast<LPCSTR>(m_strFileName));
    if (lpszError && nMaxError) lstrcpynA(lpszError, text, static_cast<int>(nMaxError));
    return TRUE;
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName)
{
    // Thrown by pointer, so the catcher must call Delete.
    throw new CArchiveException(cause, lpszArchiveName);
}
