/*
 * Checks the Windows file calls against real files in a temporary folder: opening, reading,
 * seeking, attributes, temporary names, mappings, searches and the C runtime's fopen. Files are
 * written under one spelling and opened under another, so nearly every test also checks that names
 * match whatever their case and that backslash paths reach the host's folders. Expected errors are
 * read from GetLastError right after the failing call, before another call can change them.
 */
#include "TempFolder.h"

#include "win32/kernel/CRuntimeFiles.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/FileMapping.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/FindFile.h"
#include "win32/kernel/LastError.h"

#include "RefusedCall.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// Opens with shared reading and normal attributes, so that tests name only what they vary. It
// answers INVALID_HANDLE_VALUE, not null, on failure.
HANDLE open(const std::string& path, DWORD access, DWORD disposition)
{
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads from the current position, not from the start, and moves it on. One call takes at most
// 4096 bytes; at the end of the file the result is empty.
std::string readAll(HANDLE h)
{
    std::string out(4096, '\0');
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr));
    out.resize(n);
    return out;
}

}  // namespace

TEST(Files, DispositionsAndTheirErrors)
{
    TempFolder dir;
    dir.write("Data/Old.txt", "old contents");
    // The error column matters for successful opens too: OPEN_ALWAYS on an existing file opens it
    // and still leaves ERROR_ALREADY_EXISTS. A missing file and a missing folder are told apart as
    // FILE_NOT_FOUND and PATH_NOT_FOUND.
    struct Case {
        const char* path;
        DWORD disposition;
        bool opens;
        DWORD error;  // last error afterwards
    } cases[] = {
        {"data\\old.TXT", CREATE_NEW, false, ERROR_FILE_EXISTS},
        {"data\\old.TXT", OPEN_EXISTING, true, ERROR_SUCCESS},
        {"data\\old.TXT", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"data\\missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"data\\missing.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"nofolder\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
        {"DATA\\new.txt", CREATE_NEW, true, ERROR_SUCCESS},
        {"data", OPEN_EXISTING, false, ERROR_ACCESS_DENIED},  // a folder
    };
    for (const Case& c : cases) {
        // An arbitrary value that no case expects, so a row with ERROR_SUCCESS proves that the
        // call reset the error.
        SetLastError(12345);
        HANDLE h = open(dir.win(c.path), GENERIC_READ | GENERIC_WRITE, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.path << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.disposition;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    EXPECT_TRUE(dir.exists("Data/new.txt"));  // created in the folder as it is spelt on disk
    // None of the opens in the table may have truncated or replaced the file.
    EXPECT_EQ(dir.read("Data/Old.txt"), "old contents");

    HANDLE h = open(dir.win("DATA\\OLD.TXT"), GENERIC_WRITE, CREATE_ALWAYS);  // truncates the existing file
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(h);
    EXPECT_EQ(dir.read("Data/Old.txt"), "");
}

TEST(Files, ReadWriteSeekAndSize)
{
    TempFolder dir;
    HANDLE h = open(dir.win("f.bin"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Starts non-zero to show that the call writes the high half even when it is 0.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);

    // Four bytes back from the end of ten is position 6, which leaves "6789" to read.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    EXPECT_EQ(readAll(h), "6789");
    EXPECT_EQ(readAll(h), "");  // at the end: success with nothing read
    // The position is 10 after the reads, so this would land at -10.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    LONG hi = 0;
    EXPECT_EQ(SetFilePointer(h, 3, &hi, FILE_BEGIN), 3u);
    // Cuts the file at the current position, which the seek above set to 3.
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(dir.read("f.bin"), "012");

    HANDLE ro = open(dir.win("F.BIN"), GENERIC_READ, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(ro));
    CloseHandle(ro);
    // The handle is already closed, so even a read of zero bytes fails.
    EXPECT_FALSE(ReadFile(ro, nullptr, 0, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, AttributesDeletionAndFolders)
{
    TempFolder dir;
    dir.write("Sub/File.txt", "x");
    EXPECT_EQ(GetFileAttributesA(dir.win("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(dir.win("SUB\\file.TXT").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA(dir.win("sub\\none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // DeleteFileA removes files only; a folder is refused and stays.
    EXPECT_FALSE(DeleteFileA(dir.win("sub").c_str()));
    EXPECT_TRUE(DeleteFileA(dir.win("sub\\FILE.txt").c_str()));
    EXPECT_FALSE(dir.exists("Sub/File.txt"));
    EXPECT_FALSE(DeleteFileA(dir.win("sub\\FILE.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The current directory belongs to the whole process, so it is saved here and restored at the
    // end, before the temporary folder goes away.
    char before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    EXPECT_EQ(before[1], ':');
    ASSERT_TRUE(SetCurrentDirectoryA(dir.win("SUB").c_str()));
    char now[MAX_PATH];
    const DWORD len = GetCurrentDirectoryA(MAX_PATH, now);
    // The folder was entered as SUB, but the answer has the spelling on disk.
    EXPECT_EQ(std::string(now, len), dir.win("Sub"));
    EXPECT_EQ(GetCurrentDirectoryA(3, now), len + 1);  // too small: the size needed
    EXPECT_FALSE(SetCurrentDirectoryA(dir.win("nothing").c_str()));
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST(Files, TemporaryFileNames)
{
    TempFolder dir;
    // GetTempPathA takes its folder from TMPDIR and adds the closing backslash.
    ScopedEnv tmp("TMPDIR", dir.host());
    char folder[MAX_PATH];
    const DWORD len = GetTempPathA(MAX_PATH, folder);
    EXPECT_EQ(std::string(folder, len), dir.win() + "\\");
    char name[MAX_PATH];
    // Only the first three characters of the prefix are used, so "X3Dextra" gives X3D. The number
    // 0 asks the call to find a free one and create the file; the number it chose is the answer
    // and appears in the name in hexadecimal.
    const UINT number = GetTempFileNameA(folder, "X3Dextra", 0, name);
    ASSERT_NE(number, 0u);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    EXPECT_EQ(std::string(name), std::string(folder) + "X3D" + hex + ".TMP");
    EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_ARCHIVE);  // created, empty
    const UINT second = GetTempFileNameA(folder, "X3D", 0, name);
    // The first file still exists, so its number is taken.
    EXPECT_NE(second, number);
    EXPECT_EQ(GetTempFileNameA(folder, "ab", 0x1F, name), 0x1Fu);  // only formed
    EXPECT_EQ(std::string(name), std::string(folder) + "ab1F.TMP");
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetTempFileNameA(dir.win("missing").c_str(), "X3D", 0, name), 0u);
}

TEST(FileMapping, ViewsOfAFile)
{
    TempFolder dir;
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    dir.write("Big.bin", bytes);

    HANDLE file = open(dir.win("big.BIN"), GENERIC_READ, OPEN_EXISTING);
    // A maximum size of 0 takes the file's own size; likewise, a length of 0 in MapViewOfFile maps
    // up to the end.
    HANDLE map = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(map, nullptr);
    const auto* whole = static_cast<const char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::string(whole, bytes.size()), bytes);
    // The offset of a view must be a multiple of 65536, the allocation granularity. This one is,
    // while the 100 tried further down is not.
    const auto* part = static_cast<const char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 65536, 100));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(part, 100), bytes.substr(65536, 100));

    EXPECT_EQ(MapViewOfFile(map, FILE_MAP_READ, 0, 100, 10), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
    // The offset is aligned, being 3 * 65536, but 196608 + 10000 = 206608 exceeds the 200000 bytes
    // of the file.
    EXPECT_EQ(MapViewOfFile(map, FILE_MAP_READ, 0, 196608, 10000), nullptr);  // past the end
    EXPECT_EQ(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0), nullptr);          // read-only mapping
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    CloseHandle(map);
    CloseHandle(file);
    EXPECT_EQ(whole[199999], bytes[199999]);  // views outlive both handles
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(part));
    // The view is gone after the first unmap, so its address no longer names one.
    EXPECT_FALSE(UnmapViewOfFile(whole));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST(FileMapping, WritableViewsReachTheFileAndEmptyFilesFail)
{
    TempFolder dir;
    dir.write("w.bin", "abcdef");
    HANDLE file = open(dir.win("w.bin"), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    HANDLE map = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[0] = 'X';
    UnmapViewOfFile(view);
    CloseHandle(map);
    CloseHandle(file);
    // The byte written through the view has reached the file once view and handles are closed,
    // without any WriteFile.
    EXPECT_EQ(dir.read("w.bin"), "Xbcdef");

    dir.write("empty.bin", "");
    HANDLE empty = open(dir.win("empty.bin"), GENERIC_READ, OPEN_EXISTING);
    // A mapping of size 0 takes the file's length, and with an empty file nothing is left to map.
    EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    // The same empty file now gives a different error, so the handle's access is checked before
    // the file's size.
    EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);  // read-only handle
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(empty);
}

TEST(FindFile, ListsMatchesInNameOrder)
{
    TempFolder dir;
    dir.write("Bin/player1031.dll", "");
    dir.write("Bin/PLAYER1033.DLL", "");
    dir.write("Bin/playerRes.DLL", "");
    dir.write("Bin/readme.txt", "12345");
    dir.write("Bin/Plugins/x", "");
    // Collects the names that match a pattern. When nothing matches it returns at once, so the
    // caller can still read the error of FindFirstFileA.
    auto list = [&](const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA(dir.win(pattern).c_str(), &d);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        // FindFirstFileA has already delivered the first entry, so it is stored before the next is
        // asked for.
        do
            names.push_back(d.cFileName);
        while (FindNextFileA(h, &d));
        // Shows that the loop ended because the entries ran out and not through another failure.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        EXPECT_FALSE(FindClose(h));
        return names;
    };
    // The order ignores case: by byte value, PLAYER1033.DLL would come before both others.
    EXPECT_EQ(list("BIN\\player*.dll"), (std::vector<std::string>{"player1031.dll", "PLAYER1033.DLL", "playerRes.DLL"}));
    // The pattern *.* also matches names without a dot, such as Plugins. The file inside that
    // folder is not listed, since a search does not descend.
    EXPECT_EQ(list("bin\\*.*"), (std::vector<std::string>{".", "..", "player1031.dll", "PLAYER1033.DLL", "playerRes.DLL",
                                                          "Plugins", "readme.txt"}));
    EXPECT_EQ(list("bin\\README.*"), (std::vector<std::string>{"readme.txt"}));
    EXPECT_EQ(list("bin\\pl?gins"), (std::vector<std::string>{"Plugins"}));
    EXPECT_TRUE(list("bin\\*.exe").empty());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(dir.win("bin\\readme.txt").c_str(), &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(d.nFileSizeLow, 5u);
    EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_NE(d.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(h);
    // A missing folder gives ERROR_PATH_NOT_FOUND, unlike a folder in which nothing matches.
    EXPECT_EQ(FindFirstFileA(dir.win("nofolder\\*.*").c_str(), &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(CRuntimeFiles, FopenTakesWindowsPathsAndModes)
{
    TempFolder dir;
    dir.write("Scene/World.WRL", "#VRML V2.0 utf8\r\n");
    FILE* f = fopen(dir.win("scene\\world.wrl").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "#VRML V2.0 utf8\r\n");  // text mode passes bytes unchanged
    fclose(f);

    f = fopen(dir.win("SCENE\\out.tmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite("abc", 1, 3, f);
    fclose(f);
    EXPECT_EQ(dir.read("Scene/out.tmp"), "abc");

    // Cleared first so that the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_EQ(fopen(dir.win("scene\\none.wrl").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // The file exists, so the failure is due to the unknown mode.
    EXPECT_EQ(fopen(dir.win("scene\\world.wrl").c_str(), "q"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    FILE* w = _wfopen(korvelin::AnsiToWide(dir.win("SCENE\\WORLD.wrl")).c_str(), L"rb");
    ASSERT_NE(w, nullptr);
    fclose(w);
}

// The file calls that memory runs short for while they find the file answer their failure with
// ERROR_NOT_ENOUGH_MEMORY and touch nothing; the same call with memory then succeeds.
TEST(Files, CallsThatMemoryRunsShortForAnswerNotEnoughMemory)
{
    TempFolder dir;
    // A path this long does not fit into the buffer inside a std::string, so copying it has to
    // allocate, and there is something to refuse.
    dir.write("A folder with a long name/File.txt", "x");
    const std::string file = dir.win("a folder with a long name\\file.txt");
    const std::string folder = dir.win("A FOLDER WITH A LONG NAME");
    char before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    // The order matters: each case ends with a successful call, and DeleteFileA then removes the
    // file that the others need, so it comes last.
    const struct Case {
        const char* name;
        std::function<bool()> call;  // true where it succeeded
    } cases[] = {
        {"GetFileAttributesA", [&] { return GetFileAttributesA(file.c_str()) == FILE_ATTRIBUTE_ARCHIVE; }},
        {"CreateFileA",
         [&] {
             HANDLE h = open(file, GENERIC_READ, OPEN_EXISTING);
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         }},
        {"SetCurrentDirectoryA", [&] { return SetCurrentDirectoryA(folder.c_str()) && SetCurrentDirectoryA(before); }},
        {"DeleteFileA", [&] { return DeleteFileA(file.c_str()) != FALSE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last error is read directly after this, before any other file call can replace it.
        EXPECT_FALSE(SucceedsWithFirstAllocationRefused(c.call));
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        // Matters most for DeleteFileA: a refused delete must leave the file in place.
        EXPECT_TRUE(dir.exists("A folder with a long name/File.txt"));
        EXPECT_TRUE(c.call());
    }
}
