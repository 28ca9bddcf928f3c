/*
 * Drives the Windows registry calls against a text store file and checks what callers get back,
 * what lands on disk, and which desktop files a file-type registration produces. A fixture gives
 * each test its own folders and environment, and small helpers write and query values through the
 * same calls as real callers. The first tests cover the file format, access masks, unwritable and
 * damaged stores, and the desktop output. The later ones repeat one call with a different
 * allocation refused per run, then compare the store file before and after and try again with
 * memory. They rely on texts and expected contents being built before the refusal starts.
 */
#include "TempFolder.h"
#include "support/FailingNew.h"

#include "win32/kernel/DesktopIntegration.h"
#include "win32/kernel/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

// A private home: the store and the desktop files go to temporary folders, and the desktop
// database tools are stand-ins that note how they were called.
class RegistryHome : public ::testing::Test {
protected:
    RegistryHome()
        : config_("XDG_CONFIG_HOME", home.host("config")),
          data_("XDG_DATA_HOME", home.host("data")),
          path_("PATH", home.host("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
    {
        // Each script appends its own path and arguments as one line, so the log shows which tools
        // ran, in which order and how often. A PATH search only runs files with the execute bit,
        // hence the chmod.
        for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
            home.write(std::string("bin/") + tool, "#!/bin/sh\necho \"$0 $*\" >> \"" + home.host("tools.log") + "\"\n");
            chmod(home.host(std::string("bin/") + tool).c_str(), 0755);
        }
    }

    // Reads the file anew on each call, so a test can compare its contents before and after a
    // change.
    std::string store() const { return home.read("config/korvelin/registry.reg"); }

    // Declared before the ScopedEnv members because members are built in declaration order: their
    // initialisers already ask it for paths. Destruction runs the other way, so the folder
    // outlives them.
    TempFolder home;

private:
    ScopedEnv config_, data_, path_;
};

// The size counts the terminating null, as REG_SZ data does; an empty text is therefore stored as
// one byte, not none. A null name addresses the key's default value.
LONG setString(HKEY key, const char* name, const std::string& text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LONG setDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Failures come back as marker texts, so a test can compare the result in one step and still tell
// a missing key from a missing or non-string value. The buffer holds 299 characters and the null;
// a longer text ends as "<no value>".
std::string queryString(HKEY root, const char* subKey, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buf[300];
    DWORD size = sizeof buf, type = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return "<no value>";
    // The reported size includes the null, which is dropped here. Without the test for zero, size
    // - 1 would wrap to a huge unsigned length.
    return std::string(buf, size ? size - 1 : 0);
}

// The file-type registration as the player writes it at start, the open command last.
void registerFileType(const std::string& exe, const std::string& icon, const std::function<void()>& beforeCommand = {})
{
    // Handles stay open from parent to child because each subkey is created relative to the one
    // above it. ASSERT_EQ leaves only this helper, not the test that called it.
    HKEY ext = nullptr, type = nullptr, sub = nullptr, shell = nullptr, open = nullptr, command = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".qrb", 0, nullptr, REG_OPTION_NON_VOLATILE, 0x2001F, nullptr, &ext,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(setString(ext, nullptr, "qrb_file"), ERROR_SUCCESS);
    RegCloseKey(ext);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, nullptr, 0, 0x2001F, nullptr, &type, nullptr), ERROR_SUCCESS);
    setString(type, nullptr, "QRB Internet Objekt");
    setDword(type, "BrowserFlags", 8);
    setDword(type, "EditFlags", 0);
    RegCreateKeyExA(type, "DefaultIcon", 0, nullptr, 0, 0x2001F, nullptr, &sub, nullptr);
    setString(sub, nullptr, icon);
    RegCreateKeyExA(type, "shell", 0, nullptr, 0, 0x2001F, nullptr, &shell, nullptr);
    RegCreateKeyExA(shell, "open", 0, nullptr, 0, 0x2001F, nullptr, &open, nullptr);
    RegCreateKeyExA(open, "command", 0, nullptr, 0, 0x2001F, nullptr, &command, nullptr);
    // At this point everything but the open command is stored, which lets a caller check that
    // nothing was published from a half-made registration.
    if (beforeCommand)
        beforeCommand();
    // The program path is quoted because it may contain spaces, and so is %1, the placeholder for
    // the opened file.
    EXPECT_EQ(setString(command, nullptr, "\"" + exe + "\" \"%1\""), ERROR_SUCCESS);
    for (HKEY k : {command, open, shell, sub, type})
        RegCloseKey(k);
}

}  // namespace

// Checks both directions: what the calls write as text, and what they return from that text. The
// file is compared as a whole, so a changed order, escape or blank line fails too.
TEST_F(RegistryHome, ValuesRoundTripThroughTheStoreFile)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Only the deepest key is named, yet the two missing parents are created with it; the expected
    // file below has a section for each of the three.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvelin\\Player", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The bytes F6 DF are ö and ß in the Windows code page and become C3 B6 C3 9F, their UTF-8
    // form, in the file. The literal is split before the "e" because that letter would otherwise
    // be read as a further hex digit.
    EXPECT_EQ(setString(key, nullptr, "Gr\xF6\xDF" "e \"1\" \\ C:\\Temp"), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "Flags", 0x12345678), ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 0xFF};
    EXPECT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
    // Eight characters and the null make nine bytes, matching the nine pairs after hex(2) in the
    // file; the 2 is the number of REG_EXPAND_SZ. The text is stored unexpanded.
    const char expand[] = "%HOME%\\x";
    EXPECT_EQ(RegSetValueExA(key, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand),
              ERROR_SUCCESS);
    // A REG_DWORD must be exactly four bytes. The refused value leaves no trace: the expected file
    // has no "Bad" line.
    EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, blob, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    EXPECT_EQ(store(),
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Korvelin]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Korvelin\\Player]\n"
              "@=\"Gr\xC3\xB6\xC3\x9F" "e \\\"1\\\" \\\\ C:\\\\Temp\"\n"
              "\"Flags\"=dword:12345678\n"
              "\"Blob\"=hex:00,01,ff\n"
              "\"Path\"=hex(2):25,48,4f,4d,45,25,5c,78,00\n\n");

    // Read back, names without regard to case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\korvelin\\PLAYER", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "software\\korvelin\\player", nullptr), "Gr\xF6\xDF" "e \"1\" \\ C:\\Temp");
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "flags", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 0x12345678u);
    // With no data buffer the call only reports type and needed size, here nine bytes, so a caller
    // can allocate before asking again.
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(size, sizeof expand);
    // Two bytes are too few for the three-byte blob: the call answers ERROR_MORE_DATA and still
    // sets size to the 3 that are needed.
    BYTE small[2];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // Another program's change to the file is seen at once.
    home.write("config/korvelin/registry.reg", "[HKEY_CURRENT_USER\\Other]\n@=\"changed\"\n");
    // The file's new contents replace what was known before, rather than being merged with it:
    // "Other" appears and "Software" is gone.
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Other", nullptr), "changed");
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Software", nullptr), "<no key>");
}

// Rights belong to the handle, not to the key: the same key is opened with different masks, and
// each call is judged by the mask its handle was opened with.
TEST_F(RegistryHome, AccessMasksAreChecked)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    DWORD disposition = 0;
    // The lower-case name finds the key made as "Test", so creating it reports an existing key.
    // The requested KEY_READ still applies, and neither a value nor a subkey can be made through
    // this handle.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "test", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(setDword(key, "x", 1), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(sub, nullptr);
    RegCloseKey(key);

    // The reverse case: a handle with KEY_SET_VALUE alone may write a value but not ask for it,
    // not even for its size.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Test", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "x", 1), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is no longer known, so closing it twice is reported. The predefined roots
    // are different: closing one succeeds.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);

    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_PERFORMANCE_DATA, "Any", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Volatile keys are refused outright, so a caller is not left believing that a key in the file
    // will vanish by itself.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x4321), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

// Write access is refused when the key is opened or created, so a caller learns of an unwritable
// store before it sets a value.
TEST_F(RegistryHome, UnwritableStoreRefusesWriteAccess)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // The store's folder turns into a file: nobody (not even root) can write there.
    std::filesystem::rename(home.host("config/korvelin"), home.host("config/moved"));
    home.write("config/korvelin", "not a folder");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, KEY_READ | KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".qrb", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(home.read("config/korvelin"), "not a folder");

    // A store file that cannot be read is never replaced.
    std::filesystem::remove(home.host("config/korvelin"));
    // A folder in the place of the file makes reading fail in a way that differs from a missing
    // file. Taking it for an empty store would lead to writing a new one over it.
    std::filesystem::create_directories(home.host("config/korvelin/registry.reg"));
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".qrb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_directory(home.host("config/korvelin/registry.reg")));
}

TEST_F(RegistryHome, DamagedStoreIsReadAsFarAsPossibleAndNothingIsLost)
{
    // Each damaged line tests a different case: text before the first key, an unfinished type, a
    // bad hex digit, a key line with no closing bracket, an unknown root and a last line with no
    // line end. Good entries stand between them to show that reading goes on.
    const std::string damaged =
        "garbage before any key\n"
        "[HKEY_CURRENT_USER\\Keep]\n"
        "\"Good\"=dword:00000001\n"
        "\"Cut\"=dwo\n"
        "\"Bad\"=hex:0g\n"
        "[HKEY_CURRENT_USER\\Unclosed\n"
        "\"Moved\"=dword:00000003\n"
        "[HKEY_NOWHERE\\x]\n"
        "\"Lost\"=\"kept\"\n"
        "[HKEY_CURRENT_USER\\After]\n"
        "@=\"still read\"";  // no final line end
    home.write("config/korvelin/registry.reg", damaged);
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "After", nullptr), "still read");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keep", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    // A value that cannot be parsed is answered as missing, although its line is kept in the file.
    EXPECT_EQ(RegQueryValueExA(key, "Cut", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A key line without its closing bracket: its values are no value of the key before it.
    EXPECT_EQ(RegQueryValueExA(key, "Moved", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // This write makes the store rewrite its file, the moment at which lines it did not understand
    // could be dropped.
    EXPECT_EQ(setDword(key, "New", 2), ERROR_SUCCESS);
    RegCloseKey(key);

    // The lines are looked for one by one, so their order in the file is left open. "Moved" is the
    // exception: it is searched together with its unclosed key line, because apart from it the
    // value would fall to another key.
    const std::string rewritten = store();
    for (const char* line : {"garbage before any key\n", "\"Cut\"=dwo\n", "\"Bad\"=hex:0g\n",
                             "[HKEY_CURRENT_USER\\Unclosed\n\"Moved\"=dword:00000003\n", "[HKEY_NOWHERE\\x]\n",
                             "\"Lost\"=\"kept\"\n", "\"New\"=dword:00000002\n", "@=\"still read\"\n"})
        EXPECT_NE(rewritten.find(line), std::string::npos) << line;
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "After", nullptr), "still read");
    // Asked again after the rewrite: keeping the damaged lines must not have turned "Moved" into a
    // value of "Keep".
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keep", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "Moved", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryHome, FileTypeRegistrationWritesTheDesktopFiles)
{
    const std::string exe = "C:\\opt\\Korvelin Player\\player.exe";
    home.write("icons/qrb.png", "png");
    // The icon is registered in upper case with an index, while the file on disk is lower case.
    // The expected Icon line names the real file, without ",0".
    const std::string icon = home.win("icons\\QRB.PNG") + ",0";

    registerFileType(exe, icon, [&] {
        EXPECT_FALSE(home.exists("data/applications/korvelin-qrb-file.desktop"));  // not complete yet
    });

    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, "qrb_file\\shell\\open\\command", nullptr), "\"" + exe + "\" \"%1\"");
    // The pieces come from different keys: "qrb_file" gives the type name x-qrb-file, its default
    // value the comment, and ".qrb" the glob pattern.
    EXPECT_EQ(home.read("data/mime/packages/korvelin-qrb-file.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-qrb-file\">\n"
              "    <comment>QRB Internet Objekt</comment>\n"
              "    <glob pattern=\"*.qrb\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    // The command "C:\opt\Korvelin Player\player.exe" "%1" loses its drive and turns its
    // backslashes; the quotes stay because of the space, and "%1" becomes %f. Name is the
    // program's file name without its extension.
    EXPECT_EQ(home.read("data/applications/korvelin-qrb-file.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=player\n"
              "Comment=QRB Internet Objekt\n"
              "Exec=\"/opt/Korvelin Player/player.exe\" %f\n"
              "Icon=" + home.host("icons/qrb.png") + "\n"
              "MimeType=application/x-qrb-file;\n"
              "NoDisplay=true\n"
              "Terminal=false\n");
    // One line per tool, the MIME database first, each given the folder it has to index. The exact
    // match also shows that the earlier steps of the registration ran no tool.
    EXPECT_EQ(home.read("tools.log"), home.host("bin/update-mime-database") + " " + home.host("data/mime") + "\n" +
                                          home.host("bin/update-desktop-database") + " " + home.host("data/applications") + "\n");

    // Writing the same registration again changes nothing and runs no tool.
    HKEY command = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file\\shell\\open\\command", 0, KEY_SET_VALUE, &command), ERROR_SUCCESS);
    setString(command, nullptr, "\"" + exe + "\" \"%1\"");
    RegCloseKey(command);
    const std::string log = home.read("tools.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// The first command needs no quotes once converted, so they go. In the second the $ forces quotes
// and a backslash, %L becomes %f and the plain percent sign is doubled. In the type name letters
// turn to lower case, and the space and the "!" each become a hyphen.
TEST(DesktopIntegration, ExecLinesAndMimeNames)
{
    EXPECT_EQ(korvelin::DesktopExecFor("\"C:\\usr\\bin\\player\" \"%1\""), "/usr/bin/player %f");
    EXPECT_EQ(korvelin::DesktopExecFor("C:\\a$b\\p.exe /open %L 100%"), "\"/a\\$b/p.exe\" /open %f 100%%");
    EXPECT_EQ(korvelin::MimeTypeFor("QRB File!"), "application/x-qrb-file-");
}

namespace {

using testsupport::AllocationSweep;
using testsupport::CountedThreads;
using testsupport::FailNthAllocation;
using testsupport::SweepAllocationFailures;

// Temporary files that a replacement of the store left beside it.
int leftovers(const TempFolder& home)
{
    // The comparison adds 0 for the store file itself and 1 for each other entry, so a clean
    // replacement gives 0.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.host("config/korvelin")))
        n += entry.path().filename().string() != "registry.reg";
    return n;
}

// A call made with the n-th allocation refused: its answer, and a failure where it threw.
LONG refusing(uint64_t n, bool& refused, const std::function<LONG()>& call)
{
    // Starts at -1, which is neither success nor ERROR_NOT_ENOUGH_MEMORY, so a call that threw
    // also fails the caller's check of the code.
    LONG rc = -1;
    const FailNthAllocation fail(n, false, CountedThreads::Calling);
    try {
        rc = call();
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through the call";
    }
    // False means that the call finished before reaching its n-th allocation; the sweeps are
    // handed this answer for each run.
    refused = fail.Refused() > 0;
    return rc;
}

}  // namespace

// Each change of the store made with each allocation refused in turn: ERROR_NOT_ENOUGH_MEMORY with
// the store's file as it was (no temporary file left) and the change not seen by the next call, or
// success with the whole new file; the same change with memory then succeeds.
TEST_F(RegistryHome, AChangeThatMemoryRunsShortForLeavesTheStoreAsItWas)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvelin\\Player", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setString(key, "Zuletzt", "C:\\Häuser\\Musterhaus.qrb"), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key, "Fenster", 3), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string base = store();

    // Each change names what it changes by the run's number, made before the run's refusals.
    struct Change {
        const char* name;
        // Gives each run a text of its own, so a change left over from an earlier run cannot pass
        // for this one's.
        std::function<std::string(uint64_t n)> text;
        std::function<LONG(const std::string& text)> make;
        std::function<bool(const std::string& text)> seen;  // whether the next call sees it
    };
    const Change changes[] = {
        {"a value replaced", [](uint64_t n) { return "C:\\Häuser\\Haus " + std::to_string(n) + ".qrb"; },
         [](const std::string& text) {
             HKEY k = nullptr;
             LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvelin\\Player", 0, KEY_SET_VALUE, &k);
             if (rc == ERROR_SUCCESS) {
                 rc = RegSetValueExA(k, "Zuletzt", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1));
                 // The key is closed whatever the set call answered, and rc keeps the answer of
                 // the set call, not that of the close.
                 RegCloseKey(k);
             }
             return rc;
         },
         [](const std::string& text) {
             return queryString(HKEY_CURRENT_USER, "Software\\Korvelin\\Player", "Zuletzt") == text;
         }},
        {"a key made", [](uint64_t n) { return "Software\\Korvelin\\Neu " + std::to_string(n); },
         [](const std::string& text) {
             HKEY k = nullptr;
             // A failed creation must also leave the handle null, which the else branch checks.
             LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, text.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
             if (rc == ERROR_SUCCESS)
                 RegCloseKey(k);
             else
                 EXPECT_EQ(nullptr, k);
             return rc;
         },
         [](const std::string& text) {
             HKEY k = nullptr;
             const bool found = RegOpenKeyExA(HKEY_CURRENT_USER, text.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS;
             if (found)
                 RegCloseKey(k);
             return found;
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        uint64_t failures = 0;
        const AllocationSweep sweep = SweepAllocationFailures(
            [&](uint64_t n) {
                // Each run starts from the same store, put in place as a new file (which the store
                // tells from the one it wrote last by its inode).
                home.write("config/korvelin/base.reg", base);
                std::filesystem::rename(home.host("config/korvelin/base.reg"), home.host("config/korvelin/registry.reg"));
                // Both strings are made before refusing() starts counting, so their own
                // allocations are not among those refused.
                const std::string before = store(), text = change.text(n);
                bool refused = false;
                const LONG rc = refusing(n, refused, [&] { return change.make(text); });
                // Success is accepted even when an allocation was refused, provided that the file
                // changed and the next call sees the change.
                if (rc == ERROR_SUCCESS) {
                    EXPECT_NE(before, store()) << "allocation " << n;
                    EXPECT_TRUE(change.seen(text)) << "allocation " << n;
                } else {
                    ++failures;
                    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, rc) << "allocation " << n;
                    EXPECT_EQ(before, store()) << "allocation " << n;
                    EXPECT_FALSE(change.seen(text)) << "allocation " << n;
                    // The same change is made again without refusals, which shows that the failed
                    // attempt left nothing behind, in memory or on disk, that blocks it.
                    EXPECT_EQ(ERROR_SUCCESS, change.make(text)) << "allocation " << n << ": the change with memory";
                    EXPECT_TRUE(change.seen(text)) << "allocation " << n;
                }
                EXPECT_EQ(0, leftovers(home)) << "allocation " << n;
                // Holds for both changes and both outcomes: the value is either the original or a
                // "Haus" with the run's number, and both begin with this folder.
                EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Software\\Korvelin\\Player", "Zuletzt").rfind("C:\\Häuser\\", 0), 0u);
                return refused;
            },
            1000, 1, 5);
        EXPECT_GT(failures, 0u);
        // An equal count shows that no refused run was passed off as a success, and that errors
        // came only from refusals.
        EXPECT_EQ(failures, sweep.failedRuns);
    }
}

// A store that another program changed, read with each allocation refused in turn:
// ERROR_NOT_ENOUGH_MEMORY or the value; the next read with memory gives the value (a read that
// memory ran short for is not taken for a store that cannot be read, nor for an empty one).
TEST_F(RegistryHome, AReadThatMemoryRunsShortForIsReadAgain)
{
    uint64_t failures = 0;
    const AllocationSweep sweep = SweepAllocationFailures(
        [&](uint64_t n) {
            // A longer value each time: the store sees a file of another size and reads it.
            const std::string value(n, 'x');
            // Written before the refusals begin, so the next call has a changed file to read. Run
            // 3, for example, stores "xxx".
            home.write("config/korvelin/registry.reg", "[HKEY_CURRENT_USER\\Other]\n@=\"" + value + "\"\n\"Zahl\"=dword:00000007\n");
            bool refused = false;
            char buf[2048] = {};
            const LONG rc = refusing(n, refused, [&] {
                HKEY k = nullptr;
                LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Other", 0, KEY_QUERY_VALUE, &k);
                // An error may come from opening the key or from the query after it; both are
                // passed on, and the key is closed only if it was opened.
                if (rc != ERROR_SUCCESS)
                    return rc;
                DWORD size = sizeof buf;
                rc = RegQueryValueExA(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
                RegCloseKey(k);
                return rc;
            });
            if (rc == ERROR_SUCCESS) {
                EXPECT_EQ(value, buf) << "allocation " << n;
            } else {
                ++failures;
                EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, rc) << "allocation " << n;
            }
            // Asked after failed and successful runs alike, now with memory: the full value must
            // come back though the file was not touched again.
            EXPECT_EQ(value, queryString(HKEY_CURRENT_USER, "Other", nullptr)) << "allocation " << n;
            return refused;
        },
        1000, 1, 5);
    EXPECT_GT(failures, 0u);
    EXPECT_EQ(failures, sweep.failedRuns);
}

// The registration's last value set with each allocation refused in turn: the value is stored, or
// the call answers ERROR_NOT_ENOUGH_MEMORY with the store as it was; each desktop file is the whole
// one or not there, and a refresh with memory writes what was left out.
TEST_F(RegistryHome, DesktopFilesThatMemoryRanShortForAreWrittenByARefresh)
{
    const std::string exe = "C:\\opt\\Korvelin Player\\player.exe";
    home.write("icons/qrb.png", "png");
    registerFileType(exe, home.win("icons\\QRB.PNG") + ",0");
    const char* const files[] = {"data/mime/packages/korvelin-qrb-file.xml", "data/applications/korvelin-qrb-file.desktop"};
    // The files from a registration with enough memory serve as the reference. They must not be
    // empty, or the comparisons below would prove nothing.
    std::string whole[2];
    for (int i = 0; i < 2; ++i) {
        whole[i] = home.read(files[i]);
        ASSERT_FALSE(whole[i].empty());
    }
    const std::string command = "\"" + exe + "\" \"%1\"";
    uint64_t failures = 0, left = 0;
    const AllocationSweep sweep = SweepAllocationFailures(
        [&](uint64_t n) {
            // Both files are removed first, so one found after the call was written by this run.
            for (const char* f : files)
                std::filesystem::remove(home.host(f));
            const std::string before = store();
            bool refused = false;
            const LONG rc = refusing(n, refused, [&] {
                HKEY k = nullptr;
                LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file\\shell\\open\\command", 0, KEY_SET_VALUE, &k);
                if (rc == ERROR_SUCCESS) {
                    // The command equals the one already stored, so the setup stays the same from
                    // run to run; what the call has to restore is the desktop files.
                    rc = setString(k, nullptr, command);
                    RegCloseKey(k);
                }
                return rc;
            });
            if (rc != ERROR_SUCCESS) {
                ++failures;
                EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, rc) << "allocation " << n;
                EXPECT_EQ(before, store()) << "allocation " << n;
            }
            bool missing = false;
            for (int i = 0; i < 2; ++i) {
                // A file may be absent after a refusal, but one that exists must match the
                // reference in full; a partly written file fails here.
                if (home.exists(files[i]))
                    EXPECT_EQ(whole[i], home.read(files[i])) << "allocation " << n << ": " << files[i];
                else
                    missing = true;
            }
            // Counts the runs where the call reported success but at least one desktop file is
            // missing: the value counts as stored even if the step after it ran short.
            left += rc == ERROR_SUCCESS && missing;
            // The refresh needs only the type's name and takes the rest from the store, so it can
            // make up for a skipped step without setting a value again.
            EXPECT_TRUE(korvelin::RefreshDesktopFileType("qrb_file")) << "allocation " << n;
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(whole[i], home.read(files[i])) << "allocation " << n << ": " << files[i];
            EXPECT_EQ(command, queryString(HKEY_CLASSES_ROOT, "qrb_file\\shell\\open\\command", nullptr));
            return refused;
        },
        2000, 1, 5);
    EXPECT_GT(failures, 0u);
    EXPECT_GT(left, 0u);  // values stored whose desktop step memory ran short for
    // At most, not equal as in the other sweeps: a refusal during the desktop step is a refused
    // run, yet the call still answers success.
    EXPECT_LE(failures, sweep.failedRuns);
}
