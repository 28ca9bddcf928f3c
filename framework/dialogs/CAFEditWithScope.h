// CAFEditWithScope: the base of the numeric edits. It evaluates its text as a formula in the
// dialog's scope (received with the first data exchange) and steps its value digit by digit with
// an up-down control beside it (found among the dialog's items or made when the scope arrives).
#pragma once

#include "framework/dialogs/CAFEdit.h"

struct IABScope;

class CAFEditWithScope : public CAFEdit {
    DECLARE_DYNAMIC(CAFEditWithScope)
public:
    explicit CAFEditWithScope(int textLimit = 0) : CAFEdit(textLimit) {}

    // Finds the up-down whose buddy the edit is, or makes one when that is allowed.
    virtual void CreateUpDown();
    virtual void SetScope(IABScope* scope);
    virtual void UpdateUpDownRange();
    // The up-down's range (-32767..32767 here).
    virtual void GetRange(int& minimum, int& maximum);
    virtual void Step(int delta) = 0;
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnEnable(BOOL enable);
    // A step of the up-down ("AFSpinButtonCtrlUpDown"); nothing for a read-only edit.
    virtual void OnSpin(WPARAM ignored, int delta);

    bool IsTypedChange() override;
    // The first exchange brings the scope (and the up-down).
    LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam) override;

    IABScope* GetScopePointer() const { return m_scope; }
    HWND GetUpDown() const { return m_upDown; }
    void AllowUpDown(bool allow) { m_allowUpDown = allow ? 1 : 0; }

protected:
    IAFControlConnector* CreateConnector(IAFControlConnectorFactory* factory) override;
    void OnEnableChange(BOOL enable) override;
    // Selects the text the way the user sees a typed value: the caret at `caret`.
    void placeCaret(int caret);

    afx_msg void OnShowWindowMessage(BOOL show, UINT status) { OnShowWindow(show, status); }
    afx_msg void OnWindowPosChanged(WINDOWPOS* position);
    afx_msg LRESULT OnSpinMessage(WPARAM wParam, LPARAM lParam);

    IABScope* m_scope = nullptr;
    HWND m_upDown = nullptr;
    BYTE m_allowUpDown = 1;
    BYTE m_stepping = 0;
    RECT m_lastRect{0, 0, 0, 0};

    DECLARE_MESSAGE_MAP()
};
