// The start-up, exit and language modules of a framework application look for files beside the
// executable: these tests run in a copy of this program placed in a temporary folder.
#include "FrameworkTestSupport.h"

#include "framework/core/FrameworkStartup.h"
#include "framework/core/IABScope.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/ModuleState.h"
#include "win32/kernel/Modules.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>

using namespace fwtest;

namespace {

namespace fs = std::filesystem;

// The folder comes from the kernel's link to the running program and not from the working
// directory, so in a copy it is the folder of the copy.
fs::path ownFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }
std::string ownFolderWin() { return korvelin::WindowsPathOf(ownFolder().string()); }

// Reads up to the end of the stream without asking for the size first, which also works for files
// under /proc that report a size of zero. A file that does not open gives an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read by the next one.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Writes the lowest byte first whatever the byte order of the machine: 0x1234 becomes 34 12 00 00.
void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A shell link whose link information names `target` as a local path.
std::string shellLink(const std::string& target)
{
    std::string link;
    putU32(link, 0x4C);
    const unsigned char linkClass[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    link.append(reinterpret_cast<const char*>(linkClass), 16);
    putU32(link, 0x2);  // link information, no item list
    // Size, class identifier and flags take 4 + 16 + 4 = 24 bytes; the other header fields stay
    // zero up to the full 76 bytes, because the link information must start right there.
    link.append(0x4C - link.size(), '\0');
    // Offsets count from the start of the link information. Its header is seven 32-bit fields, 28
    // bytes; the volume block is four more fields and an empty label, 17 bytes; so the target
    // starts at 45. For a target of 10 characters the suffix is at 45 + 10 + 1 = 56 and the whole
    // block is 57 bytes long.
    const uint32_t header = 0x1C;
    const uint32_t volume = header;
    const uint32_t volumeSize = 0x11;
    const uint32_t base = volume + volumeSize;
    const uint32_t suffix = base + static_cast<uint32_t>(target.size()) + 1;
    std::string info;
    putU32(info, suffix + 1);
    putU32(info, header);
    putU32(info, 0x1);
    putU32(info, volume);
    putU32(info, base);
    putU32(info, 0);
    putU32(info, suffix);
    putU32(info, volumeSize);
    putU32(info, 3);
    putU32(info, 0x1234);
    putU32(info, 0x10);
    // The three zero bytes pushed from here on are the empty volume label, the end of the target
    // and the empty path suffix. Leaving one out would make the offsets and the total size above
    // wrong.
    info.push_back('\0');
    info += target;
    info.push_back('\0');
    info.push_back('\0');
    return link + info;
}

// Builds a string table block: sixteen strings, each a 16-bit length followed by 16-bit characters
// without a terminator. "Titre" at index 0 takes 2 + 10 bytes and the fifteen empty strings 2
// bytes each, 42 in all. The high bytes are fixed at zero, so the text must be at most 255
// characters long and is limited to single-byte codes.
std::vector<uint8_t> stringBlock(uint32_t index, const std::string& text)
{
    std::vector<uint8_t> block;
    for (uint32_t i = 0; i < 16; ++i) {
        std::string s = i == index ? text : std::string();
        block.push_back(static_cast<uint8_t>(s.size()));
        block.push_back(0);
        for (char c : s) {
            block.push_back(static_cast<uint8_t>(c));
            block.push_back(0);
        }
    }
    return block;
}

// A language module of this program with its title string.
void registerLanguageModule(WORD language, const char* title)
{
    // The registered entry points into the block, so the data has to outlive this call. A list
    // does not move its elements when it grows, which keeps the pointers of earlier registrations
    // valid.
    static std::list<std::vector<uint8_t>> blocks;
    static std::list<std::string> names;
    blocks.push_back(stringBlock(0, title));
    names.push_back("test_framework_core" + std::to_string(language) + ".dll");
    // Type 6 is the string table. Blocks are numbered from 1 with sixteen strings each, so string
    // 0xE000 is the first one in block 57344 / 16 + 1 = 3585, which is why the title is put at
    // index 0.
    korvelin::ResourceEntry entry{{nullptr, 6}, {nullptr, 0xE000 / 16 + 1}, 0, blocks.back().data(),
                                  static_cast<DWORD>(blocks.back().size())};
    RegisterTestModule(names.back().c_str(), {entry});
}

// Module files beside the program for one test.
class ModuleFiles {
public:
    // The files are empty because they serve only to be found by name; what loads under a name
    // comes from registerLanguageModule. A file without a registered module, such as 1040 or 1041,
    // is therefore found but does not load.
    explicit ModuleFiles(const std::vector<std::string>& suffixes)
    {
        for (const std::string& s : suffixes) {
            fs::path p = ownFolder() / ("test_framework_core" + s);
            writeFile(p, "");
            files_.push_back(p);
        }
    }
    ~ModuleFiles()
    {
        for (const fs::path& p : files_) fs::remove(p);
        // Loading a language module switches the resource handle of the whole process, so it is
        // set back to the program for whatever runs next.
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    }

private:
    std::vector<fs::path> files_;
};

// A focus-bar grip whose window counts the realign requests.
struct Grip : IAFFocusBarGrip {
    HWND GetGripWindow() override { return window; }
    HWND GetGripDialog() override { return dialog; }
    HWND window = nullptr;
    HWND dialog = nullptr;
};

// The name has to begin with InstalledCopy, or the filter that the copy is started with would not
// select the test.
class InstalledCopyWindowTest : public WindowTest {};

}  // namespace

TEST(FrameworkStartup, SettingsLanguagesAndRestartBesideTheExecutable)
{
    // This test is the one that starts the copy; skipping it there keeps a copy from starting
    // further copies.
    if (IsInstalledCopy()) GTEST_SKIP() << "runs the copy";
    TempFolder dir;
    // The ten numbers are the flags, the show command, the minimized and the maximized position
    // and the normal rectangle. Minus one appears both as 4294967295 and as -1, and both forms
    // have to be read as -1.
    dir.write("test_framework_core.ini", "[Global]\r\nToolTipTiming=2\r\n[Main]\r\nlastWindowPos=2; 1; 4294967295; 4294967295; "
                                         "-1; -1; 10; 20; 810; 620\r\n");
    ASSERT_EQ(0, RunInstalledCopy(dir, "InstalledCopy*.*"));
    // The copy has ended by now, so this reads what StartsAndEnds left on disk: the timing changed
    // from 2 to 0 and the placement it saved last.
    std::string settings = dir.read("test_framework_core.ini");
    EXPECT_NE(std::string::npos, settings.find("ToolTipTiming=0")) << settings;
    EXPECT_NE(std::string::npos, settings.find("lastWindowPos=0; 3; 1; 2; 3; 4; 5; 6; 7; 8")) << settings;
}

TEST_F(InstalledCopyWindowTest, StartsAndEnds)
{
    if (!IsInstalledCopy()) GTEST_SKIP();
    CTestApp app;
    // With both arguments true the start-up gets by without language modules; with both false it
    // fails when there are none, as a later test shows.
    ASSERT_TRUE(app.InitFramework(true, true));
    const std::string folder = ownFolderWin();
    EXPECT_STREQ((folder + "\\test_framework_core.ini").c_str(), app.m_pszProfileName);
    EXPECT_STREQ((folder + "\\test_framework_core.chm").c_str(), app.m_pszHelpFilePath);
    EXPECT_FALSE(korvelin::gdiplus::IsStarted()) << "each viewer starts GDI+ itself";
    EXPECT_TRUE(app.boxes.empty()) << "no search for a resource module";
    EXPECT_EQ(nullptr, app.m_imageModule);
    EXPECT_EQ(nullptr, app.m_companionModule);
    EXPECT_EQ(2, app.GetToolTipTiming());

    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(app.LoadMainWindowPlacement(placement));
    // The stored text has no length, so loading has to fill it in: three 32-bit fields, two points
    // and a rectangle make 12 + 16 + 16 = 44 bytes.
    EXPECT_EQ(44u, placement.length);
    EXPECT_EQ(1u, placement.showCmd);
    EXPECT_EQ(-1, placement.ptMinPosition.x);
    EXPECT_EQ(-1, placement.ptMaxPosition.y);
    EXPECT_EQ(620, placement.rcNormalPosition.bottom);
    // This change and the placement saved next are what the test that started the copy looks for
    // in the ini file.
    app.SetToolTipTiming(0, true);
    placement = WINDOWPLACEMENT{44, 0, 3, {1, 2}, {3, 4}, {5, 6, 7, 8}};
    EXPECT_TRUE(app.SaveMainWindowPlacement(placement));

    // The call-window hook tells a grip to realign when its dialog moves.
    static const UINT wmRealign = ::RegisterWindowMessageA(AFMSG_FBG_REALIGN);
    Grip grip;
    grip.dialog = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    grip.window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    AFAddFocusBarGrip(&grip);
    ::SetWindowPos(grip.dialog, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    MSG msg;
    // The request is looked for in the queue of the grip's own window, although it was the dialog
    // that moved.
    EXPECT_TRUE(::PeekMessageA(&msg, grip.window, wmRealign, wmRealign, PM_REMOVE));
    // The grip lives on the stack, so it is taken off the list before the test returns; a later
    // window move would otherwise reach a dead object.
    AFRemoveFocusBarGrip(&grip);

    // Exit: the cleaners run first, while the formula scope still exists.
    struct Cleaner : IPreAppExitCleaner {
        // Notes the state at the moment of the call, because after ExitInstance the scope is gone
        // either way.
        void Cleanup() override { scopeAlive = app->m_formulaScope != nullptr; }
        CTestApp* app;
        bool scopeAlive = false;
    } cleaner;
    cleaner.app = &app;
    // Asking for the scope makes sure there is one, and the reference handed out is given back at
    // once. The application keeps its own, so the pointer is still set when the cleaner runs.
    app.GetFormulaScope()->Release();
    app.RegisterExitCleaner(&cleaner);
    app.ExitInstance();
    EXPECT_TRUE(cleaner.scopeAlive);
    EXPECT_EQ(nullptr, app.m_formulaScope);
}

TEST(InstalledCopy, SettingsThroughAShortcut)
{
    if (!IsInstalledCopy()) GTEST_SKIP();
    TempFolder elsewhere;
    // No file is created at the target, so the path has to be taken from the link alone.
    std::string target = elsewhere.win("moved.ini");
    fs::path link = ownFolder() / "test_framework_core.ini.lnk";
    writeFile(link, shellLink(target));
    CTestApp app;
    ASSERT_TRUE(app.InitFramework(true, true));
    EXPECT_STREQ(target.c_str(), app.m_pszProfileName);
    // A shortcut that is no link leaves the file beside the program.
    writeFile(link, "not a link");
    // The profile name still holds the target of the good link here, so the search must replace it
    // and not merely leave it alone.
    app.FindProgramFile(".ini", false, false, app.m_pszProfileName);
    EXPECT_STREQ((ownFolderWin() + "\\test_framework_core.ini").c_str(), app.m_pszProfileName);
    // The tests in the copy share one folder; a shortcut left behind would be found by the next
    // start-up.
    fs::remove(link);
    app.ExitInstance();
}

TEST(InstalledCopy, WithoutLanguageModulesTheFullStartUpFails)
{
    if (!IsInstalledCopy()) GTEST_SKIP();
    CTestApp app;
    EXPECT_FALSE(app.InitFramework(false, false));
    ASSERT_EQ(1u, app.boxes.size());
    EXPECT_EQ(0u, app.boxes[0].text.find("Could not load resource DLL: ")) << app.boxes[0].text;
    EXPECT_NE(std::string::npos, app.boxes[0].text.find("\r\nError code: 0x"));
    EXPECT_FALSE(korvelin::gdiplus::IsStarted()) << "shut down again";
}

TEST(InstalledCopy, LanguageModuleChoice)
{
    if (!IsInstalledCopy()) GTEST_SKIP();
    // Only these three languages can be loaded. 1040 and 1041 are left out on purpose for the
    // cases of a module that fails.
    registerLanguageModule(1031, "Deutscher Titel");
    registerLanguageModule(1033, "English title");
    registerLanguageModule(1036, "Titre");
    TempFolder settings;
    auto newApp = [&](const std::string& profile) {
        auto app = std::make_unique<CTestApp>();
        settings.write("settings.ini", profile);
        // The application holds its profile name as a malloc string, so the old one is freed and
        // the new one must come from strdup. Each call also rewrites the same settings.ini, which
        // is why each case makes its own application in its own block.
        std::free(const_cast<char*>(app->m_pszProfileName));
        app->m_pszProfileName = strdup(settings.win("settings.ini").c_str());
        return app;
    };
    {
        ModuleFiles files({"1031.dll", "1033.dll", "Res.DLL"});
        ScopedEnv locale("LC_ALL", "en_US.UTF-8");
        auto app = newApp("[Language]\r\nCurrent=1033\r\n");
        ASSERT_TRUE(app->LoadLanguageResourceDll());
        // Res.DLL has no language number and is left out of the list, so 1033 ends up at index 1.
        // The user's locale would lead to the same module; the automatic flag below shows that the
        // stored choice was used.
        EXPECT_EQ((std::vector<WORD>{1031, 1033}), app->m_languages);
        EXPECT_EQ(1, app->m_languageIndex);
        EXPECT_FALSE(app->m_automaticLanguage);
        EXPECT_STREQ("English title", app->m_pszAppName);
        // Loading a module again gives the handle it already has, so this compares the resource
        // handle with the English module.
        EXPECT_EQ(::LoadLibraryA("test_framework_core1033.dll"), AfxGetResourceHandle());
    }
    {
        ModuleFiles files({"1031.dll", "1033.dll"});
        // Swiss German is language 2055 (0x0807), for which there is no module. 1031 (0x0407) has
        // the same primary language in its low ten bits, 0x07, and is taken.
        ScopedEnv locale("LC_ALL", "de_CH.UTF-8");
        auto app = newApp("");
        ASSERT_TRUE(app->LoadLanguageResourceDll()) << "German (Switzerland) takes the first German module";
        EXPECT_EQ(0, app->m_languageIndex);
        EXPECT_TRUE(app->m_automaticLanguage);
        EXPECT_STREQ("Deutscher Titel", app->m_pszAppName);
    }
    {
        // The stored language's module does not load: the user's language is taken instead.
        ModuleFiles files({"1031.dll", "1040.dll"});
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        auto app = newApp("[Language]\r\nCurrent=1040\r\n");
        ASSERT_TRUE(app->LoadLanguageResourceDll());
        EXPECT_EQ(0, app->m_languageIndex);
        EXPECT_TRUE(app->m_automaticLanguage);
    }
    {
        // There are two modules and neither is German, so nothing can be chosen; the next case
        // shows that the same user is served when there is just one.
        ModuleFiles files({"1033.dll", "1036.dll"});
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        auto app = newApp("");
        EXPECT_FALSE(app->LoadLanguageResourceDll());
        EXPECT_TRUE(app->boxes.empty()) << "no module of the user's language is no load failure";
    }
    {
        ModuleFiles files({"1036.dll"});
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        auto app = newApp("");
        ASSERT_TRUE(app->LoadLanguageResourceDll()) << "a single module serves any user";
        EXPECT_STREQ("Titre", app->m_pszAppName);
    }
    {
        // A single module is taken whatever the locale, so none is set here. It was chosen but
        // does not load, and that is reported in a box naming the file.
        ModuleFiles files({"1041.dll"});
        auto app = newApp("");
        EXPECT_FALSE(app->LoadLanguageResourceDll());
        ASSERT_EQ(1u, app->boxes.size());
        EXPECT_NE(std::string::npos, app->boxes[0].text.find("test_framework_core1041.dll"));
    }
}

TEST(InstalledCopy, RestartPassesTheArguments)
{
    if (!IsInstalledCopy()) GTEST_SKIP();
    // Both runs work out this path from their own executable, so the restarted program finds the
    // pipe without being told.
    const fs::path channel = ownFolder() / "restarted.fifo";
    // The variable tells the restarted program from the first one; without it, every run would
    // start another.
    if (std::getenv("KORVELIN_FRAMEWORK_RESTARTED")) {
        // The restarted program hands its arguments back, one per line.
        std::string arguments = readFile("/proc/self/cmdline");
        // The kernel ends each argument with a zero byte, so after this loop each argument is a
        // line of its own.
        for (char& c : arguments)
            if (c == '\0') c = '\n';
        writeFile(channel, arguments + "end\n");
        return;
    }
    // The pipe has to exist before the restart, or the other side would create an ordinary file
    // under that name.
    ASSERT_EQ(0, ::mkfifo(channel.c_str(), 0600));
    // Read and write: opening does not wait for the other side, and the end is the marker line.
    int fd = ::open(channel.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    {
        // Nothing in this block asks for the restart; it comes when app is destroyed at the
        // closing brace. app is declared after the variable's guard and so goes first, while the
        // new program can still inherit the variable.
        ScopedEnv restarted("KORVELIN_FRAMEWORK_RESTARTED", "1");
        CTestApp app;
        app.m_lpCmdLine = strdup("--gtest_filter=InstalledCopy.RestartPassesTheArguments \"two words\"");
        app.m_restart = 1;
    }
    std::string arguments;
    // Data may arrive in pieces and even split the marker, so the search covers all that has been
    // collected and not just the last read.
    while (arguments.find("end\n") == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        // The wait ends after 60 seconds, so a restart that does not happen fails the test and
        // does not hang it.
        ASSERT_EQ(1, ::poll(&ready, 1, 60000)) << "the program did not start again";
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) arguments.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    fs::remove(channel);
    // The line break in front shows that a program name comes before the arguments. "two words" on
    // one line shows that the quotes held the argument together and were removed.
    EXPECT_NE(std::string::npos, arguments.find("\n--gtest_filter=InstalledCopy.RestartPassesTheArguments\ntwo words\n"))
        << arguments;
}
