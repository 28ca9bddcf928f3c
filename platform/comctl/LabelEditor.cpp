/*
 * Runs one in-place edit control at a time. The open method closes any earlier editor, makes a new
 * control, subclasses it and gives it the focus. The subclass procedure turns Enter, Escape and
 * focus loss into a posted message, so the owner reads the text and closes the editor later,
 * outside the edit control's own message handling.
 */
#include "comctl/LabelEditor.h"

#include "comctl/Subclass.h"

#include "win32/controls/Controls.h"
#include "win32/user/User.h"

#include <cstring>

namespace korvelin::comctl {

namespace {

constexpr int kLabelLimit = 259;

LRESULT editorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND owner = SubclassOwner(hwnd, editorProc);
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallUnderSubclass(hwnd, editorProc, msg, wParam, lParam);
    case WM_KEYDOWN:
        if (owner && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            PostMessageA(owner, LabelEditor::kEndMessage, wParam == VK_RETURN ? 1 : 0, 0);
            return 0;
        }
        break;
    case WM_CHAR:
        // The key press is followed by its translated character, which is swallowed too, or the
        // edit control would still receive it.
        if (owner && (wParam == '\r' || wParam == 27)) return 0;
        break;
    case WM_KILLFOCUS:
        if (owner) PostMessageA(owner, LabelEditor::kEndMessage, 1, 0);
        break;
    default: break;
    }
    return CallUnderSubclass(hwnd, editorProc, msg, wParam, lParam);
}

}  // namespace

LabelEditor::~LabelEditor() { close(); }

HWND LabelEditor::open(HWND owner, const RECT& rect, const std::string& text, HFONT font)
{
    close();
    controls::RegisterStandardControls();
    edit_ = CreateWindowExA(0, "Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
    if (!edit_) return nullptr;
    SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SendMessageA(edit_, EM_LIMITTEXT, kLabelLimit, 0);
    InstallSubclass(edit_, editorProc, owner);
    SendMessageA(edit_, EM_SETSEL, 0, -1);
    ShowWindow(edit_, SW_SHOW);
    SetFocus(edit_);
    return edit_;
}

std::string LabelEditor::text() const
{
    if (!edit_) return {};
    int length = GetWindowTextLengthA(edit_);
    // One element more than the text leaves room for the terminator; strnlen then cuts the string
    // back to what was copied.
    std::string s(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowTextA(edit_, s.data(), static_cast<int>(s.size()));
    s.resize(strnlen(s.c_str(), s.size()));
    return s;
}

bool LabelEditor::close()
{
    if (!edit_) return false;
    HWND edit = edit_;
    // Cleared before the window goes, so a nested call during destruction finds no editor and
    // returns at once.
    edit_ = nullptr;
    bool hadFocus = GetFocus() == edit;
    // Losing the focus while it goes must not end the next edit; a message already posted is
    // ignored by an owner without an editor.
    RemoveSubclass(edit, editorProc);
    if (IsWindow(edit)) DestroyWindow(edit);
    return hadFocus;
}

}  // namespace korvelin::comctl
