/*
 * Checks the rules behind the file dialog without opening a window: reading filter strings,
 * joining and splitting paths, listing a folder and deciding what a typed name means. The filter
 * and path tests work on plain strings. The name tests get a freshly filled temporary folder each,
 * and send the typed text with its flags through one helper to ResolveName. The action in the
 * result says what the dialog has to do next, and the path, pattern or message carries the
 * details.
 */
#include "platform/win32/kernel/TempFolder.h"

#include "comdlg/CommDlg.h"
#include "comdlg/FileFilter.h"
#include "comdlg/FileNameResolver.h"
#include "comdlg/FilePath.h"
#include "comdlg/FolderListing.h"

#include <gtest/gtest.h>

using namespace korvelin::comdlg;

namespace {

TEST(FileFilter, PairsAsCallersPassThem)
{
    // The '|' form with every '|' made a NUL, as the framework hands it over.
    std::vector<FilterEntry> f = ParseFilter("QRB-Objekte\0*.qrb\0\0");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].name, "QRB-Objekte");
    EXPECT_EQ(f[0].patterns, std::vector<std::string>{"*.qrb"});
    EXPECT_EQ(FilterExtension(f[0]), "qrb");

    // The blank after a semicolon and the empty piece in ";;" disappear, which leaves three
    // patterns. "Kaputt" is followed directly by the closing NUL, so it yields no entry.
    f = ParseFilter("Bilder\0*.png; *.JPG;;*.jpeg\0Alle Dateien (*.*)\0*.*\0Kaputt\0\0");
    ASSERT_EQ(f.size(), 2u) << "a name without patterns ends the list";
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.png", "*.JPG", "*.jpeg"}));
    EXPECT_TRUE(MatchesAny(f[0].patterns, "Haus.jpg"));
    EXPECT_FALSE(MatchesAny(f[0].patterns, "Haus.gif"));
    // "*.*" also matches a name without a dot, as is usual on Windows.
    EXPECT_TRUE(MatchesAny(f[1].patterns, "README"));
    // An extension with a wildcard in it cannot be appended to a name, so "*.*" and "*.t?t" both
    // give an empty string.
    EXPECT_EQ(FilterExtension(f[1]), "");
    EXPECT_TRUE(ParseFilter(nullptr).empty());
    EXPECT_TRUE(ParseFilter("").empty());
    EXPECT_EQ(FilterExtension(FilterEntry{"x", {"*.t?t"}}), "");
}

TEST(FilePath, CombiningAndSplitting)
{
    // The name is applied to the folder step by step: surplus ".." stops at the drive's root, a
    // leading backslash keeps only the folder's drive, and a drive in the name replaces the folder
    // altogether.
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"C:\\Data", "house.qrb", "C:\\Data\\house.qrb"},
        {"C:\\Data\\", "sub/x.qrb", "C:\\Data\\sub\\x.qrb"},
        {"C:\\Data", "..\\..\\..\\x", "C:\\x"},
        {"C:\\Data", ".\\a\\.\\b\\..", "C:\\Data\\a"},
        {"C:\\Data", "\\tmp\\y", "C:\\tmp\\y"},
        {"C:\\Data", "d:\\y", "D:\\y"},
        {"C:\\Data", "", "C:\\Data"},
        {"C:\\", "..", "C:\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(CombinePath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;

    EXPECT_EQ(ParentFolder("C:\\Data\\sub"), "C:\\Data");
    EXPECT_EQ(ParentFolder("C:\\Data"), "C:\\");
    EXPECT_EQ(ParentFolder("C:\\"), "");
    EXPECT_EQ(FolderChain("C:\\a\\b"), (std::vector<std::string>{"C:\\", "C:\\a", "C:\\a\\b"}));
    EXPECT_EQ(DisplayName("C:\\a\\b"), "b");
    EXPECT_EQ(DisplayName("C:\\"), "C:\\");

    std::string p = "C:\\a.b\\name.tar.gz";
    EXPECT_EQ(NameOffset(p), 7u);
    // The offset points behind the last dot: the name starts at 7, its last dot is at 15, so "gz"
    // is at 16. The dot in the folder "a.b" does not count, as the next check shows.
    EXPECT_EQ(ExtensionOffset(p), 16u);
    EXPECT_EQ(ExtensionOffset("C:\\a.b\\name"), 11u) << "no extension: the end";
    // Zero tells a name that ends in a dot apart from one without a dot, which gives the path's
    // length.
    EXPECT_EQ(ExtensionOffset("C:\\name."), 0u) << "a trailing dot";
    // A drive letter alone is enough to count as absolute, even without a backslash after it.
    EXPECT_TRUE(IsAbsolutePath("c:x"));
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("x\\y"));
}

class FileNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("house.qrb", "x");
        dir.write("Plan.QRB", "x");
        dir.write("notes.txt", "x");
        dir.write("README", "x");
        dir.write("sub/inner.qrb", "x");
        dir.write(".hidden.qrb", "x");
    }
    // The default extension has three states: a null pointer means none was given, an empty string
    // falls back to the filter's "txt", and other text is used itself.
    NameResult resolve(const std::string& typed, bool save, DWORD flags, const char* defExt = "qrb")
    {
        NameRequest r;
        r.folder = dir.win();
        r.typed = typed;
        r.save = save;
        r.flags = flags;
        r.hasDefaultExtension = defExt != nullptr;
        r.defaultExtension = defExt ? defExt : "";
        r.filterExtension = "txt";
        return ResolveName(r);
    }
    TempFolder dir;
};

TEST_F(FileNameTest, ListsFoldersFirstThenMatchingFiles)
{
    std::vector<FolderEntry> entries;
    // Folders are listed although "sub" does not match the pattern. Case counts neither for
    // matching nor for sorting: by byte values "Plan.QRB" would come before "house.qrb".
    ASSERT_TRUE(ListFolder(dir.win(), {"*.qrb"}, false, entries));
    std::vector<std::string> names;
    for (const FolderEntry& e : entries) names.push_back(e.name + (e.folder ? "\\" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"sub\\", "house.qrb", "Plan.QRB"}));
    ASSERT_TRUE(ListFolder(dir.win(), {"*.*"}, true, entries));
    // Five files, the hidden one included, and one folder. The vector still held three entries
    // from the first call, so a listing must replace them.
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_FALSE(ListFolder(dir.win("missing"), {"*.*"}, false, entries));
}

TEST_F(FileNameTest, OpenResolvesNamesFoldersAndPatterns)
{
    // The overwrite flag is set on purpose: it must not matter when opening, where existing files
    // are accepted without a question.
    const DWORD open = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // A name that exists as typed wins over the one with the extension added, so "README" stays as
    // it is while "house" becomes "house.qrb". "PLAN" finds "Plan.QRB" but the path keeps the
    // typed spelling.
    struct Case {
        std::string typed;
        NameAction action;
        std::string path;
    } cases[] = {
        {"house", NameAction::Accept, dir.win("house.qrb")},
        {"\"house.qrb\"", NameAction::Accept, dir.win("house.qrb")},
        {"PLAN", NameAction::Accept, dir.win("PLAN.qrb")},
        {"README", NameAction::Accept, dir.win("README")},
        {"sub", NameAction::Navigate, dir.win("sub")},
        {"sub\\..\\sub\\inner", NameAction::Accept, dir.win("sub\\inner.qrb")},
        {dir.win("house.qrb"), NameAction::Accept, dir.win("house.qrb")},
        {"*.txt", NameAction::Filter, dir.win()},
        {"sub\\*.q*", NameAction::Filter, dir.win("sub")},
        {"   ", NameAction::None, ""},
        {"missing", NameAction::Reject, ""},
        {"nowhere\\house.qrb", NameAction::Reject, ""},
        {"a<b", NameAction::Reject, ""},
    };
    for (const Case& c : cases) {
        NameResult r = resolve(c.typed, false, open);
        EXPECT_EQ(r.action, c.action) << c.typed;
        // The empty paths of the rejected rows are only fillers and are not compared.
        if (c.action != NameAction::Reject) {
            EXPECT_EQ(r.path, c.path) << c.typed;
        }
    }
    EXPECT_EQ(resolve("sub\\*.q*", false, open).pattern, "*.q*");
    EXPECT_NE(resolve("missing", false, open).message.find("missing.qrb"), std::string::npos);
    EXPECT_EQ(resolve("missing", false, OFN_HIDEREADONLY).action, NameAction::Accept) << "without must-exist";
    EXPECT_EQ(resolve("nowhere\\x", false, OFN_PATHMUSTEXIST).action, NameAction::Reject);
    // Without an extension to add, plain "notes" is looked for, and only "notes.txt" exists.
    EXPECT_EQ(resolve("notes", false, open, nullptr).action, NameAction::Reject) << "no default extension";
    EXPECT_EQ(resolve("notes", false, open, "").path, dir.win("notes.txt")) << "an empty one takes the filter's";
    EXPECT_EQ(resolve("house.", false, 0).path, dir.win("house")) << "a trailing dot asks for no extension";
}

TEST_F(FileNameTest, SaveAddsTheExtensionAndAsksBeforeOverwriting)
{
    const DWORD save = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    NameResult r = resolve("house", true, save);
    EXPECT_EQ(r.action, NameAction::AskOverwrite);
    EXPECT_EQ(r.path, dir.win("house.qrb"));
    EXPECT_NE(r.message.find("house.qrb"), std::string::npos);
    EXPECT_EQ(resolve("house", true, OFN_PATHMUSTEXIST).action, NameAction::Accept) << "no prompt asked for";
    // Opening accepts the existing "README" as typed. Saving goes for "README.qrb", which does not
    // exist yet, so there is no question either.
    r = resolve("README", true, save);
    EXPECT_EQ(r.path, dir.win("README.qrb")) << "saving always adds the extension";
    EXPECT_EQ(r.action, NameAction::Accept);
    EXPECT_EQ(resolve("new\\x", true, save).action, NameAction::Reject);
    // The folder "new" does not exist in either call; only OFN_PATHMUSTEXIST makes that a reason
    // to reject.
    EXPECT_EQ(resolve("new\\x", true, OFN_OVERWRITEPROMPT).action, NameAction::Accept);
}

}  // namespace
