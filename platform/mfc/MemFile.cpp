/*
 * Keeps a file's bytes in one memory block, described by a position, a length and a capacity.
 * Write and SetLength have GrowFile enlarge the block when they need more than the capacity, and
 * they zero the bytes they skip or add; Read stops at the length. The length stays within the
 * capacity, but Seek may put the position past the length. Growth can move the block, so pointers
 * into it may go stale.
 */
#include "mfc/MemFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr), m_bAutoDelete(TRUE)
{
}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile(nGrowBytes)
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile()
{
    if (m_lpBuffer) Close();
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    if (m_lpBuffer) Close();
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    m_nBufferSize = lpBuffer ? nBufferSize : 0;
    // A fixed buffer counts as full of data, so Read can use it at once; a growable one offers its
    // size as capacity only.
    m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
    m_lpBuffer = lpBuffer;
    m_bAutoDelete = FALSE;
}

BYTE* CMemFile::Detach()
{
    BYTE* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = m_nBufferSize = m_nPosition = 0;
    return buffer;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG base = nFrom == begin ? 0 : nFrom == current ? static_cast<LONGLONG>(m_nPosition) : static_cast<LONGLONG>(m_nFileSize);
    // Checked before the addition: from position 10, an offset of -10 reaches 0 and -11 throws. A
    // target beyond the length is accepted; Read returns 0 there and Write fills the gap.
    if (nFrom > end || (lOff < 0 && base < -lOff) || (lOff > 0 && base > INT64_MAX - lOff))
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    m_nPosition = static_cast<SIZE_T>(base + lOff);
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    if (dwNewLen > m_nBufferSize) GrowFile(static_cast<SIZE_T>(dwNewLen));
    if (dwNewLen > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, static_cast<size_t>(dwNewLen - m_nFileSize));
    m_nFileSize = static_cast<SIZE_T>(dwNewLen);
    if (m_nPosition > m_nFileSize) m_nPosition = m_nFileSize;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0 || m_nPosition >= m_nFileSize) return 0;
    SIZE_T n = std::min<SIZE_T>(nCount, m_nFileSize - m_nPosition);
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0) return;
    if (m_nPosition > SIZE_MAX - nCount) AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    SIZE_T endPos = m_nPosition + nCount;
    if (endPos > m_nBufferSize) GrowFile(endPos);
    // A position beyond the end leaves a gap: it reads as zeros, not as old memory.
    if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = endPos;
    if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

void CMemFile::Close()
{
    if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nFileSize = m_nBufferSize = m_nPosition = 0;
}

void CMemFile::Abort() { Close(); }

BYTE* CMemFile::Alloc(SIZE_T nBytes) { return static_cast<BYTE*>(std::malloc(nBytes)); }

BYTE* CMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes) { return static_cast<BYTE*>(std::realloc(lpMem, nBytes)); }

void CMemFile::Free(BYTE* lpMem) { std::free(lpMem); }

void CMemFile::GrowFile(SIZE_T dwNewLen)
{
    if (dwNewLen <= m_nBufferSize) return;
    // Without growth the buffer is fixed; an attached buffer that may grow came from malloc.
    if (m_nGrowBytes == 0) AfxThrowMemoryException();
    SIZE_T size = m_nBufferSize;
    // Grows in whole steps: with 1024 per step, an empty file that needs 1500 bytes gets 2048.
    // Testing before the addition keeps size from wrapping to a small value.
    while (size < dwNewLen) {
        if (size > SIZE_MAX - m_nGrowBytes) AfxThrowMemoryException();
        size += m_nGrowBytes;
    }
    BYTE* grown = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
    // Throwing before the members change keeps the file usable, because a failed realloc leaves
    // the old block in place.
    if (!grown) AfxThrowMemoryException();
    m_lpBuffer = grown;
    m_nBufferSize = size;
}
