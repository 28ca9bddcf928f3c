#include "win32/controls/Controls.h"

#include "win32/controls/ControlSupport.h"

#include <mutex>

namespace korvelin::controls {

namespace {

void registerClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor)
{
    WNDCLASSA wc{};
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

}  // namespace

void RegisterStandardControls()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerClass("Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
        registerClass("Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
        registerClass("Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM);
        registerClass("ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
        registerClass("ComboLBox", ListBoxProc, CS_DBLCLKS | CS_SAVEBITS | CS_DROPSHADOW, IDC_ARROW);
        registerClass("ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
        registerClass("ScrollBar", ScrollBarProc, CS_PARENTDC, IDC_ARROW);
    });
}

}  // namespace korvelin::controls
