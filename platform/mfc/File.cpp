/*
 * Wraps a kernel file handle and turns failed calls into thrown CFileException objects that carry
 * the error code and the path. m_hFile and m_bCloseOnDelete change together: a successful Open
 * sets both, Close and Abort reset both, and the destructor closes only a handle that Open
 * obtained. Open answers failure with FALSE, while reading, writing, seeking and closing throw.
 * Nothing is buffered here, so reads and writes share the single file position of the handle.
 */
#include "mfc/File.h"

#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
    // Open fills this local object; the throw builds a new one on the heap from its values,
    // because catchers release exceptions by pointer.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    // Abort and not Close: Close can throw, and an exception leaving a destructor ends the
    // program.
    if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // The previous handle goes first, even one passed in by the caller, so a failed Open leaves
    // the object closed and not on the old file.
    if (m_hFile != hFileNull) Abort();
    m_strFileName = lpszFileName;
    DWORD access = 0;
    switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
    }
    DWORD share = 0;
    // The flags name what others are denied, the kernel wants what they are allowed:
    // shareDenyWrite becomes FILE_SHARE_READ. shareCompat and shareExclusive both reach the
    // default and share nothing.
    switch (nOpenFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;
    }
    DWORD disposition = OPEN_EXISTING;
    // modeCreate alone empties an existing file; with modeNoTruncate its contents stay.
    // modeNoTruncate without modeCreate changes nothing: the file must exist.
    if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    HANDLE h = CreateFileA(lpszFileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (pError) {
            pError->m_lOsError = static_cast<LONG>(GetLastError());
            pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

ULONGLONG CFile::GetPosition() const
{
    LONG high = 0;
    DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONG high = static_cast<LONG>(lOff >> 32);
    // A low half of 0xFFFFFFFF is the failure value but also a valid position. Clearing the error
    // first lets the test below tell them apart.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(lOff & 0xFFFFFFFF), &high, nFrom);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // The high half is made unsigned before widening so that no sign bits spread: high 1 and low 5
    // give 0x100000005.
    return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    // SetEndOfFile cuts or extends at the current position, so the seek must come first. The
    // position stays at the new end.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

ULONGLONG CFile::GetLength() const
{
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return (static_cast<ULONGLONG>(high) << 32) | low;
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0) return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &read, nullptr)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return read;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0) return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // A write that succeeds but stores fewer bytes than asked is reported as a full disk.
    if (written < nCount) AfxThrowFileException(CFileException::diskFull, static_cast<LONG>(ERROR_DISK_FULL), m_strFileName);
}

void CFile::Flush()
{
    if (m_hFile == hFileNull) return;
    if (!FlushFileBuffers(m_hFile)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Close()
{
    BOOL ok = TRUE;
    if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
    // Reset before the throw, so that the destructor does not close the handle a second time.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (!ok) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull) CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const
{
    // ReverseFind answers -1 for no match, so a bare name starts at 0. In "C:\dir\a.txt" the last
    // slash is at 6 and the name starts at 7; in "C:a.txt" the colon at 1 decides.
    int slash = std::max(m_strFileName.ReverseFind('\\'), m_strFileName.ReverseFind('/'));
    int colon = m_strFileName.ReverseFind(':');
    return m_strFileName.Mid(std::max(slash, colon) + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // A leading dot is part of the name: ".profile" stays whole, while "a.tar.gz" gives "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}

void CFile::Remove(LPCSTR lpszFileName)
{
    if (!DeleteFileA(lpszFileName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}
