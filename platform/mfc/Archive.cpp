/*
 * Moves typed values, strings and raw bytes between a CFile and a memory buffer. When storing,
 * Write collects bytes up to m_nCur and flushStore hands them to the file; when loading, require
 * and Read refill the buffer and consume it from m_nCur to m_nEnd. The stream operators are built
 * on these, and strings put a length prefix in front of their characters. Call Close on a storing
 * archive to learn of a failed last write, since the destructor drops that error.
 */
#include "mfc/Archive.h"

#include "mfc/File.h"
#include "win32/kernel/CodePage.h"

#include <algorithm>
#include <cstring>

// The file is borrowed and is not deleted here. A buffer size below 128 is raised to 128, so a
// number of up to 8 bytes fits without growing the buffer.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_nMode(nMode), m_nBufSize(static_cast<size_t>(std::max(nBufSize, 128)))
{
    if (!pFile) AfxThrowInvalidArgException();
    m_strFileName = pFile->GetFilePath();
    m_buffer.resize(m_nBufSize);
}

CArchive::~CArchive()
{
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            // MFC exceptions are heap objects that the catcher releases, and none may leave a
            // destructor.
            e->Delete();
        }
    }
    Abort();
}

void CArchive::flushStore()
{
    if (m_nCur) {
        size_t n = m_nCur;
        // The count is cleared before the write, so that if Write throws, the Close in the
        // destructor does not send the same bytes again.
        m_nCur = 0;
        m_pFile->Write(m_buffer.data(), static_cast<UINT>(n));
    }
}

void CArchive::Flush()
{
    if (!m_pFile) return;
    if (IsStoring()) {
        flushStore();
    } else if (m_nEnd > m_nCur) {
        // The file position is ahead of what the caller has consumed: after 4096 bytes read and
        // 100 taken, it goes back by 3996.
        m_pFile->Seek(-static_cast<LONGLONG>(m_nEnd - m_nCur), CFile::current);
        m_nCur = m_nEnd = 0;
    }
}

void CArchive::Close()
{
    // If this throws, m_pFile stays set and the archive remains attached until Abort or the
    // destructor.
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
    m_nCur = m_nEnd = 0;
}

void CArchive::require(size_t n)
{
    if (!m_pFile) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    if (m_nEnd - m_nCur >= n) return;
    // Keep the unread rest at the front and fill up behind it.
    std::memmove(m_buffer.data(), m_buffer.data() + m_nCur, m_nEnd - m_nCur);
    m_nEnd -= m_nCur;
    m_nCur = 0;
    // A request larger than the buffer, such as a string piece of 65536 bytes, grows it for good.
    if (m_buffer.size() < n) m_buffer.resize(n);
    // A read may bring fewer bytes than asked for, so it repeats until n are there; bytes beyond n
    // stay for later calls.
    while (m_nEnd < n) {
        UINT got = m_pFile->Read(m_buffer.data() + m_nEnd, static_cast<UINT>(m_buffer.size() - m_nEnd));
        if (got == 0) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        m_nEnd += got;
    }
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    if (!m_pFile || nMax == 0) return 0;
    BYTE* out = static_cast<BYTE*>(lpBuf);
    size_t done = std::min<size_t>(nMax, m_nEnd - m_nCur);
    std::memcpy(out, m_buffer.data() + m_nCur, done);
    m_nCur += done;
    while (done < nMax) {
        size_t want = nMax - done;
        // The buffer is used up here, so a large rest can go straight to the caller's memory in
        // the right order. With 100 bytes buffered, a 4096-byte buffer and nMax 5000, 100 are
        // copied and 4900 are asked of the file directly.
        if (want >= m_buffer.size()) {
            UINT got = m_pFile->Read(out + done, static_cast<UINT>(want));
            if (!got) break;
            done += got;
            continue;
        }
        m_nCur = 0;
        m_nEnd = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
        if (!m_nEnd) break;
        size_t n = std::min(want, m_nEnd);
        std::memcpy(out + done, m_buffer.data(), n);
        m_nCur = n;
        done += n;
    }
    return static_cast<UINT>(done);
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (!m_pFile) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    const BYTE* in = static_cast<const BYTE*>(lpBuf);
    if (nMax >= m_buffer.size()) {
        // Bytes buffered earlier must reach the file before the block that bypasses the buffer.
        flushStore();
        m_pFile->Write(in, nMax);
        return;
    }
    // nMax is smaller than the buffer here, so it fits after the flush. A buffer filled exactly to
    // its end waits for the next write.
    if (m_nCur + nMax > m_buffer.size()) flushStore();
    std::memcpy(m_buffer.data() + m_nCur, in, nMax);
    m_nCur += nMax;
}

CArchive& CArchive::writeValue(ULONGLONG value, int size)
{
    BYTE bytes[8];
    // The lowest byte goes first whatever the machine's byte order: 0x1234 with size 2 gives 34
    // 12. The size must not exceed 8.
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
    Write(bytes, static_cast<UINT>(size));
    return *this;
}

ULONGLONG CArchive::readValue(int size)
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    require(static_cast<size_t>(size));
    ULONGLONG value = 0;
    // The byte is widened before the shift, because an int could not hold bytes 4 to 7.
    for (int i = 0; i < size; ++i) value |= static_cast<ULONGLONG>(m_buffer[m_nCur + static_cast<size_t>(i)]) << (8 * i);
    m_nCur += static_cast<size_t>(size);
    return value;
}

CArchive& CArchive::operator<<(float f)
{
    uint32_t bits;
    // The bit pattern is stored, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00
    // 80 3F.
    std::memcpy(&bits, &f, 4);
    return writeValue(bits, 4);
}

CArchive& CArchive::operator<<(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return writeValue(bits, 8);
}

CArchive& CArchive::operator>>(float& f)
{
    uint32_t bits = static_cast<uint32_t>(readValue(4));
    std::memcpy(&f, &bits, 4);
    return *this;
}

CArchive& CArchive::operator>>(double& d)
{
    uint64_t bits = readValue(8);
    std::memcpy(&d, &bits, 8);
    return *this;
}

// Length 254 is the byte FE, 255 becomes FF FF 00, and 65534 becomes FF FF FF FE FF 00 00. The
// last one skips the two-byte form because 0xFFFE there is the Unicode mark.
void CArchive::writeStringLength(ULONGLONG length)
{
    if (length < 0xFF) {
        writeValue(length, 1);
    } else if (length < 0xFFFE) {
        writeValue(0xFF, 1);
        writeValue(length, 2);
    } else if (length < 0xFFFFFFFF) {
        writeValue(0xFF, 1);
        writeValue(0xFFFF, 2);
        writeValue(length, 4);
    } else {
        writeValue(0xFF, 1);
        writeValue(0xFFFF, 2);
        writeValue(0xFFFFFFFF, 4);
        writeValue(length, 8);
    }
}

// After the mark the prefix starts over with one byte, so FF FE FF 03 gives wide and 3. For wide
// strings the result counts UTF-16 units, not bytes.
ULONGLONG CArchive::readStringLength(bool& wide)
{
    wide = false;
    for (;;) {
        ULONGLONG n = readValue(1);
        if (n < 0xFF) return n;
        n = readValue(2);
        if (n == 0xFFFE) {
            wide = true;  // the Unicode mark; the real length follows
            continue;
        }
        if (n < 0xFFFF) return n;
        n = readValue(4);
        if (n < 0xFFFFFFFF) return n;
        return readValue(8);
    }
}

CArchive& CArchive::operator<<(const CStringA& s)
{
    writeStringLength(static_cast<ULONGLONG>(s.GetLength()));
    Write(s.GetString(), static_cast<UINT>(s.GetLength()));
    return *this;
}

namespace {

// Splits a character above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
// gives 0xD83D and 0xDE00. Values beyond 0x10FFFF become 0xFFFD.
std::u16string toUtf16(const std::wstring& w)
{
    std::u16string out;
    for (wchar_t c : w) {
        char32_t v = static_cast<char32_t>(c);
        if (v >= 0x10000 && v <= 0x10FFFF) {
            v -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(v > 0xFFFF ? 0xFFFD : v));
        }
    }
    return out;
}

// Joins surrogate pairs again, so 0xD83D 0xDE00 gives 0x1F600; a surrogate without its partner is
// kept as it is.
std::wstring fromUtf16(const std::u16string& u)
{
    std::wstring out;
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

// Characters of a stored string are read in pieces, so that a damaged length ends with
// endOfFile once the data runs out instead of reserving memory for it first.
constexpr size_t kStringPiece = 1 << 16;

}  // namespace

CArchive& CArchive::operator<<(const CStringW& s)
{
    std::u16string u = toUtf16(s.Std());
    writeValue(0xFF, 1);
    writeValue(0xFFFE, 2);
    // The length is taken after the conversion, so a character stored as a surrogate pair counts
    // as two.
    writeStringLength(u.size());
    for (char16_t c : u) writeValue(c, 2);
    return *this;
}

CArchive& CArchive::operator>>(CStringA& s)
{
    bool wide;
    ULONGLONG n = readStringLength(wide);
    if (wide) {
        std::u16string u;
        // Nothing is reserved from n, so a length beyond the data ends in endOfFile from
        // readValue.
        for (ULONGLONG i = 0; i < n; ++i) u.push_back(static_cast<char16_t>(readValue(2)));
        s = CStringA(korvelin::WideToAnsi(fromUtf16(u)).c_str());
        return *this;
    }
    std::string text;
    while (text.size() < n) {
        size_t piece = static_cast<size_t>(std::min<ULONGLONG>(kStringPiece, n - text.size()));
        require(piece);
        text.append(reinterpret_cast<const char*>(m_buffer.data() + m_nCur), piece);
        m_nCur += piece;
    }
    s = CStringA(text.data(), static_cast<int>(text.size()));
    return *this;
}

CArchive& CArchive::operator>>(CStringW& s)
{
    bool wide;
    ULONGLONG n = readStringLength(wide);
    // Either string type loads either stored form; narrow bytes are gathered first and converted
    // as a whole.
    if (!wide) {
        std::string text;
        for (ULONGLONG i = 0; i < n; ++i) text.push_back(static_cast<char>(readValue(1)));
        s = CStringW(text.data(), static_cast<int>(text.size()));
        return *this;
    }
    std::u16string u;
    for (ULONGLONG i = 0; i < n; ++i) u.push_back(static_cast<char16_t>(readValue(2)));
    std::wstring w = fromUtf16(u);
    s = CStringW(w.data(), static_cast<int>(w.size()));
    return *this;
}

void CArchive::WriteString(LPCSTR lpsz)
{
    // Neither a length nor a terminator is stored, so ReadString finds the end only if the caller
    // writes a line feed too.
    if (lpsz) Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

BOOL CArchive::ReadString(CString& rString)
{
    rString.Empty();
    std::string line;
    // Tells an empty line, which returns TRUE with empty text, from the end of the file.
    bool any = false;
    char c;
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rString = CString(line.data(), static_cast<int>(line.size()));
    return any;
}

// A line that does not fit is continued by the next call: with nMax 4, "abcdef\n" comes as "abc",
// "def" and "\n".
LPSTR CArchive::ReadString(LPSTR lpsz, UINT nMax)
{
    if (!lpsz || nMax == 0) return nullptr;
    UINT n = 0;
    char c;
    bool any = false;
    // Like fgets: the line feed stays, a carriage return before it goes.
    while (n + 1 < nMax && Read(&c, 1) == 1) {
        any = true;
        if (c == '\r') continue;
        lpsz[n++] = c;
        if (c == '\n') break;
    }
    lpsz[n] = 0;
    return any ? lpsz : nullptr;
}
