#include "comctl/LabelEditor.h"

#include "win32/user/User.h"

#include <cstring>

namespace korvelin::comctl {

namespace {

// The window layer's edit control; its style and messages by value.
constexpr const char* kEditClass = "Edit";
constexpr DWORD kEditAutoScroll = 0x0080;
constexpr UINT kEditSetSelection = 0x00B1;
constexpr UINT kEditLimitText = 0x00C5;
constexpr int kLabelLimit = 259;
constexpr const char* kOwnerProp = "KorvelinLabelOwner";
constexpr const char* kEndProp = "KorvelinLabelEnd";
constexpr const char* kProcProp = "KorvelinLabelProc";

LRESULT editorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto owner = static_cast<HWND>(GetPropA(hwnd, kOwnerProp));
    auto end = static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetPropA(hwnd, kEndProp)));
    auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kProcProp));
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | (old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : 0);
    case WM_KEYDOWN:
        if (owner && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            PostMessageA(owner, end, wParam == VK_RETURN ? 1 : 0, 0);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == '\r' || wParam == 27) return 0;
        break;
    case WM_KILLFOCUS:
        if (owner) PostMessageA(owner, end, 1, 0);
        break;
    case WM_NCDESTROY:
        if (old) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(hwnd, kOwnerProp);
        RemovePropA(hwnd, kEndProp);
        RemovePropA(hwnd, kProcProp);
        break;
    default: break;
    }
    return old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

LabelEditor::~LabelEditor() { close(); }

HWND LabelEditor::open(HWND owner, const RECT& rect, const std::string& text, HFONT font, UINT endMessage)
{
    close();
    edit_ = CreateWindowExA(0, kEditClass, text.c_str(), WS_CHILD | WS_BORDER | kEditAutoScroll, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
    if (!edit_) return nullptr;
    SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SendMessageA(edit_, kEditLimitText, kLabelLimit, 0);
    SetPropA(edit_, kOwnerProp, owner);
    SetPropA(edit_, kEndProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(endMessage)));
    LONG_PTR old = SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editorProc));
    SetPropA(edit_, kProcProp, reinterpret_cast<HANDLE>(old));
    SendMessageA(edit_, kEditSetSelection, 0, -1);
    ShowWindow(edit_, SW_SHOW);
    SetFocus(edit_);
    return edit_;
}

std::string LabelEditor::text() const
{
    if (!edit_) return {};
    int length = GetWindowTextLengthA(edit_);
    std::string s(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowTextA(edit_, s.data(), static_cast<int>(s.size()));
    s.resize(strnlen(s.c_str(), s.size()));
    return s;
}

bool LabelEditor::close()
{
    if (!edit_) return false;
    HWND edit = edit_;
    edit_ = nullptr;
    bool hadFocus = GetFocus() == edit;
    // The owner's end message may still be posted; the owner ignores it without an editor.
    RemovePropA(edit, kOwnerProp);
    if (IsWindow(edit)) DestroyWindow(edit);
    return hadFocus;
}

}  // namespace korvelin::comctl
