/*
 * Runs one FileDialog per call and keeps its error code per thread, so a successful or cancelled
 * call also overwrites the code left by an earlier failure.
 */
#include "comdlg/CommDlg.h"

#include "comdlg/FileDialog.h"

namespace {

thread_local DWORD t_lastError = 0;

BOOL run(LPOPENFILENAMEA ofn, bool save)
{
    if (!ofn) {
        t_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    korvelin::comdlg::FileDialog dialog(*ofn, save);
    BOOL chosen = dialog.Run();
    t_lastError = dialog.error();
    return chosen;
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return run(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return run(ofn, true); }
DWORD CommDlgExtendedError() { return t_lastError; }
