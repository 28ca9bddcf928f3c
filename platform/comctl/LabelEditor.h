// The in-place editor of list and tree view labels: an edit control of the window layer placed
// over the label. Enter and losing the focus post kEndMessage to the owner with wParam 1 (keep
// the text), Escape posts it with 0.
#pragma once

#include "win32/user/Messages.h"

#include <string>

namespace korvelin::comctl {

class LabelEditor {
public:
    static constexpr UINT kEndMessage = WM_USER + 0x7F10;

    LabelEditor() = default;
    ~LabelEditor();
    LabelEditor(const LabelEditor&) = delete;
    LabelEditor& operator=(const LabelEditor&) = delete;

    // Null when no edit control can be made.
    HWND open(HWND owner, const RECT& rect, const std::string& text, HFONT font);
    HWND hwnd() const { return edit_; }
    std::string text() const;
    // Destroys the editor; answers whether it had the focus.
    bool close();

private:
    HWND edit_ = nullptr;
};

}  // namespace korvelin::comctl
