// The dialog-container operations the hierarchy viewer places its frames with.
#pragma once

#include "win32/kernel/Types.h"

class CWnd;
struct IAFDialogContainer;
namespace Gdiplus {
class Bitmap;
}

// The present implementation returns null for every container, so callers must cope with having no
// window.
CWnd* ContainerWindow(IAFDialogContainer* container);
// False means that no band was added. The present implementation answers so to every call, as do
// the other operations below, so callers must not rely on the window having been placed.
bool ContainerAddBand(IAFDialogContainer* container, UINT id, CWnd* window, UINT flags, Gdiplus::Bitmap* picture,
                      UINT captionId);
bool ContainerAddTab(IAFDialogContainer* container, UINT groupBandId, UINT id, CWnd* window, UINT flags,
                     Gdiplus::Bitmap* picture, UINT captionId);
bool ContainerRemoveBand(IAFDialogContainer* container, CWnd* window);
bool ContainerShowBand(IAFDialogContainer* container, CWnd* window, bool show);
bool ContainerExpandBand(IAFDialogContainer* container, CWnd* window, bool expand);
bool ContainerOpenBand(IAFDialogContainer* container, CWnd* window);
