/*
 * Registers a window class the first time its name is asked for and hands that name back, so
 * creating a toolbar window needs no separate registration step.
 */
#include "framework/toolbars/AFWindowClass.h"

#include "mfc/Exception.h"
#include "mfc/ModuleState.h"
#include "win32/gdi/SystemColors.h"
#include "win32/user/Cursors.h"
#include "win32/user/WindowClass.h"

namespace {

constexpr UINT kToolbarIconId = 31234;

}  // namespace

LPCSTR AFWindowClass::GetName()
{
    if (!m_registeredName.IsEmpty()) return m_registeredName;
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSA existing{};
    // The module may already hold a class of this name; registering it a second time would fail
    // and end in the exception below.
    if (!::GetClassInfoA(instance, m_baseName, &existing)) {
        WNDCLASSA cls{};
        cls.style = CS_DBLCLKS;
        cls.lpfnWndProc = ::DefWindowProcA;
        cls.hInstance = instance;
        cls.hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kToolbarIconId));
        cls.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_WINDOW + 1));
        cls.lpszClassName = m_baseName;
        if (!::RegisterClassA(&cls)) AfxThrowResourceException();
    }
    m_registeredName = m_baseName;
    return m_registeredName;
}

AFWindowClass& AFToolbarWindowClass()
{
    static AFWindowClass toolbarClass("afCustomizableToolbar");
    return toolbarClass;
}
