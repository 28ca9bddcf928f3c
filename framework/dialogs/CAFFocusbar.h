// CAFFocusbar: a toolbar that mirrors the controls of a framework dialog. Every item whose command
// id equals a dialog control's id shows that control's state (checked check box or radio button,
// focused edit or combo box, the combo box's current text) and drives the control when clicked.
#pragma once

#include "framework/toolbars/CAFToolbar.h"

#include <vector>

// Kinds of mirrored controls (bit masks).
constexpr int AFFB_KIND_NONE = 0;
constexpr int AFFB_KIND_EDIT = 1;
constexpr int AFFB_KIND_CHECKBOX = 2;
constexpr int AFFB_KIND_RADIO = 4;
constexpr int AFFB_KIND_COMBOBOX = 8;

constexpr UINT AFFB_CURSOR = 2340;

// The dialog control one item mirrors.
struct FocusbarControl {
    CWnd* control = nullptr;  // null when the dialog has no window with the item's id
    int kind = AFFB_KIND_NONE;
    int enabled = 0;
};

class CAFFocusbar : public CAFToolbar {
public:
    CAFFocusbar() = default;
    ~CAFFocusbar() override;

    // The dialog whose controls the bar mirrors; without one, the bar's parent is taken on first use.
    void SetDialog(CWnd* dialog) { m_dialog = dialog; }
    CWnd* GetDialog() const { return m_dialog; }

    // Builds the records when the item count changed; false without a dialog window.
    bool BindControls();
    int GetControlKind(int index);
    bool HasControlKind(int index, int mask) { return (mask & GetControlKind(index)) != 0; }
    const FocusbarControl* GetControlRecord(int index) const;
    // The command-UI pass over the items, then the controls' states copied into the items.
    void SyncFromDialog(CCmdTarget* target, BOOL disableIfNoHandler);
    void MirrorControlStates();
    void SetSync(bool on) { m_sync = on ? 1 : 0; }
    bool IsPointerOverControl() const { return m_overControl != 0; }

    // What the dialog reports about its controls.
    void OnControlFocusChanged(CWnd* control, bool gained);
    void OnCheckBoxStatusChanged(CWnd* control, LPARAM value);
    void OnRadioStatusChanged(CWnd* control);
    void OnComboBoxChanged(CWnd* control, LPARAM text);

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    void OnItemButtonDown(UINT nFlags, CPoint point) override;
    void OnItemButtonUp(UINT nFlags, CPoint point) override;

protected:
    // Binds to the parent window and synchronises, once.
    void BindOnFirstUse();
    // The kind of a dialog child window, 0 for any other window.
    static int ClassifyControl(CWnd* control);
    // The index of the item mirroring a control, -1 for none.
    int ItemOfControl(CWnd* control) const;
    void SetItemBits(int index, uint32_t set, uint32_t clear);
    void SetItemTextFromCombo(int index, HWND combo);

    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);

    std::vector<FocusbarControl> m_records;
    CWnd* m_dialog = nullptr;
    BYTE m_bound = 0;
    BYTE m_sync = 1;
    BYTE m_overControl = 0;

    DECLARE_MESSAGE_MAP()
};
