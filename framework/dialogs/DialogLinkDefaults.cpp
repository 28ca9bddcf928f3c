// Weak defaults of FrameworkDialogLinks.h: no focus-bar grips (the dialog container's links are
// defined in CAFDialogContainer.cpp).
#include "framework/dialogs/FrameworkDialogLinks.h"

#define AF_WEAK __attribute__((weak))

AF_WEAK CAFFocusbarGrip* AFCreateFocusbarGrip(CAFDialogImpl*) { return nullptr; }
AF_WEAK void AFDeleteFocusbarGrip(CAFFocusbarGrip*) {}
AF_WEAK HWND AFFocusbarGripWindow(CAFFocusbarGrip*) { return nullptr; }
AF_WEAK LRESULT AFFocusbarGripNotify(CAFFocusbarGrip*, AFGripNotification, WPARAM, LPARAM) { return 0; }
