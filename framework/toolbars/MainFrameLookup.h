// Finding the framework windows around a window through registered messages (the main frame for
// status prompts and the commands of a floating bar, the kind of a dialog), and what the
// framework keeps on its main frame.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <map>
#include <memory>

class CWnd;
class CAFTBCUserChunkClients;

// The first window, from the window itself up through its parents, that answers
// "brenwickEngine_wmIS_AF_MAINFRAME" with 1, as its permanent window object; null when none
// answers or that window has no object.
CWnd* AFFindMainFrame(CWnd* window);
// What the window answers to "QXV::WM_GET_DIALOG_TYPE"; 0 without a window.
int AFGetDialogType(CWnd* window);

// Parked user-chunk client groups by owner id; the table owns them.
typedef std::map<uint32_t, std::unique_ptr<CAFTBCUserChunkClients>> AFParkedChunkClients;

// What a framework main frame keeps for the framework's windows.
struct IAFMainFrameTables {
    virtual AFParkedChunkClients& GetParkedChunkClients() = 0;
    // Non-zero while band drags are locked.
    virtual int GetBandDragLock() const = 0;

protected:
    ~IAFMainFrameTables() = default;
};

// The main window's table of parked user-chunk clients; a program whose main window keeps none
// parks them in a table of the process.
AFParkedChunkClients& GetParkedChunkClients();
// Whether the main window's band-drag lock is set.
bool IsBandDragBlocked();
