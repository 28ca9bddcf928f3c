/*
 * Checks message dispatch, creation and destruction of template-based windows, and the registry
 * key wrapper. A message goes first through CSizedWnd's map and, if not taken there, through
 * CBaseImpl's; the handlers of both append to one log, so its order shows the route. Distinct
 * return values tell which handler answered. No fixture cleans up here, so windows are destroyed
 * by the tests or by their own objects.
 */
#include "MfcTestSupport.h"
#include "mfc/RegKey.h"
#include "mfc/WindowImpl.h"
#include "platform/win32/kernel/TempFolder.h"
#include "support/FailingNew.h"
#include "win32/kernel/LastError.h"

#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace mfctest;

namespace {

// Handlers shared by derived windows through CHAIN_MSG_MAP.
class CBaseImpl : public CMessageMap {
public:
    std::vector<std::string> log;
    BEGIN_MSG_MAP(CBaseImpl)
        MESSAGE_HANDLER(WM_USER + 1, OnBase)
        COMMAND_ID_HANDLER(7, OnSeven)
    END_MSG_MAP()
    LRESULT OnBase(UINT, WPARAM, LPARAM, BOOL&)
    {
        log.push_back("base");
        return 11;
    }
    LRESULT OnSeven(WORD code, WORD id, HWND, BOOL&)
    {
        log.push_back("base command " + std::to_string(id) + "/" + std::to_string(code));
        return 0;
    }
};

// A hidden popup whose whole window is client area of the size it was made with.
class CSizedWnd : public CWindowImpl<CSizedWnd>, public CBaseImpl {
public:
    CSizedWnd(int width, int height) : width_(width), height_(height) {}
    HWND Create()
    {
        RECT rect{0, 0, width_, height_};
        // WS_BORDER would normally take a frame off the client area; OnNcCalcSize gives that space
        // back.
        return CWindowImpl<CSizedWnd>::Create(nullptr, rect, "BACKBUFFER", WS_POPUP | WS_BORDER);
    }
    void Resize(int width, int height)
    {
        // The new size is stored first because the WM_NCCALCSIZE sent during MoveWindow reads
        // these fields.
        width_ = width;
        height_ = height;
        MoveWindow(0, 0, width_, height_, TRUE);
    }

    // Entries are tried from top to bottom. Command 7 with code 2 stops at OnSevenTwo, while other
    // codes of command 7 reach OnSeven through the chained map, so the chain has to come last.
    BEGIN_MSG_MAP(CSizedWnd)
        MESSAGE_HANDLER(WM_NCCALCSIZE, OnNcCalcSize)
        MESSAGE_HANDLER(WM_USER + 1, OnMaybe)
        COMMAND_HANDLER(7, 2, OnSevenTwo)
        NOTIFY_HANDLER(9, static_cast<UINT>(-2), OnClick)
        CHAIN_MSG_MAP(CBaseImpl)
    END_MSG_MAP()

    LRESULT OnNcCalcSize(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        LRESULT result = DefWindowProc();
        // With a nonzero wParam, lParam points to a structure that begins with the proposed window
        // rectangle, and what is left there becomes the client area. The default result is
        // overwritten, so this must follow DefWindowProc. The origin 0, 0 fits because Create and
        // Resize keep the window there.
        if (wParam) *reinterpret_cast<RECT*>(lParam) = RECT{0, 0, width_, height_};
        return result;
    }
    // Passes the message on unless asked to take it.
    LRESULT OnMaybe(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        log.push_back("maybe");
        // When this is cleared the 22 below is discarded and the sender gets the answer of the
        // chained handler, 11.
        bHandled = wParam != 0;
        return 22;
    }
    LRESULT OnSevenTwo(WORD, WORD, HWND, BOOL&)
    {
        log.push_back("seven/2");
        return 0;
    }
    LRESULT OnClick(int id, LPNMHDR, BOOL&)
    {
        log.push_back("click " + std::to_string(id));
        return 33;
    }
    // Keeps the handle for comparison, since m_hWnd is null once the window is destroyed.
    void OnFinalMessage(HWND hWnd) override { finalHandle = hWnd; }

    HWND finalHandle = nullptr;

private:
    int width_, height_;
};

TEST(WindowImplTest, MessagesReachTheMapOfTheWindowsObject)
{
    CSizedWnd wnd(64, 48);
    ASSERT_NE(nullptr, wnd.Create());
    HWND h = wnd.m_hWnd;
    char name[64] = {0};
    GetClassNameA(h, name, sizeof name);
    // rfind from position 0 can match only at the start, so this checks for the prefix of the
    // generated class name.
    EXPECT_EQ(0, std::string(name).rfind("ATL:", 0)) << name;
    char title[32];
    wnd.GetWindowText(title, sizeof title);
    EXPECT_STREQ("BACKBUFFER", title);
    EXPECT_FALSE(wnd.IsWindowVisible());
    RECT client, window;
    wnd.GetWindowRect(&window);
    EXPECT_EQ(64, window.right - window.left);
    wnd.Resize(80, 60);
    wnd.GetClientRect(&client);
    // The full 80 by 60 in spite of the border shows that the client area follows the stored size.
    EXPECT_EQ(80, client.right);
    EXPECT_EQ(60, client.bottom);

    // A handler that clears bHandled lets the search go on into the chained map.
    EXPECT_EQ(11, wnd.SendMessage(WM_USER + 1, 0));
    EXPECT_EQ(22, wnd.SendMessage(WM_USER + 1, 1));
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(7, 2));
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(7, 3));
    NMHDR hdr{h, 9, static_cast<UINT>(-2)};
    EXPECT_EQ(33, wnd.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&hdr)));
    hdr.code = static_cast<UINT>(-3);
    // Neither map has an entry for code -3, so the answer is 0 and the log gains nothing.
    EXPECT_EQ(0, wnd.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&hdr)));
    EXPECT_EQ((std::vector<std::string>{"maybe", "base", "maybe", "seven/2", "base command 7/3", "click 9"}), wnd.log);

    // Destroyed, the window leaves the object, which hears of it last.
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ(h, wnd.finalHandle);
    EXPECT_FALSE(IsWindow(h));
}

// A window whose object's entry memory ran short for is not made: Create answers null with
// ERROR_NOT_ENOUGH_MEMORY (nothing thrown through the window procedure), no window is left, and the
// next Create makes the window, whose messages reach the object.
TEST(WindowImplTest, AWindowMemoryRanShortForIsNotMadeAndTheNextIs)
{
    // Counts the top-level windows, so that a window left behind by a failed Create shows as a
    // higher number.
    const auto windows = [] {
        int count = 0;
        EnumWindows([](HWND, LPARAM p) {
            ++*reinterpret_cast<int*>(p);
            return TRUE;
        }, reinterpret_cast<LPARAM>(&count));
        return count;
    };
    const int before = windows();
    uint64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        // Each round gets its own object, so nothing from a failed Create carries over into the
        // next one.
        CSizedWnd wnd(64, 48);
        HWND made = nullptr;
        uint64_t refused = 0;
        DWORD error = 0;
        {
            const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
            ::SetLastError(ERROR_SUCCESS);
            try {
                made = wnd.Create();
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "std::bad_alloc thrown through Create";
            }
            // Taken directly after Create, before other calls can replace the thread's last error.
            error = ::GetLastError();
            refused = fail.Refused();
        }
        // A round without a refusal is the successful one: the window must exist and its message
        // must get through both maps, giving 11.
        if (!refused) {
            ASSERT_NE(nullptr, made);
            EXPECT_EQ(11, wnd.SendMessage(WM_USER + 1, 0));
            EXPECT_TRUE(wnd.DestroyWindow());
            break;
        }
        EXPECT_EQ(nullptr, made);
        EXPECT_EQ(nullptr, wnd.m_hWnd);
        EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error);
        EXPECT_EQ(before, windows());
        if (made)
            wnd.DestroyWindow();
        // Keeps the loop finite if refusals never stop.
        if (n > 300)
            break;
    }
    // n is the successful round here, so 3 means that at least two allocations were refused before
    // it.
    EXPECT_GE(n, 3u) << "the entry, the map's room and the window";
}

TEST(WindowImplTest, WindowsOfOtherThreadsAndObjectsThatGoFirst)
{
    std::string threadName;
    LRESULT threadAnswer = 0;
    std::thread([&] {
        CSizedWnd wnd(10, 10);
        // Leaving early keeps threadAnswer at 0, which the check after join reports as a failure
        // on the main thread.
        if (!wnd.Create()) return;
        threadAnswer = wnd.SendMessage(WM_USER + 1, 1);
        wnd.DestroyWindow();
    }).join();
    EXPECT_EQ(22, threadAnswer);

    // An object that goes while its window is open takes the window with it.
    HWND h;
    {
        CSizedWnd wnd(10, 10);
        h = wnd.Create();
        ASSERT_NE(nullptr, h);
    }
    EXPECT_FALSE(IsWindow(h));
}

TEST(RegKeyTest, KeysAndValues)
{
    TempFolder home;
    // Both folders are redirected before the first key is touched, so data stored beneath them
    // goes into the temporary folder.
    ScopedEnv config("XDG_CONFIG_HOME", home.host("config"));
    ScopedEnv data("XDG_DATA_HOME", home.host("data"));

    CRegKey key;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, "Software\\Korvelin\\Test", REG_NONE, REG_OPTION_NON_VOLATILE,
                                        KEY_READ | KEY_WRITE, nullptr, &disposition));
    // The folder starts out empty, so the key can't have existed before.
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    // A null name addresses the key's default value.
    EXPECT_EQ(ERROR_SUCCESS, key.SetStringValue(nullptr, "Vorgabe"));
    EXPECT_EQ(ERROR_SUCCESS, key.SetDWORDValue("Flags", 8));
    // Creates the subkey path as needed and sets its default value, which the command key reads
    // back below.
    EXPECT_EQ(ERROR_SUCCESS, key.SetKeyValue("shell\\open\\command", "\"a b\" \"%1\""));
    key.Close();
    EXPECT_EQ(nullptr, key.m_hKey);

    CRegKey reader;
    ASSERT_EQ(ERROR_SUCCESS, reader.Open(HKEY_CURRENT_USER, "Software\\Korvelin\\Test", KEY_READ));
    char text[32];
    // Goes in as the size of the buffer and comes back as the length including the terminator:
    // Vorgabe has 7 characters, so 8.
    ULONG chars = sizeof text;
    EXPECT_EQ(ERROR_SUCCESS, reader.QueryStringValue(nullptr, text, &chars));
    EXPECT_STREQ("Vorgabe", text);
    EXPECT_EQ(8u, chars);
    chars = 4;
    // Four characters are too few: the call reports the 8 it needs and leaves an empty string
    // rather than a cut one.
    EXPECT_EQ(ERROR_MORE_DATA, reader.QueryStringValue(nullptr, text, &chars));
    EXPECT_EQ(8u, chars);
    EXPECT_STREQ("", text);
    DWORD flags = 0;
    EXPECT_EQ(ERROR_SUCCESS, reader.QueryDWORDValue("Flags", flags));
    EXPECT_EQ(8u, flags);
    chars = sizeof text;
    // Flags holds a DWORD, so asking for a string fails instead of converting it; the reverse
    // query below fails too and leaves flags at 8.
    EXPECT_EQ(ERROR_INVALID_DATA, reader.QueryStringValue("Flags", text, &chars));
    EXPECT_NE(ERROR_SUCCESS, reader.QueryDWORDValue(nullptr, flags));
    EXPECT_EQ(8u, flags);
    // This key was opened with KEY_READ only, so writing through it is refused.
    EXPECT_NE(ERROR_SUCCESS, reader.SetDWORDValue("Flags", 9));

    CRegKey command;
    // An open key can serve as the parent, so the path is relative to Software\Korvelin\Test.
    ASSERT_EQ(ERROR_SUCCESS, command.Open(reader, "shell\\open\\command", KEY_READ));
    chars = sizeof text;
    EXPECT_EQ(ERROR_SUCCESS, command.QueryStringValue(nullptr, text, &chars));
    EXPECT_STREQ("\"a b\" \"%1\"", text);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, CRegKey().Open(HKEY_CURRENT_USER, "Software\\Korvelin\\Missing", KEY_READ));
}

}  // namespace
