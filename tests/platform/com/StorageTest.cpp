/*
 * Tests structured storage that lives under a temporary root: storages hold streams, both are
 * created, released and opened again by name, and wrong modes, names or arguments give fixed error
 * codes. Most tests start from newRoot() and then work through the IStorage and IStream pointers
 * it leads to. Each pointer handed out carries a reference, so a successful create or open is
 * paired with a Release.
 */
#include "com/Storage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DWORD kMode = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// The null name asks for a temporary root. The caller owns the reference; if creation fails, the
// test is marked as failed here and the returned pointer is null.
IStorage* newRoot(DWORD mode = kMode)
{
    void* out = nullptr;
    EXPECT_EQ(StgCreateStorageEx(nullptr, mode, STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStorage, &out), S_OK);
    return static_cast<IStorage*>(out);
}

TEST(Storage, TemporaryRootHoldsNamedStoragesAndStreams)
{
    // Pins the flag values: 0x10000 transacted, 0x1000 create, 0x10 exclusive and 0x2 read and
    // write add up to 0x11012.
    ASSERT_EQ(kMode, 0x11012u);
    IStorage* root = newRoot();
    ASSERT_TRUE(root);
    IStorage* first = nullptr;
    ASSERT_EQ(root->CreateStorage(L"Storage1", kMode, 0, 0, &first), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(first->CreateStream(L"CONTENTS", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("picture", 7, &written), S_OK);
    // Stream and storage were opened exclusively, so both are released before they are opened
    // again by name.
    stream->Release();
    first->Release();

    // Reopened by name without regard to case, from the start.
    IStorage* again = nullptr;
    ASSERT_EQ(root->OpenStorage(L"storage1", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, nullptr, 0, &again), S_OK);
    ASSERT_EQ(again->OpenStream(L"contents", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream), S_OK);
    char buffer[16] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "picture");
    stream->Release();

    // A storage that outlives its root keeps its contents.
    root->Release();
    ASSERT_EQ(again->OpenStream(L"CONTENTS", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream), S_OK);
    stream->Release();
    again->Release();
}

TEST(Storage, CreationRules)
{
    IStorage* root = newRoot();
    IStorage* s = nullptr;
    ASSERT_EQ(root->CreateStorage(L"A", kMode, 0, 0, &s), S_OK);
    s->Release();
    EXPECT_EQ(root->CreateStorage(L"a", kMode & ~STGM_CREATE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
    // s still held the released pointer, so this shows that a failed create resets it to null.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(root->CreateStorage(L"a", kMode, 0, 0, &s), S_OK) << "STGM_CREATE replaces";
    s->Release();
    EXPECT_EQ(root->CreateStorage(L"B", STGM_READWRITE, 0, 0, &s), STG_E_INVALIDFLAG) << "elements are exclusive";
    EXPECT_EQ(root->CreateStorage(L"B", STGM_SHARE_EXCLUSIVE | STGM_READ, 0, 0, &s), STG_E_INVALIDFLAG);
    // An empty name, forbidden characters and a name that is too long: the last one has 32
    // characters, one more than the 31 allowed.
    for (const wchar_t* bad : {L"", L"a/b", L"a\\b", L"x:y", L"bang!", L"abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_EQ(root->CreateStorage(bad, kMode, 0, 0, &s), STG_E_INVALIDNAME) << bad;
    EXPECT_EQ(root->OpenStorage(L"missing", nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->CreateStorage(L"A", kMode, 0, 0, nullptr), STG_E_INVALIDPOINTER);
    root->Release();

    IStorage* docfile = nullptr;
    // The root is requested as IUnknown but stored as an IStorage pointer, so both interfaces have
    // to share one address.
    ASSERT_EQ(StgCreateStorageEx(nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0, nullptr, nullptr,
                                 IID_IUnknown, reinterpret_cast<void**>(&docfile)),
              S_OK);
    ASSERT_EQ(docfile->CreateStorage(L"R", STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &s), S_OK);
    s->Release();
    // An element opened for reading takes no new elements and hands out no writable streams.
    ASSERT_EQ(docfile->OpenStorage(L"R", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, nullptr, 0, &s), S_OK);
    IStorage* inner = nullptr;
    EXPECT_EQ(s->CreateStorage(L"X", kMode, 0, 0, &inner), STG_E_ACCESSDENIED);
    IStream* stream = nullptr;
    EXPECT_EQ(s->CreateStream(L"X", STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &stream), STG_E_ACCESSDENIED);
    // No stream X exists in R, yet the answer is access denied and not file not found: the mode is
    // checked before the name is looked up.
    EXPECT_EQ(s->OpenStream(L"X", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &stream), STG_E_ACCESSDENIED);
    s->Release();
    docfile->Release();
}

TEST(Storage, RootCreationErrors)
{
    // A value other than null, which is not dereferenced, so the check below proves that a failed
    // call clears it.
    void* out = reinterpret_cast<void*>(1);
    // Each call gets one argument wrong and keeps the others usable, so each error code belongs to
    // one cause: a file name, the mode, the format, the interface and the missing out pointer.
    EXPECT_EQ(StgCreateStorageEx(L"C:\\file.stg", kMode, STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStorage, &out),
              STG_E_INVALIDFUNCTION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(StgCreateStorageEx(nullptr, STGM_READ, STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStorage, &out),
              STG_E_INVALIDFLAG);
    EXPECT_EQ(StgCreateStorageEx(nullptr, kMode, STGFMT_FILE, 0, nullptr, nullptr, IID_IStorage, &out),
              STG_E_INVALIDPARAMETER);
    EXPECT_EQ(StgCreateStorageEx(nullptr, kMode, STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStream, &out),
              E_NOINTERFACE);
    EXPECT_EQ(StgCreateStorageEx(nullptr, kMode, STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStorage, nullptr),
              STG_E_INVALIDPOINTER);
}

}  // namespace
