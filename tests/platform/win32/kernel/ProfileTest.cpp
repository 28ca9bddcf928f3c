/*
 * Runs the private profile calls against real files in a temporary folder. Reads are checked for
 * matching, trimming, defaults, lists and truncation; writes for touching only the lines concerned
 * and for leaving the file alone when they are refused. The files are mostly laid down with
 * dir.write, reached by the calls through the Windows path from dir.win, and compared as raw bytes
 * with dir.read, so that a mistake shared by the reading and the writing calls would still show.
 * The last test repeats the calls with allocations refused one after another.
 */
#include "TempFolder.h"
#include "support/FailingNew.h"

#include "win32/kernel/LastError.h"
#include "win32/kernel/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

// Taking the array by reference keeps its length, so NULs inside the literal survive where a plain
// const char* would end at the first. Only the literal's own final NUL is dropped: bytes("a\0b")
// holds three characters.
template <size_t N>
std::string bytes(const char (&s)[N])
{
    return std::string(s, N - 1);
}

// Takes the length from the result, so a wrong count shows as a wrong string. The default "-" is
// no value in kSettings and therefore marks a key that was not found. Values over 255 characters
// would come back cut.
std::string get(const std::string& file, const char* section, const char* key, const char* def = "-")
{
    char buf[256];
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file.c_str());
    return std::string(buf, n);
}

// A settings file as an editor on Windows leaves it: CRLF, comments, odd lines.
const char* const kSettings =
    "; settings of the player\r\n"
    "[Main]\r\n"
    "lastWindowPos=1; 2; 3\r\n"
    "  Spaced Key  =  spaced value  \r\n"
    "Quoted=\"  kept blanks  \"\r\n"
    "this line is not a key\r\n"
    "\r\n"
    "[Global]\r\n"
    "ToolTipTiming=2\r\n"
    "[main]\r\n"
    "lastWindowPos=shadowed by the first section\r\n";

}  // namespace

TEST(Profile, ReadsWithoutCaseAndTrims)
{
    TempFolder dir;
    dir.write("Player.ini", kSettings);
    const std::string ini = dir.win("PLAYER.INI");
    // The file has both [Main] and [main], and whatever the spelling asked for, the first section
    // answers.
    EXPECT_EQ(get(ini, "MAIN", "LASTWINDOWPOS"), "1; 2; 3");
    EXPECT_EQ(get(ini, "main", "spaced key"), "spaced value");
    EXPECT_EQ(get(ini, "Main", "Quoted"), "  kept blanks  ");
    EXPECT_EQ(get(ini, "Main", "this line is not a key"), "-");
    // Defaults lose their trailing blanks, and a null default counts as an empty one.
    EXPECT_EQ(get(ini, "Main", "missing", "default   "), "default");
    EXPECT_EQ(get(ini, "Main", "missing", nullptr), "");
    EXPECT_EQ(get(dir.win("none.ini"), "Main", "x", "d"), "d");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Reading stops at the first character that is no digit, so "+7 apples" gives 7, and "x9"
    // gives 0 rather than the default. The default of 5 is for a key that is missing or has an
    // empty value.
    struct IntCase {
        const char* value;
        UINT expected;
    } ints[] = {{"42", 42}, {"-1", static_cast<UINT>(-1)}, {"+7 apples", 7}, {"x9", 0}, {"", 5}};
    for (const IntCase& c : ints) {
        // Each round overwrites the same key, so a failed write must end the test before the
        // previous round's value is read as this one's.
        ASSERT_TRUE(WritePrivateProfileStringA("Numbers", "n", c.value, ini.c_str()));
        EXPECT_EQ(GetPrivateProfileIntA("numbers", "N", 5, ini.c_str()), c.expected) << c.value;
    }
    EXPECT_EQ(GetPrivateProfileIntA("numbers", "missing", 5, ini.c_str()), 5u);
}

TEST(Profile, EnumeratesSectionsAndKeysWithWindowsTruncation)
{
    TempFolder dir;
    dir.write("p.ini", kSettings);
    const std::string ini = dir.win("p.ini");
    char buf[64];
    // A null section asks for the section names, each ended by a NUL, with one more NUL after the
    // last. The result leaves that last one out: 5 for "Main" and 7 for "Global" make 12, so n + 1
    // characters are compared. The second [main] is not listed again.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, ini.c_str());
    EXPECT_EQ(std::string(buf, n + 1), bytes("Main\0Global\0\0"));
    EXPECT_EQ(buf[n], 0);
    n = GetPrivateProfileStringA("MAIN", nullptr, nullptr, buf, sizeof buf, ini.c_str());
    EXPECT_EQ(std::string(buf, n), bytes("lastWindowPos\0Spaced Key\0Quoted\0"));

    char small[8];
    // Two of the eight bytes go to the closing NULs, so six of the list's twelve characters fit:
    // "Main", its NUL and "G".
    n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, small, sizeof small, ini.c_str());
    EXPECT_EQ(n, 6u);  // size - 2: the list was cut
    EXPECT_EQ(std::string(small, 8), bytes("Main\0G\0\0"));
    // A result of size - 1 does not tell a cut value from one that just fits: "1; 2; 3" has
    // exactly seven characters and arrives whole, while the quoted value below stops after seven.
    n = GetPrivateProfileStringA("Main", "lastWindowPos", "", small, sizeof small, ini.c_str());
    EXPECT_EQ(n, 7u);  // size - 1: the value was cut
    EXPECT_STREQ(small, "1; 2; 3");
    n = GetPrivateProfileStringA("Main", "Quoted", "", small, sizeof small, ini.c_str());
    EXPECT_EQ(n, 7u);
    EXPECT_STREQ(small, "  kept ");
}

TEST(Profile, WritesKeepEverythingElseByteForByte)
{
    TempFolder dir;
    dir.write("p.ini", kSettings);
    const std::string ini = dir.win("P.ini");
    // The three writes take different ways: a new value in an existing line, a new key after the
    // last one of its section, and a new section at the end of the file behind a blank line.
    ASSERT_TRUE(WritePrivateProfileStringA("MAIN", "LastWindowPos", "9; 9", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("global", "New", "1", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Language", "Current", "1031", ini.c_str()));
    EXPECT_EQ(dir.read("p.ini"),
              "; settings of the player\r\n"
              "[Main]\r\n"
              "lastWindowPos=9; 9\r\n"  // spelt as in the file
              "  Spaced Key  =  spaced value  \r\n"
              "Quoted=\"  kept blanks  \"\r\n"
              "this line is not a key\r\n"
              "\r\n"
              "[Global]\r\n"
              "ToolTipTiming=2\r\n"
              "New=1\r\n"
              "[main]\r\n"
              "lastWindowPos=shadowed by the first section\r\n"
              "\r\n"
              "[Language]\r\n"
              "Current=1031\r\n");

    // A null value deletes the key, a null key the whole section with its lines.
    ASSERT_TRUE(WritePrivateProfileStringA("main", "quoted", nullptr, ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("GLOBAL", nullptr, nullptr, ini.c_str()));
    EXPECT_EQ(get(ini, "Main", "Quoted"), "-");
    EXPECT_EQ(get(ini, "Global", "ToolTipTiming"), "-");
    EXPECT_EQ(dir.read("p.ini").find("[Global]"), std::string::npos);
    EXPECT_NE(dir.read("p.ini").find("this line is not a key\r\n"), std::string::npos);

    // Deleting from a missing file creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringA("a", "b", nullptr, dir.win("none.ini").c_str()));
    EXPECT_FALSE(dir.exists("none.ini"));
}

TEST(Profile, NewFilesAndRefusedWrites)
{
    TempFolder dir;
    const std::string ini = dir.win("new.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("Main", "a", "1", ini.c_str()));
    EXPECT_EQ(dir.read("new.ini"), "[Main]\r\na=1\r\n");

    // Values that could not be read back are refused, and the file stays as it was.
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "b", "two\r\nlines", ini.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A "=" would end the key early when read back, and a "]" would close the section name early.
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "b=c", "x", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Ma]in", "b", "x", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "b", "x", ini.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str()));  // flush
    EXPECT_EQ(dir.read("new.ini"), "[Main]\r\na=1\r\n");

    // A missing folder in a given path is not created, unlike the configuration folder below,
    // which the test never makes itself.
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "a", "1", dir.win("missing\\x.ini").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A bare file name lives in the program's configuration folder.
    ScopedEnv config("XDG_CONFIG_HOME", dir.host("config"));
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "addOns.ini"));
    EXPECT_EQ(dir.read("config/korvelin/addOns.ini"), "[S]\r\nk=v\r\n");
    EXPECT_EQ(get("addOns.ini", "s", "K"), "v");
}

TEST(Profile, ReplacesAtomicallyKeepingPermissions)
{
    TempFolder dir;
    dir.write("p.ini", "[A]\nx=1\n");  // Unix line ends stay Unix
    chmod(dir.host("p.ini").c_str(), 0640);
    struct stat before;
    stat(dir.host("p.ini").c_str(), &before);
    ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", dir.win("p.ini").c_str()));
    struct stat after;
    // The new file does not inherit the old one's mode by itself, so the 0640 set above shows
    // whether the write carried it over.
    stat(dir.host("p.ini").c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.read("p.ini"), "[A]\nx=1\ny=2\n");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.host())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    // An unchanged value does not rewrite the file.
    ASSERT_TRUE(WritePrivateProfileStringA("a", "Y", "2", dir.win("p.ini").c_str()));
    struct stat again;
    stat(dir.host("p.ini").c_str(), &again);
    // The same inode means that no new file was renamed into place.
    EXPECT_EQ(again.st_ino, after.st_ino);
}

TEST(Profile, DamagedFileIsReadAsFarAsPossibleAndNeverCut)
{
    TempFolder dir;
    // bytes() is needed for the NUL inside "bin\0ary". The line of 70000 characters stands before
    // [Tail], so a reader that gave up on long lines would not find "last".
    const std::string damaged = bytes("[Main]\nbefore=1\n\x01\x02garbage\xFF\xFE\n") + bytes("bin\0ary=2\n") + "[Broken\nafter=3\n" + std::string(70000, 'z') +
                                "\n[Tail]\nlast=4";  // no final line end
    dir.write("d.ini", damaged);
    const std::string ini = dir.win("d.ini");
    EXPECT_EQ(get(ini, "Main", "before"), "1");
    EXPECT_EQ(get(ini, "Broken", "after"), "3");  // a section line without ']' still names it
    EXPECT_EQ(get(ini, "Tail", "last"), "4");

    // The last line has no line end, so one must be added first; otherwise the new key would
    // become part of the value of "last".
    ASSERT_TRUE(WritePrivateProfileStringA("Tail", "added", "5", ini.c_str()));
    EXPECT_EQ(dir.read("d.ini"), damaged + "\nadded=5\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Main", "before", "6", ini.c_str()));
    std::string expected = damaged + "\nadded=5\n";
    // Eight bytes are swapped for eight, so everything else, the garbage, the NUL and the long
    // line included, has to come through the rewrite unchanged.
    expected.replace(expected.find("before=1"), 8, "before=6");
    EXPECT_EQ(dir.read("d.ini"), expected);

    // A file that exists but cannot be read is not replaced.
    std::filesystem::create_directory(dir.host("unreadable.ini"));
    // A folder under the file's name cannot be read as a file by anyone, whereas taking away read
    // permission would not stop root.
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "a", "1", dir.win("unreadable.ini").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.host("unreadable.ini")));
}

// Reads and writes of a settings file (a long one, whose read takes several blocks) made with each
// allocation refused in turn: a read gives the value, or the default with ERROR_NOT_ENOUGH_MEMORY;
// a write succeeds with the whole new file, or fails with ERROR_NOT_ENOUGH_MEMORY and leaves the
// file as it was, without a temporary file beside it. Nothing throws.
TEST(Profile, ReadsAndWritesThatMemoryRunsShortFor)
{
    using testsupport::CountedThreads;
    using testsupport::FailNthAllocation;
    TempFolder dir;
    const std::string text = std::string(kSettings) + "[Long]\r\n" + std::string(100000, 'z') + "=1\r\n";
    dir.write("p.ini", text);
    const std::string ini = dir.win("p.ini");

    struct Call {
        const char* name;
        std::function<bool()> call;  // true: done as with memory
        bool writes;
    };
    char buf[64] = {};
    const Call calls[] = {
        {"a string read",
         [&] {
             // The default has trailing blanks on purpose: even when the read fails for want of
             // memory, it must come back trimmed.
             const DWORD n = GetPrivateProfileStringA("Main", "lastWindowPos", "default  ", buf, sizeof buf, ini.c_str());
             // Compared without allocating: the refusals are on.
             if (std::string_view(buf, n) == "1; 2; 3")
                 return true;
             EXPECT_EQ("default", std::string_view(buf, n));
             return false;
         },
         false},
        {"a list read",
         [&] {
             const DWORD n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, ini.c_str());
             // The length is given because the list holds NULs: 5 + 7 + 5 characters for the three
             // names and one closing NUL make 18.
             if (std::string_view(buf, n + 1) == std::string_view("Main\0Global\0Long\0\0", 18))
                 return true;
             EXPECT_EQ(0u, n);
             EXPECT_EQ(0, buf[0]);
             return false;
         },
         false},
        {"a number read", [&] { return GetPrivateProfileIntA("Global", "ToolTipTiming", 9, ini.c_str()) == 2; }, false},
        {"a write", [&] { return WritePrivateProfileStringA("Global", "New", "1", ini.c_str()) != FALSE; }, true},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        uint64_t failures = 0;
        const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
            [&](uint64_t n) {
                // Laid down afresh for every run, since an earlier write may have added New=1 and
                // the next would then have nothing to change.
                dir.write("p.ini", text);
                bool done = false, refused = false;
                DWORD error = 0;
                {
                    // Allocations are refused only while this object lives. The inner block ends
                    // before the checks, which allocate themselves, and both the error code and
                    // the number of refusals are fetched before that.
                    const FailNthAllocation fail(n, false, CountedThreads::Calling);
                    // Cleared so that an error left by the previous run cannot pass for this
                    // one's.
                    SetLastError(0);
                    try {
                        done = c.call();
                        error = GetLastError();
                    } catch (const std::bad_alloc&) {
                        ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through the call";
                    }
                    refused = fail.Refused() > 0;
                }
                if (!done) {
                    ++failures;
                    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                    EXPECT_EQ(text, dir.read("p.ini")) << "allocation " << n;
                    // Shows that the failure left nothing behind that spoils the next call. For a
                    // write it also produces the file that the check for New=1 below expects.
                    EXPECT_TRUE(c.call()) << "allocation " << n << ": the call with memory";
                }
                if (c.writes) {
                    EXPECT_NE(dir.read("p.ini").find("ToolTipTiming=2\r\nNew=1\r\n"), std::string::npos) << "allocation " << n;
                }
                // The settings file is the only entry allowed, so a temporary file left by a
                // failed write would be counted here.
                EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.host()), {})) << "allocation " << n;
                return refused;
            },
            1000, 1, 5);
        // Without at least one failed call the sweep would have proved nothing about running short
        // of memory.
        EXPECT_GT(failures, 0u);
        EXPECT_EQ(failures, sweep.failedRuns);
    }
}
