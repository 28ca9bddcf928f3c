/*
 * Reads small typed values out of string resources and supplies font, menu, path and system
 * helpers. The resource readers are layered: loadResourceText fetches the text, readNumber
 * consumes one integer and advances the pointer, and the parsers deal with what stands between the
 * numbers. The getters that return a text by reference share static buffers, so callers must copy
 * a result they want to keep past the next call.
 */
#include "framework/core/FrameworkUtilities.h"

#include "engine/render/Material_.h"
#include "mfc/GdiObject.h"
#include "mfc/ModuleState.h"
#include "mfc/WinThread.h"
#include "mfc/Wnd.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/MulDiv.h"
#include "win32/kernel/ShellPath.h"
#include "win32/kernel/Version.h"
#include "win32/user/Coordinates.h"
#include "win32/user/Input.h"
#include "win32/user/Menu.h"
#include "win32/user/Painting.h"
#include "win32/user/SystemMetrics.h"

#include <cstdlib>
#include <cstring>

namespace {

// OUT_TT_ONLY_PRECIS: only TrueType faces.
constexpr BYTE kTrueTypeOnlyPrecision = 7;

// An empty resource counts as a missing one. The text is cleared first, so a failed load does not
// leave earlier text behind.
bool loadResourceText(UINT id, CString& text)
{
    text.Empty();
    return text.LoadString(id) && !text.IsEmpty();
}

// Reads a decimal number at `text`; false when there is none.
bool readNumber(const char*& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    if (end == text) return false;
    text = end;
    return true;
}

}  // namespace

// "10,20" gives 10 and 20, whatever the separating character is. "10" gives 10 and 0 and returns
// false, yet a and b are still written; only a missing text leaves them alone. The second
// readNumber needs no test, because it yields 0 when it finds no digits.
bool ParsePairResource(UINT id, int& a, int& b)
{
    CString text;
    if (!loadResourceText(id, text)) return false;
    const char* p = text;
    long first = 0;
    long second = 0;
    if (readNumber(p, first) && *p) {
        ++p;
        readNumber(p, second);
    }
    a = static_cast<int>(first);
    b = static_cast<int>(second);
    return first != 0 && second != 0;
}

bool GetPairResource(UINT id, CPoint& pair)
{
    int a = 0;
    int b = 0;
    bool ok = ParsePairResource(id, a, b);
    pair = CPoint(a, b);
    return ok;
}

void GetPairResourceOr(CPoint& pair, UINT id, const CPoint& defaultPair)
{
    int a = 0;
    int b = 0;
    pair = ParsePairResource(id, a, b) ? CPoint(a, b) : defaultPair;
}

bool ParseColorResource(UINT id, COLORREF& colour)
{
    CString text;
    if (!loadResourceText(id, text)) return false;
    const char* p = text;
    long rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!readNumber(p, rgb[i])) return false;
        if (i < 2) {
            if (*p != ';') return false;
            ++p;
        }
    }
    if (*p) return false;
    // A COLORREF holds red in the low byte: "255;128;0" gives 255 + 128 * 256 = 0x0080FF.
    colour = static_cast<COLORREF>(rgb[0] + rgb[1] * 256 + rgb[2] * 65536);
    return true;
}

void GetColorResourceArgb(Gdiplus::ARGB& colour, UINT id, Gdiplus::ARGB defaultColour)
{
    COLORREF c = 0;
    if (!ParseColorResource(id, c)) {
        colour = defaultColour;
        return;
    }
    DWORD red = c & 0xFF;
    DWORD green = (c >> 8) & 0xFF;
    DWORD blue = (c >> 16) & 0xFF;
    // GDI+ keeps blue in the low byte, so red and blue change places: COLORREF 0x0080FF becomes
    // 0xFFFF8000. The top byte 0xFF makes it opaque.
    colour = 0xFF000000u + red * 65536 + green * 256 + blue;
}

bool ParseIntListResource(UINT id, int count, std::vector<int>& values)
{
    CString text;
    if (!loadResourceText(id, text)) return false;
    const char* p = text;
    // Numbers are collected apart so that values stays unchanged when a later one fails. Text
    // after the last wanted number is ignored: "1,2,3" with count 2 appends 1 and 2.
    std::vector<int> parsed;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (!*p) return false;
            ++p;
        }
        long value = 0;
        if (!readNumber(p, value)) return false;
        parsed.push_back(static_cast<int>(value));
    }
    values.insert(values.end(), parsed.begin(), parsed.end());
    return true;
}

bool GetRectResource(UINT id, RECT& rect)
{
    std::vector<int> v;
    if (!ParseIntListResource(id, 4, v)) return false;
    rect = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

bool CreateFontFromResources(UINT faceId, UINT sizeId, CFont& font)
{
    CString face;
    int size = 0;
    int weight = 0;
    if (!loadResourceText(faceId, face) || !ParsePairResource(sizeId, size, weight)) return false;
    CWnd* main = AfxGetMainWnd();
    HWND window = main ? main->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(window);
    int pixelsPerInch = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(window, dc);
    // The negative height asks for the character height without internal leading. A point is 1/72
    // inch, so 9 points at 96 pixels per inch give -12.
    return font.CreateFont(-MulDiv(size, pixelsPerInch, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           kTrueTypeOnlyPrecision, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face) != FALSE;
}

void GetDefaultUiLogFont(LOGFONTA& font)
{
    // The lambda runs once, at the first call, so the resource strings in use at that moment
    // decide the face for the whole run. The system font is only a base: size, weight, precision
    // and family are overwritten, and its face stays when string 2124 is missing.
    static const LOGFONTA uiFont = [] {
        LOGFONTA f{};
        ::SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof f, &f, 0);
        f.lfHeight = -11;
        f.lfWeight = FW_NORMAL;
        f.lfCharSet = DEFAULT_CHARSET;
        f.lfOutPrecision = kTrueTypeOnlyPrecision;
        f.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        f.lfQuality = DEFAULT_QUALITY;
        f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        CString face;
        if (loadResourceText(2124, face)) {
            std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
            std::strncpy(f.lfFaceName, face, sizeof f.lfFaceName - 1);
        }
        return f;
    }();
    font = uiFont;
}

const CString& LoadStaticString(UINT id)
{
    // One buffer serves all ids: two results held at once are the same object and both show the
    // later text.
    static CString text;
    loadResourceText(id, text);
    return text;
}

const CString& LoadStaticTipString(UINT id)
{
    static CString text;
    loadResourceText(id, text);
    return GetToolTipPart(text);
}

const CString& GetToolTipPart(const CString& text)
{
    static CString part;
    // Empty input is returned as the caller's own object, so the reference lives only as long as
    // that argument.
    if (text.IsEmpty()) return text;
    int lineBreak = text.Find('\n');
    part = lineBreak < 0 ? text : text.Mid(lineBreak + 1);
    return part;
}

CString PathWithoutExtension(LPCSTR path)
{
    char buffer[MAX_PATH + 1] = {};
    std::strncpy(buffer, path ? path : "", MAX_PATH);
    ::PathRemoveExtensionA(buffer);
    return CString(buffer);
}

bool GetObjectNameString(LoadedPart_* object, CString& name)
{
    char* text = nullptr;
    // The engine names any loaded part handed over as a material.
    if (FAILED(MaterialGetName(reinterpret_cast<Material_*>(object), &text))) return false;
    name = text ? text : "";
    FreeArray(&text);
    return true;
}

namespace {

bool isSeparatorAt(HMENU menu, int position)
{
    MENUITEMINFOA info{sizeof info};
    info.fMask = MIIM_FTYPE;
    return ::GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

}  // namespace

void DeleteSeparatorsAt(HMENU menu, int position)
{
    // The position does not advance, because each deletion moves the next item into its place.
    while (position < ::GetMenuItemCount(menu) && isSeparatorAt(menu, position))
        ::DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
}

void RemoveMenuSeparators(HMENU menu)
{
    // The count is read again on each pass, since deletions shrink the menu. A, separator,
    // separator, B, separator becomes A, separator, B, separator in the loop, and the last step
    // removes the trailing one.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (isSeparatorAt(menu, i)) {
            DeleteSeparatorsAt(menu, i + 1);
        } else if (HMENU sub = ::GetSubMenu(menu, i)) {
            RemoveMenuSeparators(sub);
        }
    }
    int count = ::GetMenuItemCount(menu);
    if (count > 0) DeleteSeparatorsAt(menu, count - 1);
}

UINT GetMouseKeyState()
{
    // The high bit means the key is down. GetKeyState answers as of the message the thread last
    // took from its queue, which suits code that is handling that message.
    auto down = [](int key) { return (::GetKeyState(key) & 0x8000) != 0; };
    UINT state = 0;
    if (down(VK_LBUTTON)) state |= AF_MK_LBUTTON;
    if (down(VK_RBUTTON)) state |= AF_MK_RBUTTON;
    if (down(VK_SHIFT)) state |= AF_MK_SHIFT;
    if (down(VK_CONTROL)) state |= AF_MK_CONTROL;
    if (down(VK_MBUTTON)) state |= AF_MK_MBUTTON;
    if (down(VK_MENU)) state |= AF_MK_ALT;
    return state;
}

void ScreenPointToClient(POINT& point, HWND window, int screenX, int screenY)
{
    point = POINT{screenX, screenY};
    ::ScreenToClient(window, &point);
}

bool FileExists(LPCSTR path)
{
    // Opening fails for folders, and also for a file that another program holds open for writing,
    // since only read sharing is offered. IsExistingFile tests attributes instead and does not
    // open the file.
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

bool IsExistingFile(LPCSTR path)
{
    DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsWindowsVersionAtLeast(DWORD major, DWORD minor)
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!::GetVersionExA(&info)) return false;
    // For 5.1, version 6.0 passes on its major number alone, 5.1 on both, and 5.0 fails.
    return info.dwMajorVersion > major || (info.dwMajorVersion == major && info.dwMinorVersion >= minor);
}

bool IsWindowsXPOrLater() { return IsWindowsVersionAtLeast(5, 1); }

namespace {

struct ShellVersionInfo {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};

}  // namespace

bool AreVisualStylesActive()
{
    if (!IsWindowsXPOrLater()) return false;
    HMODULE theme = ::LoadLibraryA("UxTheme.dll");
    if (!theme) return false;
    using ThemeTest = BOOL (*)();
    auto isThemeActive = reinterpret_cast<ThemeTest>(reinterpret_cast<void*>(::GetProcAddress(theme, "IsThemeActive")));
    auto isAppThemed = reinterpret_cast<ThemeTest>(reinterpret_cast<void*>(::GetProcAddress(theme, "IsAppThemed")));
    // Both answers are fetched before FreeLibrary, after which the function pointers may no longer
    // be valid.
    bool themed = isThemeActive && isAppThemed && isThemeActive() && isAppThemed();
    ::FreeLibrary(theme);
    if (!themed) return false;
    HMODULE shell = ::LoadLibraryA("Shlwapi.dll");
    if (!shell) return false;
    using GetVersionProc = HRESULT (*)(ShellVersionInfo*);
    auto getVersion = reinterpret_cast<GetVersionProc>(reinterpret_cast<void*>(::GetProcAddress(shell, "DllGetVersion")));
    ShellVersionInfo version{sizeof version};
    bool recent = getVersion && SUCCEEDED(getVersion(&version)) && version.dwMajorVersion > 5;
    ::FreeLibrary(shell);
    return recent;
}

std::wstring AFWideText(const CString& text)
{
    const int length = text.GetLength();
    if (length == 0) return {};
    // The first call only measures and the second converts. The explicit length keeps a
    // terminating zero out of the count.
    const int n = ::MultiByteToWideChar(1252, 0, text, length, nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(1252, 0, text, length, w.data(), n);
    return w;
}
