/*
 * Forwards the framework's progress interface, cast to the type callers use; null stays null.
 */
#include "player/viewer/CtolmFrmDLL.h"

#include "framework/core/CAFWinApp.h"

CtolmFrmDLL::CtolmFrmDLL() : CDllHandleOrLib("tolmFrm.dll", false) {}

IAFProgressUi* CtolmFrmDLL::GetProgressUi()
{
    return static_cast<IAFProgressUi*>(AFGetProgressUi());
}
