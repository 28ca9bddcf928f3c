// The window layer's shared state: windows, thread queues and input state, guarded by one lock.
// Window procedures are always called with the lock released.
#pragma once

#include "win32/gdi/Region.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"
#include "win32/user/Backend.h"
#include "win32/user/Dialog.h"
#include "win32/user/Messages.h"
#include "win32/user/ScrollBars.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvelin::user {

struct ClassData;
struct ThreadQueue;
struct DialogData;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<ThreadQueue> queue;  // the creating thread's; null for the desktop
    std::shared_ptr<ClassData> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    HWND parent = nullptr;  // null for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, topmost first
    RECT window{0, 0, 0, 0};     // in the parent's client coordinates (screen for top-level)
    RECT client{0, 0, 0, 0};     // likewise
    std::string text;            // cp1252
    UINT_PTR id = 0;             // control id of child windows
    HMENU menu = nullptr;        // menu bar of top-level windows
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::map<std::string, HANDLE> props;
    HICON iconBig = nullptr, iconSmall = nullptr;
    HFONT font = nullptr;  // WM_SETFONT of windows that do not handle it themselves

    gdi::Region update;  // client coordinates
    bool updateWhole = false;  // all the client area to paint: an invalidation memory ran short for
    bool erase = false;
    bool ncPaint = false;
    bool internalPaint = false;
    uint64_t invalidations = 0;  // so far: those made while the window painted are painted again
    bool needSize = true;  // WM_SIZE and WM_MOVE not yet sent
    bool created = false;  // WM_NCCREATE answered
    bool destroying = false;
    bool destroyed = false;
    int redrawOff = 0;  // WM_SETREDRAW FALSE
    RECT normal{0, 0, 0, 0};  // restored placement
    std::unique_ptr<DialogData> dialog;
    ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
    ScrollPart scrollPressed[2] = {ScrollPart::Nowhere, ScrollPart::Nowhere};
    // While DestroyWindow takes a tree of windows out: the window taken out before this one.
    std::shared_ptr<Window> nextGone;
};

// A message sent from another thread: held by the sender while it waits and by the receiving queue
// until it is answered, so that either may leave first.
struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct RawInput {
    bool cooked = false;  // `result` holds the message the target will get
    MSG result{};
    UINT msg = 0;  // WM_MOUSEMOVE, WM_xBUTTONDOWN/UP, WM_MOUSEWHEEL, WM_KEYDOWN/UP
    POINT pt{0, 0};
    int wheel = 0;
    BYTE vk = 0;
    BYTE scan = 0;
    bool extended = false;
    char ch = 0;
    DWORD time = 0;
    HWND target = nullptr;  // set once routed to a thread
    bool toFocus = false;   // keys: the target had the focus (else WM_SYSKEY* to the active window)
    BYTE modifiers[3] = {};  // mouse: Shift, Ctrl and Alt as they were when the event happened
};

// Lets kernel waits (MsgWaitForMultipleObjects) see a thread's queue: signalled after a wake of
// the queue while someone waits on it. `pending` is guarded by the dispatcher lock.
class QueueSignal : public Waitable {
public:
    bool IsSignalled() const override { return pending; }
    bool pending = false;
    std::atomic<int> waiters{0};
};

struct QueuedMessage {
    MSG msg;
    char ch = 0;   // the character a key message produces (from the backend)
    bool hasChar = false;
};

struct ThreadQueue {
    DWORD threadId = 0;
    int wakeFd = -1;
    Ref<QueueSignal> signal = Ref<QueueSignal>::Adopt(new QueueSignal);
    bool alive = true;
    std::deque<QueuedMessage> posted;
    std::deque<RawInput> input;  // routed to this thread
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<SentMessage*> receiving;  // being processed (innermost last)
    // The exception that last left a window procedure or a hook on the thread (CallingBack).
    std::exception_ptr callbackException;
    bool quit = false;
    int quitCode = 0;
    BYTE keys[256] = {};
    DWORD lastTime = 0;
    POINT lastPos{0, 0};
    struct {
        BYTE vk = 0;
        char ch = 0;
        bool valid = false;
    } lastKey;
    struct {
        UINT msg = 0;
        HWND hwnd = nullptr;
        DWORD time = 0;
        POINT pt{0, 0};
    } lastClick;
    std::vector<std::pair<HHOOK, void*>> callWndProcHooks;  // (handle, HOOKPROC)
    std::vector<std::pair<HHOOK, void*>> getMessageHooks;
    std::vector<std::pair<HHOOK, void*>> msgFilterHooks;
    ~ThreadQueue();
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::shared_ptr<ThreadQueue> queue;
    UINT elapse;
    uint64_t due;
    TIMERPROC proc;
};

struct State {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
    uint32_t nextSerial = 1;
    std::vector<HWND> topLevel;  // z-order, topmost first
    HWND desktop = nullptr;
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7F00;
    // Input state: one desktop, one keyboard, one mouse.
    HWND focus = nullptr, active = nullptr, capture = nullptr;
    POINT cursor{0, 0};
    BYTE asyncKeys[256] = {};
    std::deque<RawInput> raw;
    HWND trackLeave = nullptr;
    HCURSOR cursorShape = nullptr;
    int cursorCount = 0;
    int menuMode = 0;  // > 0 while a popup menu tracks
};

State& GetState();

// Everything below expects the state lock to be held.
Window* FindWindowLocked(HWND hwnd);
std::shared_ptr<Window> FindWindowShared(HWND hwnd);
// Also a window being destroyed, which still gets WM_NCDESTROY and may read its longs there.
Window* FindWindowOrDyingLocked(HWND hwnd);
std::shared_ptr<ThreadQueue> CurrentQueue();  // creates the calling thread's queue
void Wake(ThreadQueue& queue);
void DrainWake(ThreadQueue& queue);
uint64_t NowMs();
DWORD TickCount();

// Geometry helpers (lock held).
POINT ClientOriginLocked(const Window* w);  // screen position of the client area's top-left
POINT WindowOriginLocked(const Window* w);  // screen position of the window's top-left
RECT ScreenWindowRectLocked(const Window* w);
RECT ScreenClientRectLocked(const Window* w);
bool IsVisibleLocked(const Window* w);  // the window and all its ancestors have WS_VISIBLE
bool IsDescendantLocked(HWND ancestor, HWND w);
HWND TopLevelOfLocked(HWND w);
std::vector<HWND>& SiblingListLocked(Window* w);

// The window under a point, passing over the windows in `skip` (which answered HTTRANSPARENT).
HWND WindowFromPointLocked(POINT screen, const std::vector<HWND>& skip = {});
bool MatchesFilter(HWND msgWindow, UINT msg, HWND filter, UINT filterMin, UINT filterMax);
// Input for the calling thread (lock not held): routes raw input, produces the next input
// message that matches, and removes it when asked.
bool TakeInputMessage(ThreadQueue& q, HWND filter, UINT filterMin, UINT filterMax, bool remove, QueuedMessage& out);
// Lock held: routes unrouted input, one event at a time while the thread has none of its own.
void RouteRawInputLocked(ThreadQueue& q);
// Lock held: the QS_ kinds of messages the thread could retrieve now.
UINT QueueStatusLocked(ThreadQueue& q);
// Registers the system classes (dialog, menu, desktop) at the first call; std::bad_alloc where
// memory runs short, after which the next call registers what is missing.
void EnsureSystemClasses();
UINT RegisterAtomName(LPCSTR name);
HWND NewHandleLocked();
// Tells the backend about a change (lock not held).
void NotifyBackend(HWND hwnd, UINT changes);

// Calls a window procedure as SendMessage does (hooks included); never with the lock held.
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What a window procedure or a hook throws is the program's, never the window layer's own lack of
// memory: CallingBack runs one and notes on the thread what leaves it, and the calls that answer
// the layer's memory (GetMessageA, PeekMessageA, SendMessageA) let an exception ThrownByCallback
// go on. Both notes take no memory; ThrownByCallback is asked inside a handler.
void NoteCallbackException() noexcept;
bool ThrownByCallback() noexcept;
template <class Call>
decltype(auto) CallingBack(Call&& call)
{
    try {
        return call();
    } catch (...) {
        NoteCallbackException();
        throw;
    }
}

}  // namespace korvelin::user
