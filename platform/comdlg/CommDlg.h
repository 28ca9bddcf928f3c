// The open and save dialogs: OPENFILENAME, GetOpenFileNameA, GetSaveFileNameA, the explorer
// hook's notifications (CDN_*) and queries (CDM_*), and CommDlgExtendedError.
//
// The dialog is explorer style whatever the flags: a folder combo with an "up" button, the file
// list, the name edit, the filter combo, the read-only check box (unless OFN_HIDEREADONLY) and
// the buttons. With OFN_ENABLEHOOK or a child template (OFN_ENABLETEMPLATE with lpTemplateName
// in hInstance, or OFN_ENABLETEMPLATEHANDLE with the template at hInstance) a child dialog is
// placed in it: below the standard controls, or around them when it has a control with the id
// stc32, whose rectangle then receives the standard controls. The hook is the child dialog's
// procedure: it receives WM_INITDIALOG with the OPENFILENAME as lParam and the CDN_*
// notifications as WM_NOTIFY (an OFNOTIFY record; a non-zero result of CDN_FILEOK, returned or
// set with DWLP_MSGRESULT, keeps the dialog open). It sends the CDM_* queries to its parent,
// the dialog itself. Multiple selection (OFN_ALLOWMULTISELECT) is not offered: one file is
// chosen.
#pragma once

#include "win32/user/Messages.h"

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;        // pairs of "name\0patterns\0", ended by an empty name
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;        // 1-based; on return the filter in use
    LPSTR lpstrFile;           // initial name in, chosen path out
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;      // chosen name without folder, when not null
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;          // of the name in lpstrFile
    WORD nFileExtension;       // of the extension in lpstrFile
    LPCSTR lpstrDefExt;        // appended to names typed without an extension
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
typedef OPENFILENAMEA OPENFILENAME;
typedef OPENFILENAMEA* LPOPENFILENAMEA;
typedef OPENFILENAMEA* LPOPENFILENAME;

// lStructSize: the record's size, or the sizes callers written for 32-bit Windows give (76 for
// the record up to lpTemplateName, 88 for the whole).
constexpr DWORD OPENFILENAME_SIZE_VERSION_400A = 76;
constexpr DWORD OPENFILENAME_SIZE_VERSION_500A = 88;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;
constexpr DWORD OFN_ENABLEINCLUDENOTIFY = 0x00400000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD OFN_DONTADDTORECENT = 0x02000000;
constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// Notifications to the hook (WM_NOTIFY with an OFNOTIFY record; hdr.hwndFrom is the dialog).
constexpr UINT CDN_FIRST = 0u - 601u;
constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_SHAREVIOLATION = CDN_FIRST - 3;
constexpr UINT CDN_HELP = CDN_FIRST - 4;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

// Queries the hook sends to the dialog. The GET messages take the buffer size in wParam and
// the buffer in lParam and answer the size the text needs with its terminator (-1 on failure);
// a null buffer or a zero size only asks for that size.
constexpr UINT CDM_FIRST = WM_USER + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST + 0x0000;
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 0x0001;
constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 0x0002;
constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 0x0004;
constexpr UINT CDM_HIDECONTROL = CDM_FIRST + 0x0005;
constexpr UINT CDM_SETDEFEXT = CDM_FIRST + 0x0006;

struct OFNOTIFYA {
    NMHDR hdr;
    LPOPENFILENAMEA lpOFN;
    LPSTR pszFile;
};
typedef OFNOTIFYA OFNOTIFY;
typedef OFNOTIFYA* LPOFNOTIFYA;
typedef OFNOTIFYA* LPOFNOTIFY;

// The controls of the dialog, for CDM_SETCONTROLTEXT, CDM_HIDECONTROL and child templates.
constexpr int chx1 = 0x0410;    // open read-only
constexpr int pshHelp = 0x040E; // help
constexpr int stc2 = 0x0441;    // "files of type" label
constexpr int stc3 = 0x0442;    // "file name" label
constexpr int stc4 = 0x0443;    // "look in" label
constexpr int stc32 = 0x045F;   // the child template's place for the standard controls
constexpr int lst1 = 0x0460;    // the file list
constexpr int cmb1 = 0x0470;    // filters
constexpr int cmb2 = 0x0471;    // folders
constexpr int edt1 = 0x0480;    // file name

// Registered message sent to the owner when the help button is pressed.
#define HELPMSGSTRINGA "commdlg_help"
#define HELPMSGSTRING HELPMSGSTRINGA

// CommDlgExtendedError codes.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD CDERR_LOADRESFAILURE = 0x0007;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE when the user chose a file (written to lpstrFile). FALSE when the user cancelled
// (CommDlgExtendedError answers 0) or the dialog could not run (it answers the reason). When
// lpstrFile is too small for the choice, its first two bytes receive the size it needs.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
// The error of the calling thread's last common dialog.
DWORD CommDlgExtendedError();
