// CAFWrapperCB: a combo box whose edit field is a framework edit. The list offers values; the
// edit holds the bound value and its exchange, and its changes reach the dialog through the combo.
#pragma once

#include "mfc/ComboBox.h"

class CAFEdit;
struct IAFControlConnector;
struct IAFControlConnectorFactory;

class CAFWrapperCB : public CComboBox {
    DECLARE_DYNAMIC(CAFWrapperCB)
public:
    // Takes the edit object, which is attached to the combo's edit field on first use.
    explicit CAFWrapperCB(CAFEdit* edit);
    ~CAFWrapperCB() override;

    // Attaches the edit and fills the list, then passes the exchange to the edit.
    virtual LRESULT UpdateData(WPARAM wParam, LPARAM lParam);
    virtual LRESULT SetConnector(IAFControlConnectorFactory* factory);
    virtual LRESULT MoveWithBuddy(const RECT* rect, BOOL repaint);
    virtual void Fill(bool force);
    virtual void FillList() = 0;
    // Attaches the edit object to the edit field (once); whether it is attached.
    virtual bool AttachEdit();
    // Adds a value as the edit formats it.
    virtual void AddValue(float value);
    virtual LRESULT OnDropDown();
    virtual LRESULT OnCloseUp();
    virtual LRESULT OnSelEndOk();
    virtual LRESULT OnSelEndCancel();
    virtual LRESULT OnSelChange();
    // A change of the edit goes up to the dialog as a change of this combo.
    virtual LRESULT NotifyParent(WPARAM wParam, LPARAM lParam);

    CAFEdit* GetEdit() const { return m_edit; }

protected:
    void PostNcDestroy() override;

    afx_msg void OnDropDownReflect() { OnDropDown(); }
    afx_msg void OnCloseUpReflect() { OnCloseUp(); }
    afx_msg void OnSelEndOkReflect() { OnSelEndOk(); }
    afx_msg void OnSelEndCancelReflect() { OnSelEndCancel(); }
    afx_msg void OnSelChangeReflect() { OnSelChange(); }
    afx_msg LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam) { return UpdateData(wParam, lParam); }
    afx_msg LRESULT OnCreateConnector(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMoveWithBuddyMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateDisplay(WPARAM wParam, LPARAM lParam) { return NotifyParent(wParam, lParam); }

    CAFEdit* m_edit;
    BYTE m_attached = 0;
    BYTE m_filled = 0;
    IAFControlConnector* m_connector = nullptr;

    DECLARE_MESSAGE_MAP()
};
