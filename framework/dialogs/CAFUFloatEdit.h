// CAFUFloatEdit: a float edit for a length or an angle in a unit of measure of the framework's
// unit table. The variable holds the value in the base unit (metres, radians); the edit shows it
// in its unit (feet and inches included, where a text carries its own unit), with a unit label
// beside the field.
#pragma once

#include "framework/dialogs/CAFFloatEdit.h"

#include <vector>

// The unit of feet and inches.
constexpr int AF_UNIT_FEET_INCHES = 9;

class CAFUFloatEdit : public CAFFloatEdit {
    DECLARE_DYNAMIC(CAFUFloatEdit)
public:
    // decimals 0: the unit's own number of decimals.
    CAFUFloatEdit(int unit, float* boundValue, int decimals = 0);

    // Changes the unit; with reformat the value is stored and shown again in the new unit.
    virtual void SetUnit(int unit, bool reformat, int decimals);
    virtual int GetUnit();
    virtual bool IsFeetInches();
    // The value's text followed by a blank and the unit's abbreviation when asked.
    virtual void FormatWithUnit(double value, CString& text, bool scaled, bool appendUnit);
    // "QXV::WM_MOVE_WITH_BUDDY": moves the edit to the rectangle and the label with it.
    virtual LRESULT MoveWithBuddy(const RECT* rect, BOOL repaint);

    double GetUnitFactor() override;
    bool IsDecimalText(LPCSTR text) override;
    bool StepDigit(CString& text, int& caret, int delta) override;
    void FormatValue(double value, CString& text, bool scaled) override;
    AFParseResult Parse(LPCSTR text, double& value, int& errorPosition, UINT& errorId, bool scaled) override;
    BOOL DoUpdateData(BOOL save, BOOL silent) override;
    void SetScope(IABScope* scope) override;
    void OnShowWindow(BOOL show, UINT status) override;

    // The label's control id: -1 the next label (ids 2300 to 2331) after the edit, 0 none.
    void SetLabelId(int id) { m_labelId = id; }
    // Areas: the factor is squared and the label shows the squared unit.
    void SetArea(bool area) { m_area = area ? 1 : 0; }
    // One of the two process-wide lists of unit edits (0: none), joined when the scope arrives.
    void SetEnrolment(int list) { m_enrolment = list; }
    static const std::vector<CAFUFloatEdit*>& GetEnrolledEdits(int list);
    CWnd* GetLabel();
    // The unit's abbreviation (squared for areas).
    CString GetUnitText();

protected:
    void PostNcDestroy() override;
    void updateLabel();
    afx_msg LRESULT OnMoveWithBuddyMessage(WPARAM wParam, LPARAM lParam);

    int m_unit;
    int m_labelId = -1;
    CWnd* m_label = nullptr;
    int m_enrolment = 0;
    BYTE m_area = 0;

    DECLARE_MESSAGE_MAP()
};
