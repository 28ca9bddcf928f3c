/*
 * Joins two string resources with a blank line between; every failure except E_OUTOFMEMORY gets
 * the graphics reason.
 */
#include "player/app/StartMessages.h"

#include "resources/resource.h"

CString EngineStartMessage(HRESULT result)
{
    CString message;
    message.LoadString(IDS_VIEW_NOT_STARTED);
    CString reason;
    reason.LoadString(result == E_OUTOFMEMORY ? IDS_VIEW_OUT_OF_MEMORY : IDS_VIEW_NO_GRAPHICS);
    return message + "\n\n" + reason;
}
