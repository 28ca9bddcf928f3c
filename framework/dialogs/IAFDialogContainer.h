// The abstract interface through which clients reach a dialog container, with the records and
// client objects it hands around.
#pragma once

#include "win32/kernel/Types.h"

#include <vector>

class CWnd;
class CAFDlgExpandButton;
class IAFDialogContainer;

// Makes a band's window when the band is first shown.
class IAFBandWindowCreator {
public:
    virtual CWnd* CreateBandWindow(CWnd* currentWindow, IAFDialogContainer* container) = 0;
    virtual void Release() = 0;

protected:
    // Protected and not virtual, so a holder of the interface cannot delete the creator and gives
    // it up through Release.
    ~IAFBandWindowCreator() = default;
};

// Band flags.
enum : DWORD {
    AFDC_BAND_NOCAPTION = 0x1,
    AFDC_BAND_FLEXIBLE = 0x2,
    AFDC_BAND_KEEPWIDTH = 0x4,
    AFDC_BAND_STANDARD = 0x8,
    // This bit and the next form one setting: OnCaptionRecvProps clears both and then sets one of
    // them.
    AFDC_BAND_RECVPROPS_ON = 0x10,
    AFDC_BAND_RECVPROPS_OFF = 0x20,
    AFDC_BAND_SENDPROPS = 0x40,
    AFDC_BAND_COLLAPSED = 0x80,
    AFDC_BAND_CONTENTS = 0x100,
    AFDC_BAND_CONTENTS3 = 0x200,
    AFDC_BAND_LOCKED = 0x20000000,
    AFDC_BAND_CAPTIONHIDDEN = 0x40000000,
    // The top bit does not fit a signed int, which is why the enumeration is based on DWORD. A
    // band with this flag and no window shows the container's title in its area.
    AFDC_BAND_PLACEHOLDER = 0x80000000
};

// One band of a container (in memory only; the stored layout is written field by field).
struct DialogBand {
    // These are plain pointers: copying a band copies the addresses, and destroying one frees
    // nothing. Whoever removes a band has to settle who deletes its objects.
    CAFDlgExpandButton* caption = nullptr;
    IAFBandWindowCreator* creator = nullptr;
    CWnd* window = nullptr;
    DWORD flags = 0;
    // Measured from the top of the content, before scrolling; OnPaint subtracts the scroll
    // position to get the place in the window.
    int top = 0;
    // Height of the area below the caption; the caption's own height comes on top of it.
    int height = 0;
    int userHeight = 0;
    int width = 0;
    int minHeight = 0;
    int expanded = 0;
    int hidden = 0;
    int id = 0;
    int captionId = 0;
    // When not empty, the band is a group of tabs, and GetDialogType asks these windows instead of
    // the band's own.
    std::vector<DialogBand> subBands;
    int groupKey = 0;
    // By default all mode bits are set, so the band is not left out of any mode.
    DWORD modeMask = 0xFFFFFFFF;
};

// What ForEachBandWithCaptionId hands to its callback.
struct AFBandRef {
    int id;
    CWnd* window;
};

class IAFBandCallback {
public:
    // The empty bodies spare implementers an override, but the two entries still hold their places
    // in the virtual table ahead of OnBand.
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void OnBand(const AFBandRef* band) = 0;

protected:
    ~IAFBandCallback() = default;
};

// Takes the bands dragged out of a container.
class IAFBandDropHandler {
public:
    // The bands belong to the caller and are passed by reference, so a handler that needs them
    // after the call must copy them.
    virtual void OnBandsDragged(IAFDialogContainer* source, const std::vector<DialogBand>& bands, int x, int y,
                                const RECT& bandScreenRect, bool acceptsAny) = 0;

protected:
    ~IAFBandDropHandler() = default;
};

// Clients call through the virtual table, where the position of a method follows from its order
// here. Inserting, removing or moving a method, the reserved ones included, means that all clients
// and implementers must be rebuilt together.
class IAFDialogContainer {
public:
    virtual CWnd* GetWnd() = 0;
    virtual int GetStateSize() = 0;
    virtual bool GetState(BYTE* buffer, int size) = 0;
    virtual bool SetState(const BYTE* buffer, int size) = 0;
    virtual void EnableLayout(bool enable) = 0;
    virtual void SetDropAcceptMode(int mode) = 0;
    virtual void SetDropHandler(IAFBandDropHandler* handler) = 0;
    virtual void ReservedA(int, int, int, int, int, int, int, int, int, int) = 0;
    virtual bool AddBand(int id, CWnd* window, DWORD flags, void* picture, int captionId) = 0;
    virtual bool InsertBand(int index, int id, CWnd* window, DWORD flags, void* picture, int captionId) = 0;
    virtual bool AddTab(int groupBandId, int id, CWnd* window, DWORD flags, void* picture, int captionId) = 0;
    virtual bool AddBandDeferred(IAFBandWindowCreator* creator, int id, CWnd* window, DWORD flags, void* picture,
                                 int captionId) = 0;
    virtual bool InsertBandDeferred(IAFBandWindowCreator* creator, int index, int id, CWnd* window, DWORD flags,
                                    void* picture, int captionId) = 0;
    virtual bool AddTabDeferred(IAFBandWindowCreator* creator, int groupBandId, int id, CWnd* window, DWORD flags,
                                void* picture, int captionId) = 0;
    virtual int GetBandIndex(CWnd* window) = 0;
    // A band whose window has not been made yet cannot be found by window, so the calls that take
    // an id are the ones that work for deferred bands.
    virtual int GetBandIndexById(int id) = 0;
    virtual void ForEachBandWithCaptionId(int captionId, IAFBandCallback* callback) = 0;
    virtual int GetBandCount() = 0;
    virtual int GetCaptionId(CWnd* window) = 0;
    virtual bool SetCaptionId(CWnd* window, int captionId) = 0;
    virtual int GetBandId(CWnd* window) = 0;
    virtual bool RemoveBand(CWnd* window) = 0;
    virtual bool RemoveBandWindow(CWnd* window) = 0;
    virtual bool ReplaceBandWindow(CWnd* oldWindow, CWnd* newWindow) = 0;
    virtual bool ExpandBand(CWnd* window, bool expand) = 0;
    virtual bool ExpandBandById(int id, bool expand) = 0;
    virtual bool OpenBand(CWnd* window) = 0;
    virtual bool ShowBand(CWnd* window, bool show) = 0;
    virtual bool ShowBandById(int id, bool show) = 0;
    virtual bool IsBandOpen(CWnd* window, bool ignoreCollapsed) = 0;
    virtual bool IsBandOpenById(int id, bool ignoreCollapsed) = 0;
    virtual void SetBandHeight(CWnd* window, int height) = 0;
    virtual void SetBandHeightById(int id, int height) = 0;
    virtual bool SetBandFlags(CWnd* window, DWORD mask, DWORD flags) = 0;
    virtual bool SetBandFlagsById(int id, DWORD mask, DWORD flags) = 0;
    virtual DWORD GetBandFlags(CWnd* window) = 0;
    virtual int GetMinBandHeight(CWnd* window) = 0;
    virtual int GetMinBandHeightById(int id) = 0;
    virtual bool IsBandExpandedAt(int index) = 0;
    virtual bool SetSideImage(UINT imageId) = 0;
    virtual int GetRequiredWidth(bool withMinimum) = 0;
    // DrawBackground also uses this height, to make its bitmap cover content that is taller than
    // the window.
    virtual int GetRequiredHeight() = 0;
    virtual bool IsBandVisible(CWnd* window) = 0;
    virtual bool IsBandVisibleById(int id) = 0;
    virtual bool SetBandGroup(int id, int groupKey) = 0;
    virtual bool SetExclusiveGroup(int groupKey, bool keep) = 0;
    virtual bool ReservedB(int, int, int) = 0;
    virtual int ReservedC() = 0;
    virtual void ReservedD() = 0;
    virtual void ReservedE(int) = 0;
    virtual void ReservedF() = 0;

protected:
    // Clients cannot delete a container through this interface; that is left to code that knows
    // the concrete class.
    ~IAFDialogContainer() = default;
};
