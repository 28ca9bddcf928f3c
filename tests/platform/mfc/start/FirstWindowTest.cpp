// A program's first framework window, made with each of the program's allocations of its making
// refused in turn, each in a process of its own: the first window makes the framework's module
// state, the system window classes, the framework's window class, the thread's state and handle
// maps and the creation hook, and memory that runs short for any of them answers FALSE instead of
// throwing. The next window with memory is made and handled by its object.
#include "support/FailingNew.h"

#include "mfc/Afx.h"
#include "mfc/WindowImpl.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/kernel/LastError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

namespace {

class CAnsweringWnd : public CWnd {
public:
    LRESULT OnAsk(WPARAM, LPARAM) { return 42; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAnsweringWnd, CWnd)
    ON_MESSAGE(WM_USER + 7, &CAnsweringWnd::OnAsk)
END_MESSAGE_MAP()

BOOL create(CAnsweringWnd& window)
{
    return window.CreateEx(0, nullptr, "first", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr);
}

// The same for a window of the lightweight window classes: its class, the table of such windows
// and their lock.
class CAnsweringImpl : public CWindowImpl<CAnsweringImpl> {
public:
    BEGIN_MSG_MAP(CAnsweringImpl)
        MESSAGE_HANDLER(WM_USER + 7, OnAsk)
    END_MSG_MAP()
    LRESULT OnAsk(UINT, WPARAM, LPARAM, BOOL&) { return 42; }
};

BOOL create(CAnsweringImpl& window)
{
    RECT rect{0, 0, 100, 80};
    return window.Create(nullptr, rect, "first", WS_POPUP) != nullptr;
}

template <class Window>
void SweepFirstWindow(uint64_t fewest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kMade = 0;
    constexpr int kNothingRefused = 3;  // the sweep is past the first window's allocations
    int exitCode = -1;
    const auto made = [&exitCode](int status) {
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode == kMade || exitCode == kNothingRefused;
    };
    uint64_t n = 1;
    for (; n <= 400 && exitCode != kNothingRefused; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        EXPECT_EXIT(
            {
                alarm(60);
                auto backend = korvelin::headless::Install(640, 480);
                if (!backend)
                    std::_Exit(4);
                Window window;
                BOOL created = FALSE;
                ::SetLastError(0);
                uint64_t refused = 0;
                {
                    const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                    int thrown = 0;
                    try {
                        created = create(window);
                    } catch (const std::bad_alloc&) {
                        thrown = 5;  // std::bad_alloc through CreateEx
                    } catch (CException* e) {
                        e->Delete();
                        thrown = 6;  // a framework exception through CreateEx
                    }
                    refused = fail.Refused();
                    if (thrown || (refused && !created)) {
                        // Where, for the failure message (the exit status tells the rest).
                        const std::string stack = fail.RefusedStack();
                        std::fprintf(stderr, "refused at:\n%s\n", stack.c_str());
                    }
                    if (thrown)
                        std::_Exit(thrown);
                }
                if (refused == 0)
                    std::_Exit(created ? kNothingRefused : 7);
                // The caller learns why: memory, not another failure.
                if (!created && ::GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
                    std::_Exit(10);
                if (!created && !create(window))
                    std::_Exit(8);  // no window with memory
                std::_Exit(window.SendMessage(WM_USER + 7) == 42 ? kMade : 9);
            },
            made, "");
    }
    EXPECT_EQ(kNothingRefused, exitCode) << "the sweep reached past the first window's allocations";
    EXPECT_GT(n, fewest);
}

TEST(FirstWindow, AFirstWindowThatMemoryRunsShortForIsMadeByTheNextCreate) { SweepFirstWindow<CAnsweringWnd>(10); }

TEST(FirstWindow, AFirstLightweightWindowThatMemoryRunsShortForIsMadeByTheNextCreate)
{
    SweepFirstWindow<CAnsweringImpl>(3);
}

}  // namespace
