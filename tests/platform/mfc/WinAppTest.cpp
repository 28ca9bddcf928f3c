/*
 * Exercises the application object's profile, command line, start and threads, and the map of
 * temporary DC objects. The tests work on the one object that App() returns, which outlives them,
 * so borrowed pointers and callbacks set on it must be taken back before a test ends. The thread
 * tests read what a thread wrote only after waiting for its handle. The last tests refuse memory
 * during a single call and check what is left afterwards.
 */
#include "MfcTestSupport.h"
#include "platform/win32/kernel/TempFolder.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Sync.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Wait.h"

#include "support/FailingNew.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace mfctest;

namespace {

// Points the application's profile at a file of a temporary folder for one test.
class ProfileScope {
public:
    // Keeps the old pointer without copying or freeing it, so that the destructor can put it back.
    explicit ProfileScope(const std::string& path) : old_(App().m_pszProfileName)
    {
        App().m_pszProfileName = strdup(path.c_str());
    }
    ~ProfileScope()
    {
        // Frees whatever the field holds now, so code under the scope must not point it at memory
        // that free can't take.
        std::free(const_cast<char*>(App().m_pszProfileName));
        App().m_pszProfileName = old_;
    }

private:
    LPCSTR old_;
};

TEST(WinAppTest, ProfileFunctionsWorkOnTheIniFile)
{
    TempFolder dir;
    ProfileScope scope(dir.win("Settings.ini"));
    CWinApp& app = App();
    EXPECT_EQ(7u, app.GetProfileInt("Global", "ToolTipTiming", 7));
    EXPECT_STREQ("none", app.GetProfileString("Main", "lastWindowPos", "none"));
    EXPECT_TRUE(app.WriteProfileInt("Global", "ToolTipTiming", -2));
    EXPECT_TRUE(app.WriteProfileString("Main", "lastWindowPos", "1; 2; 3"));
    EXPECT_TRUE(app.WriteProfileString("Main", "Gr\xf6\xdf" "e", "\xfc" "ber"));
    // -2 is written as signed text and read back as the UINT with the same bits, 4294967294.
    EXPECT_EQ(static_cast<UINT>(-2), app.GetProfileInt("Global", "ToolTipTiming", 7));
    EXPECT_STREQ("1; 2; 3", app.GetProfileString("Main", "lastWindowPos"));
    EXPECT_STREQ("\xfc" "ber", app.GetProfileString("Main", "Gr\xf6\xdf" "e"));
    // The file is also read directly, so values kept only in memory would not pass.
    std::string text = dir.read("Settings.ini");
    EXPECT_NE(std::string::npos, text.find("[Global]"));
    EXPECT_NE(std::string::npos, text.find("ToolTipTiming=-2"));
    // A long value comes back whole.
    CString longValue('v', 5000);
    EXPECT_TRUE(app.WriteProfileString("Main", "long", longValue));
    EXPECT_EQ(5000, app.GetProfileString("Main", "long").GetLength());
    // A null value removes the entry, a null entry the section.
    EXPECT_TRUE(app.WriteProfileString("Main", "lastWindowPos", nullptr));
    EXPECT_STREQ("", app.GetProfileString("Main", "lastWindowPos"));
    EXPECT_TRUE(app.WriteProfileString("Global", nullptr, nullptr));
    EXPECT_EQ(7u, app.GetProfileInt("Global", "ToolTipTiming", 7));
    EXPECT_EQ(std::string::npos, dir.read("Settings.ini").find("[Global]"));
}

TEST(WinAppTest, RecentFileListIsReadAndWritten)
{
    TempFolder dir;
    dir.write("Settings.ini", "[Recent File List]\r\nFile1=C:\\a.qrb\r\nFile2=C:\\b.qrb\r\n");
    ProfileScope scope(dir.win("Settings.ini"));
    CWinApp& app = App();
    app.LoadStdProfileSettings(4);
    ASSERT_NE(nullptr, app.m_pRecentFileList);
    EXPECT_STREQ("C:\\a.qrb", (*app.m_pRecentFileList)[0]);
    // C:\B.QRB matches the listed C:\b.qrb regardless of case, so that entry moves to the front in
    // its new spelling instead of appearing twice. After C:\c.qrb is added the order is c, B, a,
    // and File4 stays empty.
    app.AddToRecentFileList("C:\\B.QRB");
    app.AddToRecentFileList("C:\\c.qrb");
    app.SaveStdProfileSettings();
    EXPECT_STREQ("C:\\c.qrb", app.GetProfileString("Recent File List", "File1"));
    EXPECT_STREQ("C:\\B.QRB", app.GetProfileString("Recent File List", "File2"));
    EXPECT_STREQ("C:\\a.qrb", app.GetProfileString("Recent File List", "File3"));
    EXPECT_STREQ("", app.GetProfileString("Recent File List", "File4", ""));
    // The list was made for this test's profile; the pointer is cleared with it so that the
    // longer-lived application doesn't keep a dangling one.
    delete app.m_pRecentFileList;
    app.m_pRecentFileList = nullptr;
}

TEST(WinAppTest, CommandLineParsing)
{
    // Switches may start with / or - and capitals don't matter. The first plain argument becomes
    // the file name and turns FileNew into FileOpen unless a switch chose another command. The
    // unknown /x is passed over, and of two files the first is kept, so the last case opens
    // haus.qrb.
    struct Case {
        const char* commandLine;
        int shellCommand;
        const char* fileName;
        BOOL perUser;
    } cases[] = {
        {"", CCommandLineInfo::FileNew, "", FALSE},
        {"\"C:\\Projekte\\Haus 1.qrb\"", CCommandLineInfo::FileOpen, "C:\\Projekte\\Haus 1.qrb", FALSE},
        {"/Register", CCommandLineInfo::AppRegister, "", FALSE},
        {"-REGSERVER haus.qrb", CCommandLineInfo::AppRegister, "haus.qrb", FALSE},
        {"/regserverperuser", CCommandLineInfo::AppRegister, "", TRUE},
        {"/Unregister", CCommandLineInfo::AppUnregister, "", FALSE},
        {"/p haus.qrb", CCommandLineInfo::FilePrint, "haus.qrb", FALSE},
        {"/x haus.qrb garten.qrb", CCommandLineInfo::FileOpen, "haus.qrb", FALSE},
    };
    CWinApp& app = App();
    char* old = app.m_lpCmdLine;
    for (const Case& c : cases) {
        // The field borrows a string literal here, so parsing must not write to it, and the old
        // pointer has to return before the test ends.
        app.m_lpCmdLine = const_cast<char*>(c.commandLine);
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(c.shellCommand, info.m_nShellCommand) << c.commandLine;
        EXPECT_STREQ(c.fileName, info.m_strFileName) << c.commandLine;
        EXPECT_EQ(c.perUser, info.m_bRegisterPerUser) << c.commandLine;
    }
    CCommandLineInfo printTo;
    // /pt is followed by file, printer, driver and port in that order; finding Port in the last
    // field shows that the words before it were counted correctly.
    app.m_lpCmdLine = const_cast<char*>("/pt haus.qrb Drucker Treiber Port");
    app.ParseCommandLine(printTo);
    EXPECT_EQ(CCommandLineInfo::FilePrintTo, printTo.m_nShellCommand);
    EXPECT_STREQ("Port", printTo.m_strPortName);
    app.m_lpCmdLine = old;
}

TEST(WinAppTest, MainConvertsTheArgumentsAndRunsTheApplication)
{
    CTestApp& app = App();
    std::string exe = "player";
    // The two UTF-8 bytes \xc3\xa4 must arrive as the single code page 1252 byte \xe4, and the
    // blank must not split the name into two arguments.
    std::string file = "H\xc3\xa4us 1.qrb";  // UTF-8, with a blank
    std::string flag = "/Register";
    char* argv[] = {exe.data(), file.data(), flag.data(), nullptr};
    CCommandLineInfo info;
    // The function holds a reference to the local info, so it must be replaced or cleared before
    // this test returns.
    app.onInit = [&info](CTestApp& a) {
        a.ParseCommandLine(info);
        // FALSE keeps AfxMain from entering the message loop, so no quit message is needed for it
        // to return.
        return FALSE;
    };
    EXPECT_EQ(0, AfxMain(3, argv));
    EXPECT_STREQ("H\xe4us 1.qrb", info.m_strFileName);
    EXPECT_EQ(CCommandLineInfo::AppRegister, info.m_nShellCommand);
    ASSERT_NE(nullptr, app.m_pszExeName);
    EXPECT_NE(nullptr, app.m_pszProfileName);

    // With InitInstance succeeding, Run pumps until WM_QUIT and answers its code.
    app.onInit = [](CTestApp&) {
        // The quit request is already waiting when the loop starts, so Run ends without any other
        // message.
        PostQuitMessage(3);
        return TRUE;
    };
    EXPECT_EQ(3, AfxMain(1, argv));
    app.onInit = nullptr;
}

// A worker that records the thread object it runs under.
UINT worker(LPVOID parameter)
{
    *static_cast<CWinThread**>(parameter) = AfxGetThread();
    return 11;
}

constexpr UINT WM_APP_PING = WM_APP + 1;

// A thread with a message loop: InitInstance signals that its queue exists, the loop then hands
// the posted message to OnPing, and OnPing's quit request ends the thread. The results are static
// because the framework, not the test, creates the object from its runtime class.
class CPingThread : public CWinThread {
    DECLARE_DYNCREATE(CPingThread)
public:
    // Written by the thread and read by the test once the thread's handle is signalled, so it
    // needs no lock.
    static int pings;
    // Created by the test before the thread is resumed and closed by it after the thread has
    // ended.
    static HANDLE ready;
    BOOL InitInstance() override
    {
        // The queue exists once the thread has looked at it: then others may post to it.
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(ready);
        return TRUE;
    }
    void OnPing(WPARAM wParam, LPARAM)
    {
        pings += static_cast<int>(wParam);
        // One ping is enough to end the loop; with a wParam of 5 the count goes from 0 to 5.
        PostQuitMessage(pings);
    }
    DECLARE_MESSAGE_MAP()
};

int CPingThread::pings = 0;
HANDLE CPingThread::ready = nullptr;
// Supplies the creation function that AfxBeginThread needs to make the object from RUNTIME_CLASS.
IMPLEMENT_DYNCREATE(CPingThread, CWinThread)
BEGIN_MESSAGE_MAP(CPingThread, CWinThread)
    ON_THREAD_MESSAGE(WM_APP_PING, &CPingThread::OnPing)
END_MESSAGE_MAP()

TEST(WinThreadTest, WorkerAndMessageLoopThreads)
{
    CWinThread* seen = nullptr;
    CWinThread* thread = AfxBeginThread(worker, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, thread);
    // The thread starts suspended so that this is set before it can finish. With automatic
    // deletion on, the object and its handle could be gone before the wait below.
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread->m_hThread, 10000));
    EXPECT_EQ(thread, seen);
    // With automatic deletion off, the test owns the object and deletes it once the thread has
    // ended.
    delete thread;

    // A manual-reset event, initially unsignalled: once set it stays set, even if the thread
    // signals before the test starts waiting.
    CPingThread::ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CWinThread* ui = AfxBeginThread(RUNTIME_CLASS(CPingThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, ui);
    ui->m_bAutoDelete = FALSE;
    ui->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(CPingThread::ready, 10000));
    EXPECT_TRUE(ui->PostThreadMessage(WM_APP_PING, 5, 0));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ui->m_hThread, 10000));
    EXPECT_EQ(5, CPingThread::pings);
    delete ui;
    CloseHandle(CPingThread::ready);
    // On the main thread the thread object is the application itself, since CWinApp derives from
    // CWinThread.
    EXPECT_EQ(&App(), AfxGetThread());
}

}  // namespace

// The application's start with each of its allocations refused in turn answers FALSE with
// ERROR_NOT_ENOUGH_MEMORY and leaves the application's names and command line as they were; the
// same start with memory sets them.
TEST(WinAppTest, AStartThatMemoryRunsShortForChangesNothing)
{
    CTestApp& app = App();
    LPCSTR names[] = {app.m_pszExeName, app.m_pszHelpFilePath, app.m_pszProfileName};
    LPSTR commandLine = app.m_lpCmdLine;
    // The old pointers live on in names and are not freed, so null in these fields can only mean
    // that the start set nothing.
    app.m_pszExeName = app.m_pszHelpFilePath = app.m_pszProfileName = nullptr;
    // A heap copy, because the field's final content is passed to free below.
    app.m_lpCmdLine = strdup("before");
    char line[] = "\"a file with a long name.qrb\"";
    // Round n refuses the nth allocation, so the failure moves one step further through the start
    // each time. The first round in which nothing is refused is the successful start and ends the
    // loop.
    for (uint64_t n = 1;; ++n) {
        BOOL started = FALSE;
        uint64_t refused = 0;
        {
            const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
            try {
                started = AfxWinInit(AfxGetInstanceHandle(), nullptr, line, SW_SHOW);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through AfxWinInit";
            }
            // Read while the guard still exists; the checks follow outside its scope, where their
            // own allocations are neither counted nor refused.
            refused = fail.Refused();
        }
        if (!refused) {
            // Success in the very first round would mean that no failure had been tried at all.
            ASSERT_GT(n, 1u);
            EXPECT_TRUE(started);
            break;
        }
        EXPECT_FALSE(started) << "allocation " << n;
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << "allocation " << n;
        EXPECT_STREQ(app.m_lpCmdLine, "before") << "allocation " << n;
        EXPECT_EQ(app.m_pszExeName, nullptr) << "allocation " << n;
        EXPECT_EQ(app.m_pszProfileName, nullptr) << "allocation " << n;
    }
    // Only the text is compared: line is a local array, so the field has to hold a heap copy that
    // can be freed.
    EXPECT_STREQ(app.m_lpCmdLine, line);
    ASSERT_NE(app.m_pszExeName, nullptr);
    EXPECT_NE(std::strstr(app.m_pszExeName, "test_mfc"), nullptr);
    ASSERT_NE(app.m_pszProfileName, nullptr);
    EXPECT_STREQ(app.m_pszProfileName, (std::string(app.m_pszExeName) + ".INI").c_str());
    std::free(app.m_lpCmdLine);
    // Releases the names the start made before the saved pointers return in the order in which
    // they were stored.
    for (LPCSTR* field : {&app.m_pszExeName, &app.m_pszHelpFilePath, &app.m_pszProfileName})
        std::free(const_cast<char*>(*field));
    app.m_pszExeName = names[0];
    app.m_pszHelpFilePath = names[1];
    app.m_pszProfileName = names[2];
    app.m_lpCmdLine = commandLine;
}

// A temporary object that memory ran short for making or entering in the map is not made: the call
// throws std::bad_alloc with nothing left behind (the leak check at the end sees an object made
// but not entered), and the next call makes it.
TEST(WinAppTest, ATemporaryObjectMemoryRanShortForIsNotLeftBehind)
{
    HDC screen = ::GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures([&](uint64_t n) {
        // Drops the object of the previous round; otherwise FromHandle would find it in the map
        // and have nothing to allocate.
        AfxUnlockTempMaps(TRUE);
        CDC* made = nullptr;
        bool thrown = false;
        uint64_t refused = 0;
        {
            const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
            try {
                made = CDC::FromHandle(screen);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            refused = fail.Refused();
        }
        // The map itself may not exist if its own memory was refused, so null is accepted after an
        // exception.
        CHandleMap* map = AfxLookupHandleMap(afxMapHDC);
        EXPECT_EQ(refused != 0, thrown);
        if (thrown)
            EXPECT_TRUE(!map || map->LookupTemporary(screen) == nullptr);
        else
            EXPECT_EQ(made, map->LookupTemporary(screen));
        // With memory available again the same handle must yield an object, which shows that the
        // failed attempt didn't spoil the map.
        CDC* again = CDC::FromHandle(screen);
        EXPECT_TRUE(again && again->m_hDC == screen);
        // Tells the sweep whether this round really met a refusal.
        return refused != 0;
    });
    EXPECT_GE(sweep.failedRuns, 2u) << "the object and its entry";
    ::ReleaseDC(nullptr, screen);
    // The temporary object still refers to the screen DC that was just released, so it is dropped
    // as well.
    AfxUnlockTempMaps(TRUE);
}

// Letting go of the temporary objects takes no memory: with every allocation refused the temporary
// DC is deleted, and the map makes a new one afterwards.
TEST(WinAppTest, TemporaryObjectsAreDeletedWithoutMemory)
{
    HDC screen = ::GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    // Made while memory is available, so that the refusals below fall on the deletion alone.
    CDC* temporary = CDC::FromHandle(screen);
    ASSERT_NE(nullptr, temporary);
    CHandleMap* map = AfxLookupHandleMap(afxMapHDC);
    ASSERT_NE(nullptr, map);
    ASSERT_EQ(temporary, map->LookupTemporary(screen));
    BOOL unlocked = FALSE;
    bool thrown = false;
    uint64_t refused = 0;
    {
        // Starting at 1 with true refuses the first allocation and those after it, unlike the
        // single refusals above.
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
        try {
            unlocked = AfxUnlockTempMaps(TRUE);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        refused = fail.Refused();
    }
    EXPECT_FALSE(thrown) << "std::bad_alloc thrown through AfxUnlockTempMaps";
    // Zero means that no allocation was even attempted, which is stricter than coping with a
    // refused one.
    EXPECT_EQ(0u, refused);
    EXPECT_TRUE(unlocked);
    EXPECT_EQ(nullptr, map->LookupTemporary(screen));
    CDC* again = CDC::FromHandle(screen);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(screen, again->m_hDC);
    EXPECT_EQ(again, map->LookupTemporary(screen));
    ::ReleaseDC(nullptr, screen);
    AfxUnlockTempMaps(TRUE);
    EXPECT_EQ(nullptr, map->LookupTemporary(screen));
}
