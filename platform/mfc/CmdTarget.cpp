/*
 * Finds the handler for a command or notification in an object's message maps and calls it.
 * OnCmdMsg unpacks the code, AfxFindMessageEntry searches from the most derived map towards the
 * base, and the entry found is either run or just reported.
 */
#include "mfc/CmdTarget.h"

#include "mfc/CmdUI.h"
#include "mfc/WaitCursor.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null pfn ends the search loop, and the null base map below ends the chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode, UINT nID)
{
    bool registered = nMessage >= 0xC000 && nMessage <= 0xFFFF;
    for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->pfn; ++e) {
            if (registered) {
                // A registered message gets its id at run time, so the entry points to the
                // variable that holds it; code and id range are not compared.
                if (e->nMessage == 0xC000 && e->pRegistered && *e->pRegistered == nMessage) return e;
                continue;
            }
            if (e->nMessage == nMessage && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The message and the 16-bit code packed into nCode (a bare code means WM_COMMAND).
    UINT nMsg = WM_COMMAND;
    UINT code = CN_UPDATE_COMMAND_UI_WORD;
    if (nCode != CN_UPDATE_COMMAND_UI) {
        UINT packed = static_cast<UINT>(nCode);
        // MAKELONG(5, WM_NOTIFY) searches for WM_NOTIFY with code 5, while a bare 5 has a zero
        // high word and means WM_COMMAND.
        nMsg = HIWORD(packed) ? HIWORD(packed) : WM_COMMAND;
        code = LOWORD(packed);
    }
    const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), nMsg, code, nID);
    if (!e) return FALSE;
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pmf = e->pfn;
        return TRUE;
    }
    AFX_MSGCALL call;
    call.message = nMsg;
    call.nID = nID;
    call.nCode = code;
    call.pExtra = pExtra;
    return e->pfn(this, call) != 0;
}

void CCmdTarget::BeginWaitCursor() { AfxDoWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { AfxDoWaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { AfxDoWaitCursor(0); }
