/*
 * Ties class names to their window procedures and registers them for the whole process.
 * RegisterStandardControls walks a fixed table under a mutex and passes the rows not yet done to
 * registerClass; the flags outlast the call, so success is remembered for each row.
 */
#include "win32/controls/Controls.h"

#include "win32/controls/ControlSupport.h"
#include "win32/kernel/LastError.h"

#include <mutex>

namespace korvelin::controls {

namespace {

bool registerClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor)
{
    WNDCLASSA wc{};
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    // StateOf and TrackState keep the state pointer at offset 0 of these bytes, so a control
    // procedure depends on them.
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.lpszClassName = name;
    // A class of the name that is there already serves as well.
    return RegisterClassA(&wc) != 0 || GetLastError() == 1410;  // ERROR_CLASS_ALREADY_EXISTS
}

}  // namespace

bool RegisterStandardControls()
{
    static const struct {
        const char* name;
        WNDPROC proc;
        UINT style;
        LPCSTR cursor;
    } kClasses[] = {
        {"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM},
        {"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {"ComboLBox", ListBoxProc, CS_DBLCLKS | CS_SAVEBITS | CS_DROPSHADOW, IDC_ARROW},
        {"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {"ScrollBar", ScrollBarProc, CS_PARENTDC, IDC_ARROW},
    };
    constexpr size_t kCount = sizeof kClasses / sizeof kClasses[0];
    static std::mutex lock;
    static bool registered[kCount] = {};
    std::lock_guard<std::mutex> guard(lock);
    bool all = true;
    for (size_t i = 0; i < kCount; ++i) {
        if (!registered[i])
            registered[i] = registerClass(kClasses[i].name, kClasses[i].proc, kClasses[i].style, kClasses[i].cursor);
        // A failed row does not end the loop: the classes after it are still tried, and the answer
        // stays false.
        all = all && registered[i];
    }
    return all;
}

}  // namespace korvelin::controls
