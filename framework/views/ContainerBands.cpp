// The framework's dialog container is not part of this library's dependencies yet: until it is,
// no container offers bands, so the viewer cannot be attached to one.
#include "framework/views/ContainerBands.h"

CWnd* ContainerWindow(IAFDialogContainer*) { return nullptr; }
bool ContainerAddBand(IAFDialogContainer*, UINT, CWnd*, UINT, Gdiplus::Bitmap*, UINT) { return false; }
bool ContainerAddTab(IAFDialogContainer*, UINT, UINT, CWnd*, UINT, Gdiplus::Bitmap*, UINT) { return false; }
bool ContainerRemoveBand(IAFDialogContainer*, CWnd*) { return false; }
bool ContainerShowBand(IAFDialogContainer*, CWnd*, bool) { return false; }
bool ContainerExpandBand(IAFDialogContainer*, CWnd*, bool) { return false; }
bool ContainerOpenBand(IAFDialogContainer*, CWnd*) { return false; }
