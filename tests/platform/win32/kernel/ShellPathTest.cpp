/*
 * Checks the shell path functions on literal paths: joining with dots folded, cutting off an
 * extension or the last component, and recognising network paths and common roots. The editing
 * functions work in the caller's buffer, so the tests copy a path into a MAX_PATH array and then
 * compare both the answer and what the buffer holds. An append that fails must leave the buffer as
 * it was.
 */
#include "win32/kernel/LastError.h"
#include "win32/kernel/ShellPath.h"

#include "RefusedCall.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShellPath, AppendFoldsAndLimits)
{
    // One separator joins the parts whichever side brings it. From C:\Program\Bin,
    // "..\Data\.\x.ini" drops Bin, skips the single dot and gives C:\Program\Data\x.ini. A leading
    // ".." with nothing above it to drop simply disappears.
    struct Case {
        const char* path;
        const char* more;
        const char* expected;
    } cases[] = {
        {"C:\\Program\\Bin", "player.exe", "C:\\Program\\Bin\\player.exe"},
        {"C:\\Program\\Bin\\", "player.exe", "C:\\Program\\Bin\\player.exe"},
        {"C:\\Program\\Bin", "\\player.exe", "C:\\Program\\Bin\\player.exe"},
        {"C:\\Program\\Bin", "..\\Data\\.\\x.ini", "C:\\Program\\Data\\x.ini"},
        {"name_1\\name_2", "name_3", "name_1\\name_2\\name_3"},
        {"..\\path1\\path2", "path3", "path1\\path2\\path3"},
        {"C:\\", "a", "C:\\a"},
    };
    for (const Case& c : cases) {
        char buf[MAX_PATH];
        std::strcpy(buf, c.path);
        EXPECT_TRUE(PathAppendA(buf, c.more)) << c.path;
        EXPECT_STREQ(buf, c.expected) << c.path;
    }
    char buf[MAX_PATH];
    std::strcpy(buf, "C:\\x");
    // MAX_PATH letters alone already leave no room for the terminator, so the append has to fail.
    const std::string longName(MAX_PATH, 'a');
    EXPECT_FALSE(PathAppendA(buf, longName.c_str()));
    EXPECT_STREQ(buf, "C:\\x");
}

TEST(ShellPath, RemoveExtensionAndFileSpec)
{
    struct Case {
        const char* path;
        const char* noExtension;
        const char* noFileSpec;
        bool removed;
    } cases[] = {
        {"C:\\Bin\\player.exe", "C:\\Bin\\player", "C:\\Bin", true},
        {"C:\\Bin.d\\player", "C:\\Bin.d\\player", "C:\\Bin.d", true},
        {"C:\\a.b.c", "C:\\a.b", "C:\\", true},
        {"C:\\", "C:\\", "C:\\", false},
        {"\\file.txt", "\\file", "\\", true},
        {"file.txt", "file", "", true},
        {"C:/tmp/x.ini", "C:/tmp/x", "C:/tmp", true},
    };
    for (const Case& c : cases) {
        char a[MAX_PATH];
        std::strcpy(a, c.path);
        PathRemoveExtensionA(a);
        EXPECT_STREQ(a, c.noExtension) << c.path;
        char b[MAX_PATH];
        std::strcpy(b, c.path);
        EXPECT_EQ(PathRemoveFileSpecA(b) != FALSE, c.removed) << c.path;
        EXPECT_STREQ(b, c.noFileSpec) << c.path;
    }
}

TEST(ShellPath, NetworkPathsAndRoots)
{
    EXPECT_TRUE(PathIsNetworkPathA("\\\\server\\share\\tex\\a.jpg"));
    EXPECT_FALSE(PathIsNetworkPathA("C:\\tex\\a.jpg"));
    EXPECT_FALSE(PathIsNetworkPathA("\\tex"));

    EXPECT_TRUE(PathIsSameRootA("\\\\Server\\Share\\a\\b.jpg", "\\\\server\\share\\c"));
    EXPECT_TRUE(PathIsSameRootA("\\\\server\\share\\a", "\\\\server\\share"));
    EXPECT_FALSE(PathIsSameRootA("\\\\server\\share\\a", "\\\\server"));
    EXPECT_FALSE(PathIsSameRootA("\\\\server\\share\\a", "\\\\server\\other\\a"));
    EXPECT_TRUE(PathIsSameRootA("c:\\x", "C:\\y\\z"));
    EXPECT_FALSE(PathIsSameRootA("C:\\x", "D:\\x"));
    EXPECT_FALSE(PathIsSameRootA("relative", "relative"));

    // Cutting a network name back to its root, as the texture store does.
    std::string name = "\\\\server\\share\\dir\\file.jpg";
    std::string root = name;
    // The cut is tried on a copy, so root keeps the last one accepted: first \\server\share\dir,
    // then \\server\share. The loop ends when nothing can be cut or the shorter name no longer has
    // the same root.
    for (;;) {
        char shorter[MAX_PATH];
        std::strcpy(shorter, root.c_str());
        if (!PathRemoveFileSpecA(shorter) || !PathIsSameRootA(shorter, root.c_str()))
            break;
        root = shorter;
    }
    EXPECT_EQ(root, "\\\\server\\share");
}

// A path that memory runs short for appending to stays as it was, with ERROR_NOT_ENOUGH_MEMORY.
TEST(ShellPath, AppendThatMemoryRunsShortForLeavesThePath)
{
    char path[MAX_PATH] = "C:\\Program Files\\Korvelin\\Bin";
    EXPECT_FALSE(SucceedsWithFirstAllocationRefused([&] { return PathAppendA(path, "..\\Data\\settings.ini") != FALSE; }));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_STREQ(path, "C:\\Program Files\\Korvelin\\Bin");
    // The same append succeeds with memory, so the refusal above was not due to its arguments.
    ASSERT_TRUE(PathAppendA(path, "..\\Data\\settings.ini"));
    EXPECT_STREQ(path, "C:\\Program Files\\Korvelin\\Data\\settings.ini");
}
