// Basic definitions of the application framework: diagnostics, positions in collections, the
// framework's private window messages and its standard window and command identifiers.
#pragma once

// The window and GDI layers first: their A/W name macros (SendMessage -> SendMessageA ...) also
// name the framework's member functions, so every user of the framework sees them alike.
#include "win32/kernel/Types.h"
#include "win32/user/User.h"

#include <cassert>

// GetNextWindow is also a member of CWnd: the function-like macro becomes a function.
#undef GetNextWindow
inline HWND GetNextWindow(HWND hWnd, UINT nCmd) { return GetWindow(hWnd, nCmd); }

typedef INT* LPINT;

#define afx_msg
#define AFXAPI
#define AFX_CDECL
#define AFX_INLINE inline
#define AFX_STATIC static
#define AFX_STATIC_DATA static
#define PASCAL
#define AFX_COMDAT

// Diagnostics: assertions are checked in debug builds only; VERIFY always evaluates.
#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#define TRACE(...) ((void)0)
#else
#define ASSERT(f) assert(f)
#define TRACE(...) ::AfxTrace(__VA_ARGS__)
#endif
#define VERIFY(f) (static_cast<void>(f))
#define ASSERT_VALID(p) ((void)(p))
#define ASSERT_POINTER(p, type) ASSERT((p) != nullptr)
#define ASSERT_NULL_OR_POINTER(p, type) ((void)0)
#define ENSURE(cond) ASSERT(cond)
#define UNUSED(x) (void)(x)
#define UNUSED_ALWAYS(x) (void)(x)
#define DEBUG_NEW new
#define TRACE0(s) TRACE("%s", s)

// Writes printf-style text to the debug output (OutputDebugStringA).
void AfxTrace(const char* format, ...);

// An opaque position in a list or map; BEFORE_START_POSITION starts an iteration of a map.
struct AFX_POSITION_ {};
typedef AFX_POSITION_* POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// The framework's private window messages.
constexpr UINT WM_SIZEPARENT = 0x0361;
constexpr UINT WM_SETMESSAGESTRING = 0x0362;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
constexpr UINT WM_INITIALUPDATE = 0x0364;
constexpr UINT WM_COMMANDHELP = 0x0365;
constexpr UINT WM_HELPHITTEST = 0x0366;
constexpr UINT WM_EXITHELPMODE = 0x0367;
constexpr UINT WM_RECALCPARENT = 0x0368;
constexpr UINT WM_SIZECHILD = 0x0369;
constexpr UINT WM_KICKIDLE = 0x036A;
constexpr UINT WM_QUERYCENTERWND = 0x036B;
constexpr UINT WM_DISABLEMODAL = 0x036C;
constexpr UINT WM_FLOATSTATUS = 0x036D;
constexpr UINT WM_ACTIVATETOPLEVEL = 0x036E;
constexpr UINT WM_POPMESSAGESTRING = 0x0375;
// Messages a parent reflects back to its child control arrive at the child as this base plus
// the original message number.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
// The 16-bit control-colour message under which every WM_CTLCOLORxxx is mapped.
constexpr UINT WM_CTLCOLOR = 0x0019;

// Control types of WM_CTLCOLOR (the message number minus WM_CTLCOLORMSGBOX).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// Commands of WinHelp.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_SETINDEX = 0x0005;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_FINDER = 0x000B;
// Added to a prompt's string id to make its help context.
constexpr DWORD HID_BASE_PROMPT = 0x00030000;
constexpr DWORD HID_BASE_COMMAND = 0x00010000;
constexpr DWORD HID_BASE_RESOURCE = 0x00020000;

// Standard window identifiers.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_DIALOGBAR = 0xE805;
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
constexpr UINT AFX_IDW_DOCKBAR_FLOAT = 0xE81F;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT AFX_IDW_PANE_SAVE = 0xEA21;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;

// Standard command identifiers.
constexpr UINT ID_FILE_NEW = 0xE100;
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_CLOSE = 0xE102;
constexpr UINT ID_FILE_SAVE = 0xE103;
constexpr UINT ID_FILE_SAVE_AS = 0xE104;
constexpr UINT ID_EDIT_COPY = 0xE122;
constexpr UINT ID_EDIT_CUT = 0xE123;
constexpr UINT ID_EDIT_PASTE = 0xE125;
constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;
constexpr UINT ID_EDIT_UNDO = 0xE12B;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_HELP_INDEX = 0xE142;
constexpr UINT ID_HELP_FINDER = 0xE143;
constexpr UINT ID_HELP_USING = 0xE144;
constexpr UINT ID_CONTEXT_HELP = 0xE145;
constexpr UINT ID_HELP = 0xE146;
constexpr UINT ID_DEFAULT_HELP = 0xE147;
constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
// By convention command ids have bit 0x8000 set; ids from 0xF000 are the system's commands.
#define IS_COMMAND_ID(nID) ((nID) & 0x8000)

// Strings of the framework. The program's resources may carry them; otherwise the framework's
// own texts serve (AfxLoadString).
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
constexpr UINT AFX_IDS_ALLFILTER = 0xF002;
constexpr UINT AFX_IDP_INTERNAL_FAILURE = 0xF108;
constexpr UINT AFX_IDP_COMMAND_FAILURE = 0xF109;
constexpr UINT AFX_IDP_FAILED_MEMORY_ALLOC = 0xF10A;
constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;
constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;
constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;
constexpr UINT AFX_IDP_PARSE_RADIO_BUTTON = 0xF115;
constexpr UINT AFX_IDP_PARSE_BYTE = 0xF116;
constexpr UINT AFX_IDP_PARSE_UINT = 0xF117;
constexpr UINT AFX_IDP_FAILED_INVALID_PATH = 0xF118;
constexpr UINT AFX_IDP_NO_ERROR_AVAILABLE = 0xF119;
constexpr UINT AFX_IDP_FILE_NONE = 0xF120;
constexpr UINT AFX_IDP_FILE_GENERIC = 0xF121;
constexpr UINT AFX_IDP_FILE_NOT_FOUND = 0xF122;
constexpr UINT AFX_IDP_FILE_BAD_PATH = 0xF123;
constexpr UINT AFX_IDP_FILE_TOO_MANY_OPEN = 0xF124;
constexpr UINT AFX_IDP_FILE_ACCESS_DENIED = 0xF125;
constexpr UINT AFX_IDP_FILE_INVALID_FILE = 0xF126;
constexpr UINT AFX_IDP_FILE_REMOVE_CURRENT = 0xF127;
constexpr UINT AFX_IDP_FILE_DIR_FULL = 0xF128;
constexpr UINT AFX_IDP_FILE_BAD_SEEK = 0xF129;
constexpr UINT AFX_IDP_FILE_HARD_IO = 0xF12A;
constexpr UINT AFX_IDP_FILE_SHARING = 0xF12B;
constexpr UINT AFX_IDP_FILE_LOCKING = 0xF12C;
constexpr UINT AFX_IDP_FILE_DISKFULL = 0xF12D;
constexpr UINT AFX_IDP_FILE_EOF = 0xF12E;
constexpr UINT AFX_IDP_ARCH_NONE = 0xF130;
constexpr UINT AFX_IDP_ARCH_GENERIC = 0xF131;
constexpr UINT AFX_IDP_ARCH_READONLY = 0xF132;
constexpr UINT AFX_IDP_ARCH_ENDOFFILE = 0xF133;
constexpr UINT AFX_IDP_ARCH_WRITEONLY = 0xF134;
constexpr UINT AFX_IDP_ARCH_BADINDEX = 0xF135;
constexpr UINT AFX_IDP_ARCH_BADCLASS = 0xF136;
constexpr UINT AFX_IDP_ARCH_BADSCHEMA = 0xF137;
