// CCmdTarget: an object with a message map that commands, notifications and command-UI updates
// are routed to.
#pragma once

#include "mfc/MessageMap.h"
#include "mfc/Object.h"

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Looks the command up in the message map (nCode is CN_COMMAND, CN_UPDATE_COMMAND_UI, a
    // control's notification code, or MAKELONG(code, message) for WM_NOTIFY and reflections).
    // With pHandlerInfo it only answers whether a handler exists and names it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The hourglass until EndWaitCursor; RestoreWaitCursor shows it again after a message box.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The entry of a message map (walking the base maps) that matches; null when none does. For
// registered messages (nMessage 0xC000 in the table) pass the message's id as nMessage.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode, UINT nID);
