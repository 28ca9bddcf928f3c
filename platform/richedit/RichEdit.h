// The rich-text control: the "RichEdit20A" window class, its messages, records and the object
// callback interface. Loading "riched20.dll" registers the class.
//
// The control is a read-only view: it takes RTF or plain text through EM_STREAMIN (or
// WM_SETTEXT), shows it with paragraph and character formatting and embedded PNG and JPEG
// pictures, scrolls, selects with the mouse and the keyboard, and copies the selection as text.
#pragma once

#include "com/Storage.h"
#include "win32/controls/Edit.h"
#include "win32/user/Messages.h"

#define RICHEDIT_CLASSA "RichEdit20A"
#define RICHEDIT_CLASS RICHEDIT_CLASSA

// The edit control's styles, messages and notifications apply as well.
// Shows the scroll bar disabled instead of hiding it when there is nothing to scroll.
constexpr DWORD ES_DISABLENOSCROLL = 0x00002000;

constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_SETOLECALLBACK = WM_USER + 70;
constexpr UINT EM_STREAMIN = WM_USER + 73;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;

// EM_STREAMIN formats.
constexpr WPARAM SF_TEXT = 0x0001;
constexpr WPARAM SF_RTF = 0x0002;
constexpr WPARAM SFF_SELECTION = 0x8000;

// EM_SETEVENTMASK bits.
constexpr DWORD ENM_NONE = 0x00000000;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_UPDATE = 0x00000002;
constexpr DWORD ENM_SCROLL = 0x00000004;
constexpr DWORD ENM_SELCHANGE = 0x00080000;

// Notifications: EN_SELCHANGE comes as WM_NOTIFY with a SELCHANGE record; the others as
// WM_COMMAND with the edit control's codes.
constexpr UINT EN_SELCHANGE = 0x0702;

constexpr WORD SEL_EMPTY = 0x0000;
constexpr WORD SEL_TEXT = 0x0001;
constexpr WORD SEL_OBJECT = 0x0002;
constexpr WORD SEL_MULTICHAR = 0x0004;
constexpr WORD SEL_MULTIOBJECT = 0x0008;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};

struct TEXTRANGEA {
    CHARRANGE chrg;
    LPSTR lpstrText;  // room for chrg.cpMax - chrg.cpMin characters and a terminator
};
typedef TEXTRANGEA TEXTRANGE;

struct SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp;
};

// Called with the caller's cookie to fill `buffer` with up to `count` bytes; `*done` receives
// the number written (0 ends the stream). A non-zero answer is an error that ends the stream.
typedef DWORD (*EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);

struct EDITSTREAM {
    DWORD_PTR dwCookie;
    DWORD dwError;  // the callback's error, 0 when the stream ended normally
    EDITSTREAMCALLBACK pfnCallback;
};

typedef WORD CLIPFORMAT;
struct IOleObject;
struct IDataObject;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct OLEINPLACEFRAMEINFO;
typedef IOleObject* LPOLEOBJECT;
typedef IDataObject* LPDATAOBJECT;
typedef IOleInPlaceFrame* LPOLEINPLACEFRAME;
typedef IOleInPlaceUIWindow* LPOLEINPLACEUIWINDOW;
typedef OLEINPLACEFRAMEINFO* LPOLEINPLACEFRAMEINFO;

// {00020D03-0000-0000-C000-000000000046}
inline constexpr IID IID_IRichEditOleCallback = {0x00020D03, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The container's side of embedded objects. The control asks GetNewStorage for a storage for
// each picture it takes in (and keeps the picture's bytes there), then QueryInsertObject; a
// failure of either leaves that picture out. Its other operations are offered for completeness
// of the interface; the read-only control does not call them.
struct IRichEditOleCallback : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetNewStorage(LPSTORAGE* lplpstg) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInPlaceContext(LPOLEINPLACEFRAME* lplpFrame, LPOLEINPLACEUIWINDOW* lplpDoc,
                                                        LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowContainerUI(BOOL fShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryInsertObject(LPCLSID lpclsid, LPSTORAGE lpstg, LONG cp) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteObject(LPOLEOBJECT lpoleobj) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryAcceptData(LPDATAOBJECT lpdataobj, CLIPFORMAT* lpcfFormat, DWORD reco,
                                                      BOOL fReally, HGLOBAL hMetaPict) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipboardData(CHARRANGE* lpchrg, DWORD reco, LPDATAOBJECT* lplpdataobj) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDragDropEffect(BOOL fDrag, DWORD grfKeyState, LPDWORD pdwEffect) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContextMenu(WORD seltype, LPOLEOBJECT lpoleobj, CHARRANGE* lpchrg,
                                                     HMENU* lphmenu) = 0;

protected:
    ~IRichEditOleCallback() = default;
};
typedef IRichEditOleCallback* LPRICHEDITOLECALLBACK;

namespace korvelin::richedit {

// Registers the window class; loading "riched20.dll" does it too. Safe to call repeatedly.
void RegisterRichEditClass();

}  // namespace korvelin::richedit
