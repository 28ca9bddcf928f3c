// What top-level windows tell a running window manager (openbox): type, owner, modality and the
// Motif decorations and functions their styles allow, read back from the X server.
#include "X11TestSupport.h"
#include "support/WindowManager.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace x11test;

namespace {

constexpr long kDecorMinimize = 32, kDecorMaximize = 64;
constexpr long kFuncMinimize = 8, kFuncMaximize = 16;

std::vector<long> longs(Display* x, Window w, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 64, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return values;
}

bool has(const std::vector<long>& values, long value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

class X11WindowManagerHintsTest : public X11Test {
protected:
    // The manager runs before the window layer connects, as on a desktop.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        manager = std::make_unique<testsupport::WindowManager>();
        if (!manager->Running()) GTEST_SKIP() << "openbox does not run here";
        X11Test::SetUp();
    }
    void TearDown() override
    {
        X11Test::TearDown();
        manager.reset();
    }

    // Until the window manager has taken the window on (it puts its frame extents on it).
    bool Managed(HWND hwnd)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (longs(x, XOf(hwnd), "_NET_FRAME_EXTENTS").empty()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    long AtomOf(const char* name) { return static_cast<long>(XInternAtom(x, name, False)); }

    std::unique_ptr<testsupport::WindowManager> manager;
};

}  // namespace

TEST_F(X11WindowManagerHintsTest, DialogsSayWhatTheirStylesSay)
{
    HWND main = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 60, 60, 500, 400, RGB(200, 200, 200), "Main");
    HWND view = MakeProbe(WS_CHILD | WS_VISIBLE, main, 0, 30, 500, 370, RGB(0, 0, 160));
    ASSERT_TRUE(Managed(main));

    // A modal dialog of a child window, as the player's dialogs belong to its view: the modal loop
    // disables the owner before the dialog shows.
    EnableWindow(main, FALSE);
    HWND modal = CreateWindowExA(WS_EX_DLGMODALFRAME, "Probe", "Modal", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 240,
                                 120, view, nullptr, nullptr, nullptr);
    ShowWindow(modal, SW_SHOW);
    // A modeless one that may be resized.
    EnableWindow(main, TRUE);
    HWND modeless = CreateWindowExA(0, "Probe", "Modeless", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE,
                                    380, 100, 200, 120, view, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Managed(modal));
    ASSERT_TRUE(Managed(modeless));

    for (HWND dialog : {modal, modeless}) {
        Window owner = 0;
        EXPECT_TRUE(XGetTransientForHint(x, XOf(dialog), &owner));
        EXPECT_EQ(XOf(main), owner) << "the owner is the view's top-level window";
        EXPECT_EQ(std::vector<long>{AtomOf("_NET_WM_WINDOW_TYPE_DIALOG")}, longs(x, XOf(dialog), "_NET_WM_WINDOW_TYPE"));
        const std::vector<long> motif = longs(x, XOf(dialog), "_MOTIF_WM_HINTS");
        ASSERT_EQ(5u, motif.size());
        EXPECT_EQ(0, motif[1] & (kFuncMinimize | kFuncMaximize));
        EXPECT_EQ(0, motif[2] & (kDecorMinimize | kDecorMaximize));
    }
    EXPECT_TRUE(has(longs(x, XOf(modal), "_NET_WM_STATE"), AtomOf("_NET_WM_STATE_MODAL")));
    EXPECT_FALSE(has(longs(x, XOf(modeless), "_NET_WM_STATE"), AtomOf("_NET_WM_STATE_MODAL")));

    // The main window keeps its boxes and belongs to no one.
    Window owner = 0;
    EXPECT_FALSE(XGetTransientForHint(x, XOf(main), &owner));
    EXPECT_EQ(std::vector<long>{AtomOf("_NET_WM_WINDOW_TYPE_NORMAL")}, longs(x, XOf(main), "_NET_WM_WINDOW_TYPE"));
    const std::vector<long> motif = longs(x, XOf(main), "_MOTIF_WM_HINTS");
    ASSERT_EQ(5u, motif.size());
    EXPECT_EQ(kFuncMinimize | kFuncMaximize, motif[1] & (kFuncMinimize | kFuncMaximize));
    EXPECT_EQ(kDecorMinimize | kDecorMaximize, motif[2] & (kDecorMinimize | kDecorMaximize));

    DestroyWindow(modal);
    DestroyWindow(modeless);
    DestroyWindow(main);
    Settle();
}

// A message box is a modal dialog of its owner's window from the moment it is mapped: the window
// manager reads the modal state only then.
TEST_F(X11WindowManagerHintsTest, AMessageBoxIsModalToItsOwner)
{
    HWND main = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 60, 60, 500, 400, RGB(200, 200, 200), "Main");
    HWND view = MakeProbe(WS_CHILD | WS_VISIBLE, main, 0, 30, 500, 370, RGB(0, 0, 160));
    ASSERT_TRUE(Managed(main));

    static decltype(this) self = nullptr;
    static std::vector<long> state, type;
    static Window owner = 0;
    static bool managed = false;
    self = this;
    state.clear();
    type.clear();
    owner = 0;
    managed = false;
    // Inside the box's modal loop: wait for the manager to take the box on, read its hints, close it.
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND box = FindWindowA(nullptr, "Hinweis");
        if (!box || !IsWindowVisible(box)) return;
        KillTimer(nullptr, id);
        managed = self->Managed(box);
        state = longs(self->x, self->XOf(box), "_NET_WM_STATE");
        type = longs(self->x, self->XOf(box), "_NET_WM_WINDOW_TYPE");
        XGetTransientForHint(self->x, self->XOf(box), &owner);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, MessageBoxA(view, "Text", "Hinweis", MB_OK));
    ASSERT_TRUE(managed);
    EXPECT_EQ(XOf(main), owner);
    EXPECT_EQ(std::vector<long>{AtomOf("_NET_WM_WINDOW_TYPE_DIALOG")}, type);
    EXPECT_TRUE(has(state, AtomOf("_NET_WM_STATE_MODAL")));
    EXPECT_TRUE(IsWindowEnabled(main));

    DestroyWindow(main);
    Settle();
}
