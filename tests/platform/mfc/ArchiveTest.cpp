/*
 * Tests the binary form that CArchive gives values and strings, and the memory and disk files
 * beneath it. writeSample and checkSample are a pair that store and load the same values in the
 * same order; storeSample turns the first into a byte vector that the round-trip and truncation
 * tests load again. The remaining tests cover a damaged length, loading from a storing archive,
 * growing and fixed memory files, and disk files with their errors. MFC throws exceptions by
 * pointer, so every handler that catches one calls Delete on it.
 */
#include "MfcTestSupport.h"
#include "platform/win32/kernel/TempFolder.h"

#include <cfloat>
#include <cmath>

namespace {

// Writes one value of every kind the archive stores.
void writeSample(CArchive& ar)
{
    // The two lengths need different prefixes: 300 no longer fits the one-byte form, and 70000 no
    // longer fits a WORD.
    CString longText('x', 300);
    CString hugeText('y', 70000);
    // The casts fix the stored width of each value: 1 + 2 + 4 + 4 + 2 + 1 + 4 + 8 + 8 + 8 + 1 = 43
    // bytes. The round-trip test relies on this offset, so a value added here moves it.
    ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<DWORD>(0xDEADBEEF) << -5 << static_cast<short>(-2)
       << true << 1.5f << -2.25 << static_cast<LONGLONG>(-1234567890123LL) << static_cast<ULONGLONG>(1) << 'c';
    // The last string passes its length explicitly, because the NUL inside would otherwise end it
    // after one character.
    ar << CString("") << CString("kurz") << longText << hugeText << CStringW(L"\u00e4\u20ac") << CString("a\0b", 3);
}

// The archive stores no type information for these values, so types and order must match
// writeSample exactly. All numbers are read before the first check, so a load that throws among
// them leaves before an unset variable is compared.
void checkSample(CArchive& ar)
{
    BYTE b;
    WORD w;
    DWORD d;
    int i;
    short sh;
    bool flag;
    float f;
    double db;
    LONGLONG ll;
    ULONGLONG ull;
    char ch;
    ar >> b >> w >> d >> i >> sh >> flag >> f >> db >> ll >> ull >> ch;
    EXPECT_EQ(0xAB, b);
    EXPECT_EQ(0x1234, w);
    EXPECT_EQ(0xDEADBEEFu, d);
    EXPECT_EQ(-5, i);
    EXPECT_EQ(-2, sh);
    EXPECT_TRUE(flag);
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(-2.25, db);
    EXPECT_EQ(-1234567890123LL, ll);
    EXPECT_EQ(1u, ull);
    EXPECT_EQ('c', ch);
    CString empty, shortText, longText, hugeText, nul;
    CStringW wide;
    ar >> empty >> shortText >> longText >> hugeText >> wide >> nul;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ("kurz", shortText);
    EXPECT_EQ(CString('x', 300), longText);
    EXPECT_EQ(70000, hugeText.GetLength());
    EXPECT_EQ(std::wstring(L"\u00e4\u20ac"), wide.Std());
    EXPECT_EQ(3, nul.GetLength());
}

std::vector<BYTE> storeSample()
{
    CMemFile file(4096);
    {
        // The inner block ends the archive before the file is examined, because its destructor
        // flushes what is still buffered.
        CArchive ar(&file, CArchive::store);
        writeSample(ar);
    }
    ULONGLONG n = file.GetLength();
    // Detach hands the buffer over to the caller, who frees it. The length has to be taken first,
    // since the file is empty afterwards.
    BYTE* bytes = file.Detach();
    std::vector<BYTE> out(bytes, bytes + n);
    free(bytes);
    return out;
}

TEST(ArchiveTest, RoundTripThroughAMemoryFile)
{
    std::vector<BYTE> bytes = storeSample();
    // The stored form: 43 bytes of values, then "" and "kurz" with one-byte lengths and the
    // 300 characters with 0xFF and a WORD length.
    ASSERT_GT(bytes.size(), 52u);
    // The WORD is little-endian: 0x2C 0x01 is 0x012C, or 300. The ten bytes are 1 for the empty
    // string, 5 for "kurz", 3 for the longer length and the first 'x'.
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x04, 'k', 'u', 'r', 'z', 0xFF, 0x2C, 0x01, 'x'}), std::vector<BYTE>(bytes.begin() + 43, bytes.begin() + 53));
    // The file works directly on the vector's memory, so bytes must outlive it.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    checkSample(ar);
    BYTE extra;
    // Read reports the end with a count of 0 instead of throwing, which shows that loading
    // consumed exactly what was stored.
    EXPECT_EQ(0u, ar.Read(&extra, 1));
}

TEST(ArchiveTest, EveryTruncationEndsWithEndOfFile)
{
    std::vector<BYTE> bytes = storeSample();
    // Cut at every length that falls inside a value or a string (a sample of the long texts).
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 400 ? 1 : 997) {
        CMemFile file(bytes.data(), static_cast<UINT>(cut));
        CArchive ar(&file, CArchive::load);
        // Stays at -1 if nothing is thrown, so a truncated archive that loads without complaint
        // fails the check below.
        int cause = -1;
        try {
            checkSample(ar);
        } catch (CArchiveException* e) {
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_EQ(CArchiveException::endOfFile, cause) << "cut at " << cut;
    }
}

TEST(ArchiveTest, DamagedStringLengthFailsWithoutReservingIt)
{
    // 0xFF 0xFFFF 0xFFFFFFFF and a 64-bit length of about 2^62, then three bytes.
    BYTE bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x40, 'a', 'b', 'c'};
    CMemFile file(bytes, sizeof bytes);
    CArchive ar(&file, CArchive::load);
    CString s;
    try {
        ar >> s;
        ADD_FAILURE() << "no exception";
    } catch (CArchiveException* e) {
        // The cause must be the end of the data, not a failed allocation of the claimed size.
        EXPECT_EQ(CArchiveException::endOfFile, e->m_cause);
        e->Delete();
    }
}

TEST(ArchiveTest, DirectionIsChecked)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    int value;
    try {
        ar >> value;
        ADD_FAILURE() << "no exception";
    } catch (CArchiveException* e) {
        EXPECT_EQ(CArchiveException::writeOnly, e->m_cause);
        e->Delete();
    }
}

TEST(MemFileTest, GrowsAttachesAndDetaches)
{
    // The buffer grows in steps of 16 bytes, so the 19 bytes written next already need a second
    // step.
    CMemFile file(16);
    const char text[] = "0123456789abcdefXYZ";
    file.Write(text, 19);
    EXPECT_EQ(19u, file.GetLength());
    // Writing past the end leaves a gap of zeros.
    file.Seek(25, CFile::begin);
    file.Write("!", 1);
    char back[26];
    file.SeekToBegin();
    // The request for 40 is cut to the 26 bytes in the file: 19 of text, 6 of gap and the '!' at
    // position 25.
    EXPECT_EQ(26u, file.Read(back, 40));
    EXPECT_EQ(0, std::memcmp(back, text, 19));
    EXPECT_EQ(std::string(6, '\0'), std::string(back + 19, 6));
    try {
        file.Seek(-1, CFile::begin);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(CFileException::badSeek, e->m_cause);
        e->Delete();
    }

    // A fixed buffer keeps its size: writing past it is refused.
    BYTE fixed[4] = {1, 2, 3, 4};
    CMemFile attached(fixed, sizeof fixed);
    EXPECT_EQ(4u, attached.GetLength());
    attached.Seek(2, CFile::begin);
    try {
        // Three bytes from position 2 would end at 5, past the 4 the buffer holds.
        attached.Write("abc", 3);
        ADD_FAILURE() << "no exception";
    } catch (CMemoryException* e) {
        e->Delete();
    }
    // An attached buffer comes back as the same pointer; it still belongs to the caller and is not
    // freed here.
    EXPECT_EQ(fixed, attached.Detach());
    EXPECT_EQ(0u, attached.GetLength());
}

TEST(FileTest, OpenReadWriteAndErrors)
{
    TempFolder dir;
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(dir.win("missing.bin").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    char message[256];
    ASSERT_TRUE(error.GetErrorMessage(message, sizeof message));
    EXPECT_NE(nullptr, std::strstr(message, "missing.bin"));

    ASSERT_TRUE(file.Open(dir.win("data.bin").c_str(), CFile::modeCreate | CFile::modeWrite));
    {
        // The archive has to end before file.Close(), or its buffered bytes would have no open
        // file to go to.
        CArchive ar(&file, CArchive::store);
        ar << 42 << CString("Datei");
    }
    file.Close();
    EXPECT_EQ(4u + 1 + 5, dir.read("data.bin").size());

    CFile in(dir.win("data.bin").c_str(), CFile::modeRead);
    EXPECT_EQ(10u, in.GetLength());
    EXPECT_STREQ("data.bin", in.GetFileName());
    EXPECT_STREQ("data", in.GetFileTitle());
    CArchive ar(&in, CArchive::load);
    int n;
    CString s;
    ar >> n >> s;
    EXPECT_EQ(42, n);
    EXPECT_STREQ("Datei", s);

    try {
        CFile::Remove(dir.win("missing.bin").c_str());
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
        e->Delete();
    }
}

}  // namespace
