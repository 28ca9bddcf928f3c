// What the dialogs reach in the framework's focus bars and dialog containers, which live in files
// of their own (CAFFocusbarGrip.cpp, CAFDialogContainer.cpp).
#pragma once

#include "gdiplus/Color.h"
#include "win32/kernel/Types.h"

class CAFDialogImpl;
class CAFFocusbarGrip;
namespace Gdiplus {
class Graphics;
}

// The focus-bar grip of a dialog whose template id names a focus-bar toolbar resource; null when
// there is none.
CAFFocusbarGrip* AFCreateFocusbarGrip(CAFDialogImpl* dialog);
void AFDeleteFocusbarGrip(CAFFocusbarGrip* grip);
// The grip's window (for "AF_WM_FBG_REALIGN").
HWND AFFocusbarGripWindow(CAFFocusbarGrip* grip);

// Control notifications the dialog forwards to its grip.
enum AFGripNotification {
    AF_GRIP_EDIT_FOCUS = 0,
    AF_GRIP_CHECK_BOX = 1,
    AF_GRIP_COMBO_FOCUS = 2,
    AF_GRIP_COMBO_CHANGED = 3,
    AF_GRIP_RADIO = 4,
    AF_GRIP_CMD_UI = 5
};
LRESULT AFFocusbarGripNotify(CAFFocusbarGrip* grip, AFGripNotification kind, WPARAM control, LPARAM value);

// A dialog container (a window that answers "wmAFDC_IsDialogContainer"): its background's single
// colour when it has one, its background under a screen rectangle painted into a graphics whose
// origin is the rectangle's top-left corner, and the height of its content.
bool AFContainerUniformColour(HWND container, Gdiplus::ARGB& colour);
void AFContainerDrawBackground(HWND container, Gdiplus::Graphics* graphics, const RECT& screenRect);
int AFContainerContentHeight(HWND container);
