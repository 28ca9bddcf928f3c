// The "RichEdit20A" window: one RichEditControl per window, holding the document, its layout,
// the selection, the scroll position and the objects' storages.
#pragma once

#include "richedit/RichEdit.h"
#include "richedit/RichTextLayout.h"
#include "richedit/RtfDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace korvelin::richedit {

class RichEditControl {
public:
    explicit RichEditControl(HWND hwnd);
    ~RichEditControl();
    RichEditControl(const RichEditControl&) = delete;
    RichEditControl& operator=(const RichEditControl&) = delete;

    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

    // Content
    LRESULT streamIn(WPARAM format, EDITSTREAM* stream);
    void setDocument(RtfDocument&& document, std::vector<IStorage*>&& storages);
    // Window text: RTF when it starts like RTF, else plain text.
    void loadText(const std::string& ansi);
    RtfDocument readRtf(const std::string& bytes, std::vector<IStorage*>& storages);
    RtfDocument plainDocument(const std::string& ansi) const;
    std::string textRange(LONG first, LONG last, bool crlf) const;

    // Selection and clipboard
    void setSelection(LONG anchor, LONG caret, bool notify = true);
    LONG selectionMin() const { return std::min(anchor_, caret_); }
    LONG selectionMax() const { return std::max(anchor_, caret_); }
    void selectWordAt(LONG position);
    void copy();

    // View
    void paint();
    void relayout();
    int clientHeight() const;
    int maxScroll();
    void scrollTo(int y, bool notify);
    void updateScrollBar();
    void vscroll(WORD code);
    LONG hitTest(LPARAM point);

    void notifyCommand(WORD code);

    HWND hwnd_;
    RtfDocument document_;
    RichTextLayout layout_;
    std::vector<IStorage*> storages_;  // the embedded pictures' storages, from the callback
    IRichEditOleCallback* callback_ = nullptr;
    CharFormat defaultFormat_;          // of plain text, from WM_SETFONT
    bool systemBackground_ = true;
    COLORREF background_ = 0;
    DWORD eventMask_ = ENM_NONE;
    LONG anchor_ = 0, caret_ = 0;
    int scrollY_ = 0;
    bool verticalBar_ = false;
    bool selecting_ = false;
};

}  // namespace korvelin::richedit
