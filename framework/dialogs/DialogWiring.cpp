// The dialog pieces the application class hands out, registered with it.
#include "framework/core/FrameworkWiring.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFTextureFileDialog.h"
#include "framework/dialogs/CDashStyleCB.h"

void AFWireDialogs()
{
    AFFrameworkPieces& pieces = AFWiredPieces();
    pieces.createTextureFileDialog = AFMakeTextureFileDialog;
    pieces.createDashStyleCombo = AFMakeDashStyleCombo;
    pieces.createDialogContainer = []() -> CAFDialogContainer* { return new CAFDialogContainer(false); };
}
