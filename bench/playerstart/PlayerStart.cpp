// korvelin-playerstart <model or project file> <picture.png> [width height]
//
// The player's start as a user sees it, without the user: the player's application starts with the
// file as `korvelin-player <file>` does, on a headless screen of the size given (1024 x 768 by
// default); its main window opens and loads the file, and once the view has drawn a frame and the
// windows have settled, the view's picture is written as PNG and the main window is closed, so
// that the program ends as the player does. A message box of the player is answered at once and
// its text written to stderr; the program then ends with status 1, after the picture. Without a
// frame (no message either) the view is written as it shows after a minute; a player that closes
// by itself without a message ends with status 0 and no picture. The view's clock stands
// still, so that an animated scene gives the same picture in every run, and the player's settings
// and desktop files go to a folder of its own, removed at the end. scripts/malloc-sweep runs it
// with allocations refused.
#include "player/app/CMainWnd.h"
#include "player/app/InternetControlApp.h"
#include "player/app/ProgramArguments.h"
#include "player/viewer/ViewerClock.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/kernel/Time.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

class StillClock final : public IViewerClock {
public:
    DWORD GetTickCount() override { return 100000; }
    void Sleep(DWORD) override {}
};

// How long the view may take to draw its first frame, and how long the windows must have been
// quiet after it.
constexpr DWORD kPatience = 60000;
constexpr DWORD kSettle = 2 * VIEWER_FRAME_INTERVAL;

const char* g_picture = nullptr;
int g_status = 0;

class PlayerStartApp : public InternetControlApp {
public:
    BOOL InitInstance() override
    {
        if (!InternetControlApp::InitInstance())
            return FALSE;
        m_start = ::GetTickCount();
        // A timer of the thread fires inside the main window's modal loop.
        ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            if (static_cast<PlayerStartApp*>(AfxGetApp())->Watch())
                ::KillTimer(nullptr, id);
        });
        return TRUE;
    }

    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        std::fprintf(stderr, "korvelin-playerstart: the player says: %s\n", prompt ? prompt : "");
        g_status = 1;
        return IDOK;
    }

private:
    // True once the picture is taken and the main window asked to close.
    bool Watch()
    {
        const HWND active = ::GetActiveWindow();
        CMainWnd* main = DYNAMIC_DOWNCAST(CMainWnd, CWnd::FromHandlePermanent(active));
        const DWORD now = ::GetTickCount();
        if (!main || !::IsWindowVisible(main->m_hWnd) || !main->GetControl().m_hWnd)
            return false;
        // The file is loaded when the window first shows; then the view draws.
        uint32_t frames = 0;
        main->GetControl().GetFrameStats(&frames, nullptr);
        if (!m_drawnAt) {
            if (frames == 0 && g_status == 0 && now - m_start < kPatience)
                return false;
            m_drawnAt = now;
        }
        if (now - m_drawnAt < kSettle || LOWORD(::GetQueueStatus(QS_ALLINPUT)) != 0)
            return false;
        HBITMAP shot = nullptr;
        bool written = false;
        try {
            shot = korvelin::headless::Screenshot(main->GetControl().m_hWnd);
            written = shot && korvelin::headless::SavePng(shot, g_picture);
        } catch (const std::bad_alloc&) {
        }
        if (shot)
            ::DeleteObject(shot);
        if (!written) {
            std::fprintf(stderr, "korvelin-playerstart: cannot write %s\n", g_picture);
            g_status = 1;
        }
        main->PostMessage(WM_CLOSE);
        return true;
    }

    DWORD m_start = 0;
    DWORD m_drawnAt = 0;
} theApp;

// The player's settings and desktop files for this run, in a folder of its own (C library calls
// alone: nothing here runs short of memory with an exception).
struct OwnFolders {
    OwnFolders()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(path, sizeof path, "%s/korvelin-playerstart-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!::mkdtemp(path)) {
            path[0] = 0;
            return;
        }
        char folder[PATH_MAX + 16];
        std::snprintf(folder, sizeof folder, "%s/config", path);
        ::setenv("XDG_CONFIG_HOME", folder, 1);
        std::snprintf(folder, sizeof folder, "%s/data", path);
        ::setenv("XDG_DATA_HOME", folder, 1);
    }
    ~OwnFolders()
    {
        if (path[0])
            ::nftw(
                path, [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    char path[PATH_MAX] = {};
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: korvelin-playerstart <model or project> <picture.png> [width height]\n");
        return 2;
    }
    const int width = argc == 5 ? std::atoi(argv[3]) : 1024;
    const int height = argc == 5 ? std::atoi(argv[4]) : 768;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "korvelin-playerstart: bad screen size\n");
        return 2;
    }
    OwnFolders folders;
    if (!folders.path[0]) {
        std::perror("korvelin-playerstart: no folder for the player's settings");
        return 2;
    }
    g_picture = argv[2];
    auto backend = korvelin::headless::Install(width, height);
    if (!backend || !korvelin::backend::InstallD3DWindowSystem()) {
        std::fprintf(stderr, "korvelin-playerstart: out of memory for the window layer\n");
        return 1;
    }
    std::string file;
    try {
        file = ProgramArgument(argv[1]);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "korvelin-playerstart: out of memory\n");
        return 1;
    }
    StillClock clock;
    SetViewerClock(&clock);
    char* arguments[] = {argv[0], file.data(), nullptr};
    AfxMain(2, arguments);
    SetViewerClock(nullptr);
    // A player that ends by itself, with no word and no picture, ends as it did (status 0): what the
    // user saw is a window that went, and that is not a failure told.
    if (!g_status && ::access(g_picture, F_OK) != 0)
        std::fprintf(stderr, "korvelin-playerstart: the player closed without a message before its view was written\n");
    return g_status;
}
