// Weak defaults of FrameworkDialogLinks.h: no focus-bar grips and no dialog containers.
#include "framework/dialogs/FrameworkDialogLinks.h"

// A weak definition gives way to an ordinary one of the same name at link time. A program that
// links the real grips and containers gets those; one that does not still links and runs without
// them.
#define AF_WEAK __attribute__((weak))

AF_WEAK CAFFocusbarGrip* AFCreateFocusbarGrip(CAFDialogImpl*) { return nullptr; }
AF_WEAK void AFDeleteFocusbarGrip(CAFFocusbarGrip*) {}
AF_WEAK HWND AFFocusbarGripWindow(CAFFocusbarGrip*) { return nullptr; }
AF_WEAK LRESULT AFFocusbarGripNotify(CAFFocusbarGrip*, AFGripNotification, WPARAM, LPARAM) { return 0; }

AF_WEAK bool AFContainerUniformColour(HWND, Gdiplus::ARGB&) { return false; }
AF_WEAK void AFContainerDrawBackground(HWND, Gdiplus::Graphics*, const RECT&) {}
AF_WEAK int AFContainerContentHeight(HWND) { return 0; }
