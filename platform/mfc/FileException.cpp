/*
 * Reduces Win32 error codes to a short list of causes and turns a cause into a message that names
 * the file. ThrowOsError derives the cause from the code, AfxThrowFileException takes a cause the
 * caller has chosen. Both throw an object holding cause and code, but GetErrorMessage picks its
 * text by the cause alone.
 */
#include "mfc/FileException.h"

#include "win32/kernel/LStrings.h"

IMPLEMENT_DYNAMIC(CFileException, CException)

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
{
}

int CFileException::OsErrorToException(LONG lOsError)
{
    switch (static_cast<DWORD>(lOsError)) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName)
{
    throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    // The string ids must follow the order of the cause enum: fileNotFound is 2 and uses
    // AFX_IDP_FILE_NONE + 2. A cause outside the enum uses the genericException text. The id also
    // serves as the help context.
    UINT id = AFX_IDP_FILE_NONE + static_cast<UINT>(m_cause < none || m_cause > endOfFile ? genericException : m_cause);
    if (pnHelpContext) *pnHelpContext = id;
    CString text;
    AfxFormatString1(text, id, m_strFileName.IsEmpty() ? "the file" : static_cast<LPCSTR>(m_strFileName));
    if (lpszError && nMaxError) lstrcpynA(lpszError, text, static_cast<int>(nMaxError));
    return TRUE;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}
