/*
 * Gives the window tests their common ground: a window class whose procedure logs each message
 * before handling it, a second thread that sends messages, and a fixture that sets up and clears
 * the display. MakeWindow creates and tags a window, recorderProc fills the log, and LogNames
 * turns it into text that a test can compare. The log, the tags and the hook are process-wide and
 * have no lock, so Recorder windows belong on one thread. SendingThread keeps its own state under
 * a mutex instead.
 */
#include "UserTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace testsupport {

namespace {

std::map<HWND, std::string>& tags()
{
    static std::map<HWND, std::string> t;
    return t;
}

// Null means no hook. SetUp and TearDown both reset it, so a hook does not reach the next test.
Handler g_handler = nullptr;

// Null for a message without a name here; LogNames then drops it even if the filter asks for it,
// so a newly tested message needs a case.
const char* nameOf(UINT m)
{
    switch (m) {
    case WM_CREATE: return "CREATE";
    case WM_DESTROY: return "DESTROY";
    case WM_MOVE: return "MOVE";
    case WM_SIZE: return "SIZE";
    case WM_ACTIVATE: return "ACTIVATE";
    case WM_SETFOCUS: return "SETFOCUS";
    case WM_KILLFOCUS: return "KILLFOCUS";
    case WM_PAINT: return "PAINT";
    case WM_SHOWWINDOW: return "SHOWWINDOW";
    case WM_GETMINMAXINFO: return "GETMINMAXINFO";
    case WM_NCCREATE: return "NCCREATE";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_NCCALCSIZE: return "NCCALCSIZE";
    case WM_NCACTIVATE: return "NCACTIVATE";
    case WM_WINDOWPOSCHANGING: return "POSCHANGING";
    case WM_WINDOWPOSCHANGED: return "POSCHANGED";
    case WM_PARENTNOTIFY: return "PARENTNOTIFY";
    case WM_TIMER: return "TIMER";
    case WM_CAPTURECHANGED: return "CAPTURECHANGED";
    case WM_MOUSELEAVE: return "MOUSELEAVE";
    case WM_MOUSEMOVE: return "MOUSEMOVE";
    case WM_LBUTTONDOWN: return "LBUTTONDOWN";
    case WM_LBUTTONUP: return "LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "LBUTTONDBLCLK";
    case WM_MOUSEWHEEL: return "MOUSEWHEEL";
    case WM_KEYDOWN: return "KEYDOWN";
    case WM_KEYUP: return "KEYUP";
    case WM_CHAR: return "CHAR";
    case WM_COMMAND: return "COMMAND";
    case WM_USER: return "USER";
    case WM_USER + 1: return "USER1";
    case WM_USER + 2: return "USER2";
    case WM_USER + 3: return "USER3";
    default: return nullptr;
    }
}

// Logging comes first, so messages that the hook handles are recorded too, and a message sent from
// inside another one's handling is logged after it. The hook's result counts only if it sets
// handled.
LRESULT recorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Log().push_back(Logged{hwnd, msg, wParam, lParam});
    if (g_handler) {
        bool handled = false;
        LRESULT r = g_handler(hwnd, msg, wParam, lParam, handled);
        if (handled) return r;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

std::vector<Logged>& Log()
{
    static std::vector<Logged> log;
    return log;
}

void ClearLog() { Log().clear(); }

void Tag(HWND hwnd, const std::string& tag) { tags()[hwnd] = tag; }

void SetHandler(Handler h) { g_handler = h; }

// Tags are looked up now, not when the message was logged. Messages from a window's creation
// therefore carry the tag MakeWindow gives afterwards, while a window whose creation failed shows
// as "?". An empty filter lets through all messages that have a name.
std::vector<std::string> LogNames(const std::vector<UINT>& filter)
{
    std::vector<std::string> out;
    for (const Logged& l : Log()) {
        if (!filter.empty() && std::find(filter.begin(), filter.end(), l.msg) == filter.end()) continue;
        const char* n = nameOf(l.msg);
        if (!n) continue;
        auto it = tags().find(l.hwnd);
        out.push_back(std::string(n) + "@" + (it == tags().end() ? "?" : it->second));
    }
    return out;
}

// The tag is also the window's title. The id travels in the menu parameter, which is a control id
// only for WS_CHILD; for other styles it would be taken as a menu handle, so leave it 0 there.
HWND MakeWindow(const char* tag, DWORD style, HWND parent, int x, int y, int w, int h, DWORD exStyle, int id)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = recorderProc;
        // A system colour given as a brush is its index plus one, which keeps index 0 apart from a
        // null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "Recorder";
        RegisterClassA(&wc);
        registered = true;
    }
    // Tags are needed during creation already: the handle comes back only afterwards, so the
    // log is tagged by a pending name.
    HWND hwnd = CreateWindowExA(exStyle, "Recorder", tag, style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    if (hwnd) Tag(hwnd, tag);
    return hwnd;
}

// Returns once the queue is empty, without waiting. A WM_CHAR that TranslateMessage posts is taken
// by the same loop.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

struct SendingThread::Shared {
    std::mutex lock;
    std::condition_variable changed;
    HWND window = nullptr;
    // Tells a thread that makes no window from one that has not got that far, as window is null in
    // both cases.
    bool windowMade = false;
    // One slot for each message, empty until its answer comes.
    std::vector<std::optional<LRESULT>> answers;
    bool finished = false;
};

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

}  // namespace

// The thread captures copies and its own reference to the shared state, never this, so it can
// outlive the object. The slots are sized before it starts.
SendingThread::SendingThread(HWND target, std::vector<UINT> messages, bool ownWindow)
    : shared_(std::make_shared<Shared>())
{
    shared_->answers.resize(messages.size());
    thread_ = std::thread([shared = shared_, target, messages, ownWindow] {
        HWND own = nullptr;
        if (ownWindow) {
            static const ATOM registered = [] {
                WNDCLASSA wc{};
                wc.lpfnWndProc = DefWindowProcA;
                wc.lpszClassName = "SendingThread";
                return RegisterClassA(&wc);
            }();
            if (registered)
                own = CreateWindowExA(0, "SendingThread", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        }
        {
            std::lock_guard<std::mutex> g(shared->lock);
            shared->window = own;
            shared->windowMade = true;
        }
        shared->changed.notify_all();
        for (size_t i = 0; i < messages.size(); ++i) {
            // Blocks until the target's thread serves the message. The lock is not held here, or
            // Answer and the destructor could not time out while the send is pending.
            const LRESULT answer = SendMessageA(target, messages[i], 21, 0);
            {
                std::lock_guard<std::mutex> g(shared->lock);
                shared->answers[i] = answer;
            }
            shared->changed.notify_all();
        }
        // Wakes a target that waits in GetMessageA once the answers are in.
        PostMessageA(target, WM_USER + 1, 0, 0);
        if (own)
            DestroyWindow(own);
        {
            std::lock_guard<std::mutex> g(shared->lock);
            shared->finished = true;
        }
        shared->changed.notify_all();
    });
}

// Does not serve messages while it waits, so a send to this very thread must have been served
// before. A finished thread has only its last notify left and joins at once; one still stuck after
// the deadline is detached.
SendingThread::~SendingThread()
{
    std::unique_lock<std::mutex> g(shared_->lock);
    const bool finished = shared_->changed.wait_for(g, kDeadline, [&] { return shared_->finished; });
    g.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach();
}

HWND SendingThread::Window()
{
    std::unique_lock<std::mutex> g(shared_->lock);
    shared_->changed.wait_for(g, kDeadline, [&] { return shared_->windowMade; });
    return shared_->window;
}

// Waits without serving messages: if the caller's thread owns the target, it must serve the
// message first, or the wait runs to the deadline and gives an empty result. An index past the
// messages throws std::out_of_range.
std::optional<LRESULT> SendingThread::Answer(size_t i)
{
    std::unique_lock<std::mutex> g(shared_->lock);
    shared_->changed.wait_for(g, kDeadline, [&] { return shared_->answers.at(i).has_value(); });
    return shared_->answers.at(i);
}

bool WaitForSentMessage()
{
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // The high word tells what is in the queue now, the low word only what has come since the last
    // look. Asking does not serve the message.
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void UserTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    ClearLog();
    SetHandler(nullptr);
}

void UserTest::TearDown()
{
    // First, so that the hook does not see the messages of the clean-up.
    SetHandler(nullptr);
    // Every top-level window of the test goes away, so that tests do not see each other.
    std::vector<HWND> tops;
    // The handles are gathered before any is destroyed, since destroying changes the list being
    // walked.
    EnumWindows([](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&tops));
    // Destroying an owner takes its owned windows along, so a later handle may already be gone.
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    ReleaseCapture();
    Pump();
    MSG m;
    // What still turns up is dropped without being dispatched, so the next test does not find it
    // in the queue.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace testsupport
