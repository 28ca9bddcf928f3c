// Small services that many framework classes share: typed values read from string resources,
// the default user-interface font, string, menu and path helpers, input state and operating-system
// tests. They answer false, null, empty texts or defaults on failure and show nothing.
#pragma once

#include "gdiplus/Color.h"
#include "mfc/Geometry.h"
#include "mfc/StringT.h"
#include "win32/gdi/Font.h"
#include "win32/kernel/Types.h"

#include <limits>
#include <string>
#include <vector>

class CFont;
class LoadedPart_;

// Resource-string value parsers. Each loads a string of the current resource module and reads
// decimal integers from it; a missing string gives false.

// Two integers separated by one character ("10,20"); true only when neither is 0.
bool ParsePairResource(UINT id, int& a, int& b);
// The pair of ParsePairResource as a point (x, y); false as there.
bool GetPairResource(UINT id, CPoint& pair);
// The parsed pair, else the default.
void GetPairResourceOr(CPoint& pair, UINT id, const CPoint& defaultPair);
// "red;green;blue" with nothing after the third number, as a COLORREF.
bool ParseColorResource(UINT id, COLORREF& colour);
// The colour of ParseColorResource as opaque ARGB, else the default.
void GetColorResourceArgb(Gdiplus::ARGB& colour, UINT id, Gdiplus::ARGB defaultColour);
// `count` integers separated by one character each, appended to `values`; false (and nothing
// appended) when a number is missing or the text ends early.
bool ParseIntListResource(UINT id, int count, std::vector<int>& values);
// Four integers: left, top, right, bottom.
bool GetRectResource(UINT id, RECT& rect);
// A font from a face-name string and a "points,weight" string, at the main window's resolution.
bool CreateFontFromResources(UINT faceId, UINT sizeId, CFont& font);

// The framework's user-interface font: the system's icon-title font, 11 pixels, normal weight,
// with the face of string 2124 when that exists. Computed once.
void GetDefaultUiLogFont(LOGFONTA& font);

// The text of a string resource in one static text that every call reuses (empty when missing).
const CString& LoadStaticString(UINT id);
// The same, reduced to its tooltip part.
const CString& LoadStaticTipString(UINT id);
// For "status line\ntooltip" the part after the first line break; a text without a line break
// stays whole. The result lives in one static text that the next call overwrites.
const CString& GetToolTipPart(const CString& text);
CString PathWithoutExtension(LPCSTR path);
// The name of an engine object that can be loaded (material, texture, model), as MaterialGetName
// gives it; false when the engine cannot give it.
bool GetObjectNameString(LoadedPart_* object, CString& name);

// Deletes the items at `position` as long as they are separators.
void DeleteSeparatorsAt(HMENU menu, int position);
// Collapses runs of separators (in sub-menus too) and removes a trailing separator. A separator
// at the top stays unless it is the only item.
void RemoveMenuSeparators(HMENU menu);

// Mouse-key bits of the pressed buttons and keys.
constexpr UINT AF_MK_LBUTTON = 0x1;
constexpr UINT AF_MK_RBUTTON = 0x2;
constexpr UINT AF_MK_SHIFT = 0x4;
constexpr UINT AF_MK_CONTROL = 0x8;
constexpr UINT AF_MK_MBUTTON = 0x10;
constexpr UINT AF_MK_ALT = 0x1000;
UINT GetMouseKeyState();
void ScreenPointToClient(POINT& point, HWND window, int screenX, int screenY);

// The file opens for reading with shared read access.
bool FileExists(LPCSTR path);
// The path exists and is not a folder.
bool IsExistingFile(LPCSTR path);
bool IsWindowsVersionAtLeast(DWORD major, DWORD minor);
bool IsWindowsXPOrLater();
// Themed controls: XP or later, the theme library present with an active theme for the
// application, and a shell library above version 5.
bool AreVisualStylesActive();

// The system's text (code page 1252) as wide characters for GDI+ drawing.
std::wstring AFWideText(const CString& text);

// The window class name of the framework's selector frames.
inline constexpr char kAFSelectorFrameClass[] = "afSelectorFrame";
// The framework's not-a-number, for values that are not set.
inline constexpr double kAFNotANumber = std::numeric_limits<double>::quiet_NaN();
