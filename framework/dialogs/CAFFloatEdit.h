// CAFFloatEdit: a numeric edit bound to a float. Its text is a formula evaluated in the dialog's
// scope; the value is range-checked with message boxes, shown with as few decimals as needed, and
// stepped digit by digit. A value that the user did not change is stored exactly as it was
// shown, so an unchanged text never rounds the variable.
#pragma once

#include "framework/dialogs/CAFEditWithScope.h"
#include "framework/dialogs/CAFSliderConnector.h"

class CAFFloatEdit;

// Told about the values a float edit commits.
struct IAFFloatValueListener {
    virtual void OnValue(CAFFloatEdit* edit, float value, int reserved, int committing, int typed) = 0;

protected:
    ~IAFFloatValueListener() = default;
};

// Results of CAFFloatEdit::Parse and CAFLongEdit::Parse.
enum AFParseResult { AF_PARSE_NUMBER = 1, AF_PARSE_FORMULA = 2, AF_PARSE_ERROR = 3 };

class CAFFloatEdit : public CAFEditWithScope, public CAFSliderConnector {
    DECLARE_DYNAMIC(CAFFloatEdit)
public:
    CAFFloatEdit(float* boundValue, int minimumDecimals = 0);

    // The variable holds the shown value plus the offset.
    virtual void SetOffset(float offset);
    // The factor from the shown unit to the variable's unit.
    virtual double GetUnitFactor();
    // Steps the text at the caret (see Step); false when stepping ended here.
    virtual bool StepText(CString& text, int& caret, int delta, bool& changed);
    virtual bool IsDecimalText(LPCSTR text);
    // Steps the digit left of the caret.
    virtual bool StepDigit(CString& text, int& caret, int delta);
    virtual void FormatValue(double value, CString& text, bool scaled);
    virtual AFParseResult Parse(LPCSTR text, double& value, int& errorPosition, UINT& errorId, bool scaled);

    BOOL DoUpdateData(BOOL save, BOOL silent) override;
    void Commit(bool force) override;
    void Step(int delta) override;
    void OnSliderChanged(double value) override;

    // Range of the variable (inclusive); custom texts replace the range messages ("%1" the
    // minimum, "%2" the maximum).
    void SetMinimum(float minimum);
    void SetMaximum(float maximum);
    void SetRangeTexts(LPCSTR belowMinimum, LPCSTR aboveMaximum, LPCSTR outOfRange);
    void SetValueListener(IAFFloatValueListener* listener) { m_valueListener = listener; }
    void SetMinimumDecimals(int decimals) { m_minDecimals = decimals; }
    // Shows the value (the variable's form, offset included).
    void ShowValue(double value, bool notify);
    float GetLastShownValue() const { return m_lastShown; }

    void PreSubclassWindow() override;

protected:
    void SliderMoved(int position) override;
    // The range message of a value outside the active range, or an empty text.
    bool checkRange(double value, double& limit, CString& message, UINT& messageId);
    void reportParseError(int position, UINT errorId);
    afx_msg LRESULT OnFormatFloat(WPARAM wParam, LPARAM lParam);

    int m_minDecimals;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    CString m_textBelowMinimum;
    CString m_textAboveMaximum;
    CString m_textOutOfRange;
    float* m_boundValue;
    float m_lastShown = 0.0f;
    float m_offset = 0.0f;
    IAFFloatValueListener* m_valueListener = nullptr;

    DECLARE_MESSAGE_MAP()
};
