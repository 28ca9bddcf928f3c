// CArchive: typed, buffered reading or writing of a CFile. Values are stored little-endian at their
// size; strings with a length prefix (one byte, or 0xFF and a WORD, or 0xFF 0xFFFF and a DWORD,
// wide strings marked 0xFF 0xFFFE and stored as UTF-16). A value that the file ends within throws
// CArchiveException::endOfFile; Read answers the bytes it got.
#pragma once

#include "mfc/ArchiveException.h"
#include "mfc/StringT.h"

#include <vector>

class CFile;

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Flushes a storing archive unless it was aborted or made with bNoFlushOnDelete; errors of
    // that flush are dropped (Close reports them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return m_nCur == m_buffer.size() || IsStoring(); }
    CFile* GetFile() const { return m_pFile; }

    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // Writes what is buffered (storing) or gives unread bytes back to the file (loading).
    void Flush();
    // Flushes and detaches from the file (the file stays open).
    void Close();
    // Detaches without flushing.
    void Abort();

    // Text lines: WriteString writes the text as it is; ReadString reads up to a line feed and
    // drops the line end ("\r\n" or "\n"), FALSE at the end of the file.
    void WriteString(LPCSTR lpsz);
    BOOL ReadString(CString& rString);
    LPSTR ReadString(LPSTR lpsz, UINT nMax);

    CArchive& operator<<(BYTE by) { return writeValue(by, 1); }
    CArchive& operator<<(char ch) { return writeValue(static_cast<BYTE>(ch), 1); }
    CArchive& operator<<(bool b) { return writeValue(b ? 1 : 0, 1); }
    CArchive& operator<<(WORD w) { return writeValue(w, 2); }
    CArchive& operator<<(short n) { return writeValue(static_cast<WORD>(n), 2); }
    CArchive& operator<<(int n) { return writeValue(static_cast<DWORD>(n), 4); }
    CArchive& operator<<(unsigned int n) { return writeValue(n, 4); }
    CArchive& operator<<(long n) { return writeValue(static_cast<ULONGLONG>(n), 8); }
    CArchive& operator<<(unsigned long n) { return writeValue(n, 8); }
    CArchive& operator<<(long long n) { return writeValue(static_cast<ULONGLONG>(n), 8); }
    CArchive& operator<<(unsigned long long n) { return writeValue(n, 8); }
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);
    CArchive& operator<<(const CStringA& s);
    CArchive& operator<<(const CStringW& s);

    CArchive& operator>>(BYTE& by) { by = static_cast<BYTE>(readValue(1)); return *this; }
    CArchive& operator>>(char& ch) { ch = static_cast<char>(readValue(1)); return *this; }
    CArchive& operator>>(bool& b) { b = readValue(1) != 0; return *this; }
    CArchive& operator>>(WORD& w) { w = static_cast<WORD>(readValue(2)); return *this; }
    CArchive& operator>>(short& n) { n = static_cast<short>(readValue(2)); return *this; }
    CArchive& operator>>(int& n) { n = static_cast<int>(static_cast<DWORD>(readValue(4))); return *this; }
    CArchive& operator>>(unsigned int& n) { n = static_cast<unsigned int>(readValue(4)); return *this; }
    CArchive& operator>>(long& n) { n = static_cast<long>(readValue(8)); return *this; }
    CArchive& operator>>(unsigned long& n) { n = static_cast<unsigned long>(readValue(8)); return *this; }
    CArchive& operator>>(long long& n) { n = static_cast<long long>(readValue(8)); return *this; }
    CArchive& operator>>(unsigned long long& n) { n = readValue(8); return *this; }
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);
    CArchive& operator>>(CStringA& s);
    CArchive& operator>>(CStringW& s);

    CString m_strFileName;

private:
    CArchive& writeValue(ULONGLONG value, int size);
    ULONGLONG readValue(int size);
    // Makes `n` unread bytes available in the buffer, or throws endOfFile.
    void require(size_t n);
    void flushStore();
    // The length prefix of a string; `wide` tells whether the Unicode mark came first.
    ULONGLONG readStringLength(bool& wide);
    void writeStringLength(ULONGLONG length);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;
    size_t m_nBufSize;
    size_t m_nCur = 0;  // loading: next unread byte; storing: bytes buffered
    size_t m_nEnd = 0;  // loading: end of the buffered bytes
};
