/*
 * Checks in-memory COM streams made by CreateStreamOnHGlobal through their IStream interface:
 * growth, short reads, seeking past the end, cloning, copying and use over a block the caller
 * allocated. Two helpers read a stream's state, one through a zero-distance Seek and one through
 * Stat, so a test can look at position and size between steps without changing either. The tests
 * release what they create, and several check the count Release returns, since reference counts
 * decide how long a stream and its block live.
 */
#include "win32/kernel/GlobalMemory.h"
#include "com/Stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LARGE_INTEGER li(LONGLONG v)
{
    LARGE_INTEGER r;
    r.QuadPart = v;
    return r;
}

ULARGE_INTEGER uli(ULONGLONG v)
{
    ULARGE_INTEGER r;
    r.QuadPart = v;
    return r;
}

// IStream has no call that just returns the position, so this moves by 0 from the current place
// and takes the position Seek reports.
ULONGLONG position(IStream* s)
{
    ULARGE_INTEGER pos{};
    s->Seek(li(0), STREAM_SEEK_CUR, &pos);
    return pos.QuadPart;
}

ULONGLONG size(IStream* s)
{
    // STATFLAG_NONAME keeps Stat from allocating a name that the caller would have to free. The
    // checks use EXPECT because ASSERT cannot be used in a function that returns a value.
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
    return st.cbSize.QuadPart;
}

}  // namespace

TEST(MemoryStream, WritesGrowAndReadsStopAtTheEnd)
{
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    EXPECT_EQ(size(s), 0u);
    std::string text(100000, 'x');  // many reallocations on the way
    // The alphabet pattern exposes misplaced blocks: 1000 % 26 is 12, so the first block starts
    // with 'a' and the second with 'm'.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    ULONG n = 0;
    for (size_t off = 0; off < text.size(); off += 1000) {
        ASSERT_EQ(s->Write(text.data() + off, 1000, &n), S_OK);
        ASSERT_EQ(n, 1000u);
    }
    EXPECT_EQ(size(s), text.size());
    EXPECT_EQ(position(s), text.size());

    ASSERT_EQ(s->Seek(li(-10), STREAM_SEEK_END, nullptr), S_OK);
    char buf[32] = {};
    // Only 10 bytes remain for a 32-byte request. A short read still returns S_OK, as does the
    // empty one after it, so the end shows in n and not in the result code.
    ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 10), text.substr(text.size() - 10));
    ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s->Release(), 0u);
}

TEST(MemoryStream, SeekRulesAndGapsReadAsZero)
{
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULARGE_INTEGER pos{};
    EXPECT_EQ(s->Seek(li(-1), STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    // 7 is not one of the three seek origins, which are 0, 1 and 2.
    EXPECT_EQ(s->Seek(li(0), 7, &pos), STG_E_INVALIDFUNCTION);
    // Beyond the end is allowed; a write there fills the gap with zeros.
    ASSERT_EQ(s->Seek(li(6), STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 6u);
    // Seeking alone does not grow the stream. The two-byte write at 6 does, giving 6 + 2 = 8.
    EXPECT_EQ(size(s), 0u);
    ASSERT_EQ(s->Write("AB", 2, nullptr), S_OK);
    EXPECT_EQ(size(s), 8u);
    s->Seek(li(0), STREAM_SEEK_SET, nullptr);
    BYTE buf[8];
    ULONG n = 0;
    s->Read(buf, 8, &n);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[5], 0);
    EXPECT_EQ(buf[6], 'A');

    // SetSize truncates and extends without moving the position.
    s->Seek(li(3), STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(s->SetSize(uli(2)), S_OK);
    EXPECT_EQ(size(s), 2u);
    EXPECT_EQ(position(s), 3u);
    // The position, 3, now lies past the size, 2, so the read yields nothing but is not an error.
    s->Read(buf, 8, &n);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(s->SetSize(uli(5)), S_OK);
    s->Seek(li(0), STREAM_SEEK_SET, nullptr);
    s->Read(buf, 8, &n);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(buf[4], 0);

    EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(s->Write(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    s->Release();
}

TEST(MemoryStream, ClonesShareDataButNotPosition)
{
    IStream* a = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &a), S_OK);
    a->Write("hello", 5, nullptr);
    IStream* b = nullptr;
    ASSERT_EQ(a->Clone(&b), S_OK);
    // A clone starts at its source's position, and from then on the two move independently.
    EXPECT_EQ(position(b), 5u);
    b->Seek(li(0), STREAM_SEEK_SET, nullptr);
    a->Write(" world", 6, nullptr);
    EXPECT_EQ(size(b), 11u);
    char buf[16] = {};
    ULONG n = 0;
    b->Read(buf, sizeof buf, &n);
    EXPECT_EQ(std::string(buf, n), "hello world");
    EXPECT_EQ(position(a), 11u);

    // The block lives until the last stream over it goes.
    EXPECT_EQ(a->Release(), 0u);
    b->Seek(li(0), STREAM_SEEK_SET, nullptr);
    b->Read(buf, 5, &n);
    EXPECT_EQ(std::string(buf, n), "hello");

    IStream* c = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &c), S_OK);
    b->Seek(li(6), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER read{}, written{};
    // From offset 6 only "world" is left, so a request for 100 bytes copies 5, and both counts
    // report what was really moved.
    ASSERT_EQ(b->CopyTo(c, uli(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 5u);
    EXPECT_EQ(written.QuadPart, 5u);
    EXPECT_EQ(size(c), 5u);
    b->Release();
    c->Release();
}

TEST(MemoryStream, OverAnExistingBlockAndBack)
{
    // A movable block's handle is not a pointer, so the memory is reached between GlobalLock and
    // GlobalUnlock.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
    auto* p = static_cast<char*>(GlobalLock(mem));
    std::memcpy(p, "abcd", 4);
    GlobalUnlock(mem);

    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(mem, FALSE, &s), S_OK);
    EXPECT_EQ(size(s), 4u);
    char buf[4];
    ULONG n = 0;
    s->Read(buf, 4, &n);
    EXPECT_EQ(std::string(buf, n), "abcd");
    // The read left the position at 4, so this write lands at the end and forces the block to grow
    // from 4 to 8 bytes.
    s->Write("efgh", 4, nullptr);

    HGLOBAL back = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s, &back), S_OK);
    EXPECT_EQ(back, mem);
    // GlobalSize may round up, so only a lower bound is checked. The block is locked again below
    // because growing it may have moved the memory, leaving the earlier pointer stale.
    EXPECT_GE(GlobalSize(back), 8u);
    p = static_cast<char*>(GlobalLock(back));
    EXPECT_EQ(std::string(p, 8), "abcdefgh");
    GlobalUnlock(back);

    void* unknown = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_ISequentialStream, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(s));
    // A failed query must null the output pointer. The successful one above added a reference,
    // which is why the first Release below returns 1.
    EXPECT_EQ(s->QueryInterface(GUID_NULL, &unknown), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u);
    // Not deleted on release: the caller still owns it.
    EXPECT_EQ(GlobalFree(mem), nullptr);

    EXPECT_EQ(GetHGlobalFromStream(nullptr, &back), E_INVALIDARG);
    int notABlock = 0;
    IStream* none = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(&notABlock, FALSE, &none), E_INVALIDARG);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}
