// The framework's splash: a picture (image resource 100) with the version and the application's
// texts, shown at start-up on a thread of its own so that initialisation goes on behind it, or as
// an about window over the disabled main window.
#pragma once

#include "gdiplus/Color.h"
#include "mfc/StringT.h"
#include "mfc/Wnd.h"

#include <atomic>

class CButton;
namespace Gdiplus {
class Bitmap;
}

class CAFSplashDisplay : public CWnd {
public:
    // Loads the picture and the texts; nothing is shown yet.
    CAFSplashDisplay(bool aboutMode, CWnd* owner);
    ~CAFSplashDisplay() override;

    bool HasPicture() const { return m_picture != nullptr; }
    // Start-up mode: creates and shows the window on a thread of its own; false without a
    // picture.
    bool ShowStartup();
    // About mode: shows the window over its owner and runs its modal loop until the user closes
    // it (Enter, Escape or a click).
    void RunAbout();
    // Closes the splash; see CAFWinAppImpl::CloseSplash. Answers true when the object was
    // deleted, false when it deletes itself once the user has closed it.
    bool Close(CWnd* reenable, bool now);
    int GetState() const { return m_state ? 1 : 0; }

    struct TextItem {
        CString text;
        CPoint position;
        Gdiplus::ARGB colour;
    };

    // When the splash appeared; a splash given a window to show stays up 2500 ms from here.
    DWORD m_shownTick = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    static DWORD WINAPI SplashThread(LPVOID self);
    bool CreateSplashWindow();
    void Paint();
    // Dispatches the thread's messages, keeping the splash on top, until `timeout` has passed or
    // (without a timeout) the splash thread has ended.
    void PumpMessages(DWORD timeout);
    POINT Resolve(const CPoint& position) const;

    HANDLE m_event = nullptr;
    CWnd* m_owner;
    Gdiplus::Bitmap* m_picture = nullptr;
    bool m_aboutMode;
    TextItem m_texts[3];
    bool m_optionSet = false;
    void* m_state = nullptr;
    CButton* m_closeButton = nullptr;
    std::atomic<bool> m_closePending{false};
    HWND m_reenable = nullptr;
    HANDLE m_thread = nullptr;
    bool m_modalDone = false;
};
