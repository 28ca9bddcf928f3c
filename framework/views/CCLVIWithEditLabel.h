// CCLVIWithEditLabel: a list item whose line style is edited in place. Opening the item (a double
// click on its entry) places the application's dash-style editor over the entry; the editor is
// bound to the dash style of the item's value and, when it commits, hands the value back
// (TakeEditorValue) and ends the edit (EndLabelEdit).
#pragma once

#include "framework/views/CListViewItem.h"
#include "gdiplus/Enums.h"

#include <cstddef>
#include <cstdint>

class CWnd;

// The value the item edits: a line's colour (ARGB), width and dash style, in this order (the
// editor finds the dash style two 32-bit fields into it).
struct AFLineStyleValue {
    uint32_t colour = 0xFF000000u;
    float width = 1.0f;
    Gdiplus::DashStyle dashStyle = Gdiplus::DashStyleSolid;
};
static_assert(offsetof(AFLineStyleValue, dashStyle) == 8, "the editor's field");

class CCLVIWithEditLabel : public CListViewItem {
public:
    CCLVIWithEditLabel(LPCSTR title, const AFLineStyleValue& value);
    // An editor still open is told to drop its edit and goes.
    ~CCLVIWithEditLabel() override;

    bool GetText(char** text, char* buffer) override;
    bool GetImageIndex(int* image, CItemListView* view) override;
    void GetTitle(CString* out) override;
    // Starts the in-place edit.
    void Open() override;

    // What the editor uses.
    virtual void* GetValueRecord();
    virtual void TakeEditorValue(CWnd* editor);
    virtual void EndLabelEdit(CWnd* editor);

    // Places the editor over the entry and gives it the focus; false without a view, an entry
    // or an editor.
    virtual bool BeginValueEdit();
    // Called with the new value after an edit was committed.
    virtual void OnValueChanged();

    const AFLineStyleValue& GetValue() const { return m_value; }
    HWND GetEditorWindow() const { return m_editor; }

private:
    CString m_title;
    AFLineStyleValue m_value;
    HWND m_editor = nullptr;
};

// The in-place dash-style editor of an item: the application's factory, wired by AFWireViews.
CWnd* AFMakeDashStyleLabelEdit(CCLVIWithEditLabel* item);
