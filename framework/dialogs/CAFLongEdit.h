// CAFLongEdit: a numeric edit bound to a 32-bit integer, with an optional range (checked with
// message boxes) and digit stepping.
#pragma once

#include "framework/dialogs/CAFEditWithScope.h"
#include "framework/dialogs/CAFFloatEdit.h"
#include "framework/dialogs/CAFSliderConnector.h"

class CAFLongEdit : public CAFEditWithScope, public CAFSliderConnector {
    DECLARE_DYNAMIC(CAFLongEdit)
public:
    // Without a range.
    explicit CAFLongEdit(int* boundValue);
    // With an active minimum.
    CAFLongEdit(int* boundValue, int minimum);

    virtual void FormatValue(int value, CString& text);
    virtual AFParseResult Parse(LPCSTR text, int& value, int& errorPosition, UINT& errorId);

    BOOL DoUpdateData(BOOL save, BOOL silent) override;
    // The up-down's range: the active minimum and maximum.
    void GetRange(int& minimum, int& maximum) override;
    void Step(int delta) override;
    void OnSliderChangedInt(int value) override;

    void SetMinimum(int minimum);
    void SetMaximum(int maximum);
    void SetRangeTexts(LPCSTR belowMinimum, LPCSTR aboveMaximum, LPCSTR outOfRange);
    void SetOffset(int offset) { m_offset = offset; }
    // Shows the value (the variable's form, offset included).
    void ShowValue(int value, bool notify);

    void PreSubclassWindow() override;

protected:
    void SliderMoved(int position) override;
    bool checkRange(int value, int& limit, CString& message, UINT& messageId);
    // Steps a plain number at the caret; false when stepping ended at a limit.
    bool stepText(CString& text, int& caret, int delta);

    int m_minimum = 0;
    int m_maximum = 0;
    CString m_textBelowMinimum;
    CString m_textAboveMaximum;
    CString m_textOutOfRange;
    int* m_boundValue;
    int m_offset = 0;
};
