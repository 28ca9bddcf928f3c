#include "TempFolder.h"
#include "support/FileClock.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/FileClock.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/PathResolve.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// A project written on Windows: its files name each other without regard to case.
class MixedCaseTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("Projekt/Texturen/Holz.JPG", "wood");
        dir.write("Projekt/Modelle/haus.3ds", "house");
        dir.write("Projekt/Gr\xC3\xB6\xC3\x9F" "e.txt", "size");  // "Größe.txt" in UTF-8 on disk
        dir.write("Projekt/dup/A.TXT", "upper");
        dir.write("Projekt/dup/a.txt", "lower");
    }
    TempFolder dir;
};

}  // namespace

TEST_F(MixedCaseTree, ResolvesEachComponentWithoutCase)
{
    struct Case {
        const char* asked;     // relative to the folder, Windows style, cp1252
        const char* expected;  // on disk, relative, UTF-8
    } cases[] = {
        {"Projekt\\Texturen\\Holz.JPG", "Projekt/Texturen/Holz.JPG"},  // as written
        {"PROJEKT\\texturen\\holz.jpg", "Projekt/Texturen/Holz.JPG"},
        {"projekt/MODELLE/Haus.3DS", "Projekt/Modelle/haus.3ds"},
        {"Projekt\\.\\Modelle\\..\\Texturen\\\\HOLZ.jpg", "Projekt/Texturen/Holz.JPG"},
        {"projekt\\GR\xD6\xDF" "E.TXT", "Projekt/Gr\xC3\xB6\xC3\x9F" "e.txt"},  // Ö is the capital of ö in 1252
        {"PROJEKT\\gr\xF6\xDF" "e.txt", "Projekt/Gr\xC3\xB6\xC3\x9F" "e.txt"},
        {"projekt\\Dup\\a.Txt", "Projekt/dup/A.TXT"},  // two candidates: the first in byte order
        {"Projekt\\dup\\a.txt", "Projekt/dup/a.txt"},  // an exact name always wins
    };
    for (const Case& c : cases) {
        korvelin::ResolvedPath r = korvelin::ResolvePath(dir.win(c.asked));
        EXPECT_TRUE(r.exists) << c.asked;
        EXPECT_EQ(r.host, dir.host(c.expected)) << c.asked;
    }
    // Under a scope the ways found to the folders are taken again: the same files are found.
    {
        korvelin::PathLookupScope scope;
        for (int round = 0; round < 2; ++round)
            for (const Case& c : cases) {
                korvelin::ResolvedPath r = korvelin::ResolvePath(dir.win(c.asked));
                EXPECT_TRUE(r.exists) << c.asked;
                EXPECT_EQ(r.host, dir.host(c.expected)) << c.asked;
            }
        korvelin::ResolvedPath missing = korvelin::ResolvePath(dir.win("PROJEKT\\TEXTUREN\\NEU.JPG"));
        EXPECT_FALSE(missing.exists);
        EXPECT_TRUE(missing.parentExists);
        EXPECT_EQ(missing.host, dir.host("Projekt/Texturen/NEU.JPG"));
    }
    // Wide paths, as the image layer passes them.
    korvelin::ResolvedPath w = korvelin::ResolveWidePath(korvelin::AnsiToWide(dir.win("projekt\\texturen\\HOLZ.JPG")));
    EXPECT_EQ(w.host, dir.host("Projekt/Texturen/Holz.JPG"));
}

TEST_F(MixedCaseTree, MissingPartsStayAsWrittenAndSayWhatIsMissing)
{
    korvelin::ResolvedPath newFile = korvelin::ResolvePath(dir.win("PROJEKT\\texturen\\Neu.png"));
    EXPECT_FALSE(newFile.exists);
    EXPECT_TRUE(newFile.parentExists);  // can be created there
    EXPECT_EQ(newFile.host, dir.host("Projekt/Texturen/Neu.png"));
    EXPECT_EQ(newFile.error, ERROR_FILE_NOT_FOUND);

    // Only letters that are each other's case match: no ASCII spelling of an umlaut.
    for (const char* asked : {"projekt\\GROSSE.TXT", "projekt\\GRoSSE.TXT", "projekt\\gro\xDF" "e.txt"})
        EXPECT_FALSE(korvelin::ResolvePath(dir.win(asked)).exists) << asked;

    korvelin::ResolvedPath noFolder = korvelin::ResolvePath(dir.win("projekt\\Fehlt\\x.png"));
    EXPECT_FALSE(noFolder.parentExists);
    EXPECT_EQ(noFolder.error, ERROR_PATH_NOT_FOUND);

    korvelin::ResolvedPath fileAsFolder = korvelin::ResolvePath(dir.win("projekt\\modelle\\haus.3ds\\x"));
    EXPECT_FALSE(fileAsFolder.exists);
    EXPECT_EQ(fileAsFolder.error, ERROR_PATH_NOT_FOUND);

    EXPECT_EQ(korvelin::ResolvePath("\\\\server\\share\\file.qrb").error, ERROR_BAD_NETPATH);
    EXPECT_EQ(korvelin::ResolvePath("").error, ERROR_PATH_NOT_FOUND);
}

TEST_F(MixedCaseTree, FilesAddedRenamedOrRemovedRightAfterALookUpShowInTheNext)
{
    // Folder listings may be kept between look-ups; changes made at once must still be seen.
    const std::string asked = dir.win("PROJEKT\\TEXTUREN\\STEIN.JPG");
    EXPECT_FALSE(korvelin::ResolvePath(asked).exists);
    dir.write("Projekt/Texturen/Stein.jpg", "stone");
    korvelin::ResolvedPath added = korvelin::ResolvePath(asked);
    EXPECT_TRUE(added.exists);
    EXPECT_EQ(added.host, dir.host("Projekt/Texturen/Stein.jpg"));

    std::filesystem::rename(dir.host("Projekt/Texturen/Stein.jpg"), dir.host("Projekt/Texturen/STEIN.jpg"));
    EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/Texturen/STEIN.jpg"));

    std::filesystem::remove(dir.host("Projekt/Texturen/STEIN.jpg"));
    EXPECT_FALSE(korvelin::ResolvePath(asked).exists);
}

TEST_F(MixedCaseTree, KeptWaysToFoldersFollowChangesOfEveryFolderOnTheWay)
{
    // Folders count as settled at once, so that the ways just walked are kept.
    korvelin::SetFolderSettleTime(0);
    struct Restore {
        ~Restore() { korvelin::SetFolderSettleTime(korvelin::kFileSettledNanoseconds); }
    } restore;
    const std::string asked = dir.win("PROJEKT\\TEXTUREN\\HOLZ.JPG");
    EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/Texturen/Holz.JPG"));
    // Another name in the same folder goes the kept way.
    korvelin::ResolvedPath missing = korvelin::ResolvePath(dir.win("PROJEKT\\TEXTUREN\\NEU.JPG"));
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.parentExists);
    EXPECT_EQ(missing.host, dir.host("Projekt/Texturen/NEU.JPG"));
    EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/Texturen/Holz.JPG"));

    // A folder spelt as asked appears in the middle of the way: an exact name wins.
    testsupport::WaitForTheFileClockToPass(dir.host(), dir.host("Projekt"));
    dir.write("Projekt/TEXTUREN/Holz.JPG", "other wood");
    EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/TEXTUREN/Holz.JPG"));
    std::filesystem::remove_all(dir.host("Projekt/TEXTUREN"));
    EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/Texturen/Holz.JPG"));

    // ... and at the top of it.
    testsupport::WaitForTheFileClockToPass(dir.host(), dir.host("Projekt"));
    dir.write("PROJEKT/TEXTUREN/holz.jpg", "top");
    EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("PROJEKT/TEXTUREN/holz.jpg"));
    std::filesystem::remove_all(dir.host("PROJEKT"));

    // Within a scope the way found stands; once it ends, the change shows.
    {
        korvelin::PathLookupScope scope;
        EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/Texturen/Holz.JPG"));
        testsupport::WaitForTheFileClockToPass(dir.host(), dir.host("Projekt"));
        dir.write("Projekt/TEXTUREN/Holz.JPG", "other wood");
        EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/Texturen/Holz.JPG"));
    }
    EXPECT_EQ(korvelin::ResolvePath(asked).host, dir.host("Projekt/TEXTUREN/Holz.JPG"));
    std::filesystem::remove_all(dir.host("Projekt/TEXTUREN"));

    // A folder on the way renamed.
    testsupport::WaitForTheFileClockToPass(dir.host(), dir.host("Projekt/Texturen"));
    std::filesystem::rename(dir.host("Projekt/Texturen"), dir.host("Projekt/Bilder"));
    EXPECT_FALSE(korvelin::ResolvePath(asked).exists);
    EXPECT_TRUE(korvelin::ResolvePath(dir.win("projekt\\BILDER\\holz.jpg")).exists);
}

TEST(PathMapping, DrivesRootsAndRelativePaths)
{
    EXPECT_EQ(korvelin::HostPathOf("C:\\usr\\share\\a.txt"), "/usr/share/a.txt");
    EXPECT_EQ(korvelin::HostPathOf("d:/usr/share/"), "/usr/share");
    EXPECT_EQ(korvelin::HostPathOf("\\usr\\..\\..\\etc"), "/etc");
    EXPECT_EQ(korvelin::HostPathOf("\\\\?\\C:\\tmp"), "/tmp");
    EXPECT_EQ(korvelin::HostPathOf("/tmp/M\xFC" "ller"), "/tmp/M\xC3\xBC" "ller");
    EXPECT_EQ(korvelin::HostPathOf("\\\\server\\share"), "");
    char* cwd = getcwd(nullptr, 0);
    EXPECT_EQ(korvelin::HostPathOf("C:sub\\x"), std::string(cwd) + "/sub/x");
    EXPECT_EQ(korvelin::HostPathOf("sub/x"), std::string(cwd) + "/sub/x");
    free(cwd);

    EXPECT_EQ(korvelin::WindowsPathOf("/usr/bin/player"), "C:\\usr\\bin\\player");
    EXPECT_EQ(korvelin::WindowsPathOf("/"), "C:\\");
    EXPECT_EQ(korvelin::WindowsPathOf("/home/M\xC3\xBC" "ller"), "C:\\home\\M\xFC" "ller");
    EXPECT_EQ(korvelin::HostPathOf(korvelin::WindowsPathOf("/opt/a b/c")), "/opt/a b/c");
}
