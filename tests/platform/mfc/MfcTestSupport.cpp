#include "MfcTestSupport.h"

namespace mfctest {

namespace {

CTestApp theApp;

constexpr DWORD kAutoCheck = 3;
constexpr DWORD kAutoRadio = 9;

LRESULT editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL;
    case WM_CHAR: {
        char text[256] = {0};
        if (!GetPropA(h, "replace")) GetWindowTextA(h, text, sizeof text);
        RemovePropA(h, "replace");
        size_t n = std::strlen(text);
        if (n + 1 < sizeof text) text[n] = static_cast<char>(wp);
        SetWindowTextA(h, text);
        return 0;
    }
    case EM_SETSEL:
        if (wp == 0 && lp == -1) SetPropA(h, "replace", reinterpret_cast<HANDLE>(1));
        return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
    }
}

LRESULT buttonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    DWORD kind = GetWindowLongA(h, GWL_STYLE) & 0xF;
    switch (msg) {
    case WM_GETDLGCODE:
        if (kind == kAutoRadio) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (kind == kAutoCheck) return DLGC_BUTTON;
        return DLGC_BUTTON | (kind == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>((GetWindowLongA(h, GWL_STYLE) & ~0xFu) | (wp & 0xF)));
        return 0;
    case BM_SETCHECK: SetWindowLongPtrA(h, GWLP_USERDATA, static_cast<LONG_PTR>(wp)); return 0;
    case BM_GETCHECK: return GetWindowLongPtrA(h, GWLP_USERDATA);
    case BM_CLICK:
        if (kind == kAutoRadio) SetWindowLongPtrA(h, GWLP_USERDATA, BST_CHECKED);
        if (kind == kAutoCheck) SetWindowLongPtrA(h, GWLP_USERDATA, GetWindowLongPtrA(h, GWLP_USERDATA) ? BST_UNCHECKED : BST_CHECKED);
        SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
        return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
    }
}

}  // namespace

int CTestApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    boxes.push_back(Box{lpszPrompt ? lpszPrompt : "", nType, nIDPrompt});
    return IDOK;
}

CTestApp& App() { return theApp; }

void RegisterStandInControls()
{
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = editProc;
    wc.lpszClassName = "TestEdit";
    RegisterClassA(&wc);
    wc.lpfnWndProc = buttonProc;
    wc.lpszClassName = "TestButton";
    RegisterClassA(&wc);
    done = true;
}

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void FrameworkTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    RegisterStandInControls();
    App().boxes.clear();
}

void FrameworkTest::TearDown()
{
    std::vector<HWND> tops;
    EnumWindows([](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    ReleaseCapture();
    Pump();
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

}  // namespace mfctest
