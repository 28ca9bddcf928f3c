// CAFCheckBox: a check box bound to bits of a field (a byte, a 16-bit or a 32-bit value). Its
// dependent controls are enabled (or shown) while it is checked, others while it is unchecked.
#pragma once

#include "framework/dialogs/CAFButton.h"

class CAFCheckBox;

// Told whenever a check box switched its dependents.
struct IAFCheckBoxListener {
    virtual void OnCheckChanged(CAFCheckBox* box, bool checked) = 0;

protected:
    ~IAFCheckBoxListener() = default;
};

class CAFCheckBox : public CAFButton {
    DECLARE_DYNAMIC(CAFCheckBox)
public:
    // The id lists end with 0 and may be null; the owner keeps them alive. showHideMode: the
    // dependents are shown and hidden instead of enabled and disabled. followEnabled: they are
    // switched on only while the box itself is enabled. inverted: the bits are set while the box
    // is unchecked.
    CAFCheckBox(void* field, const int* idsWhenUnchecked, const int* idsWhenChecked, bool showHideMode = false,
                bool followEnabled = false, bool inverted = false);

    // Loading shows the field; storing sets or clears the mask bits. 1, or 0 for a field width
    // other than 1, 2 or 4 when storing.
    LRESULT UpdateData(WPARAM flags, LPARAM scope) override;
    void OnEnable(BOOL enable) override;
    // A click: switches the dependents and tells the dialog.
    virtual void OnClicked();

    // The bits of the field (1 at construction) and its width in bytes (1, 2 or 4).
    void SetMask(DWORD mask) { m_mask = mask; }
    void SetFieldWidth(int bytes) { m_fieldWidth = bytes; }
    void SetListener(IAFCheckBoxListener* listener) { m_listener = listener; }
    // Switches the dependent controls for a checked or unchecked state.
    void SwitchDependents(bool checked);

protected:
    IAFControlConnector* CreateConnector(IAFControlConnectorFactory* factory) override;
    DWORD readField() const;
    bool writeField(bool set);
    void switchList(const int* ids, bool on);

    afx_msg void OnClickedReflect() { OnClicked(); }
    afx_msg LRESULT OnSaveOrLoad(WPARAM wParam, LPARAM lParam);

    const int* m_idsWhenChecked;
    const int* m_idsWhenUnchecked;
    void* m_field;
    DWORD m_mask = 1;
    int m_fieldWidth = 1;
    BYTE m_showHideMode;
    IAFCheckBoxListener* m_listener = nullptr;
    BYTE m_followEnabled;
    BYTE m_inverted;

    DECLARE_MESSAGE_MAP()
};
