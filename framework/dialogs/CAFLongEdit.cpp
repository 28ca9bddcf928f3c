/*
 * Converts between the text of an edit control and an int, in two forms that differ by m_offset:
 * the variable, the limits and the slider use the stored form, the text shows the stored value
 * minus the offset. DoUpdateData moves the value between variable and control, with Parse and
 * checkRange deciding whether the text is acceptable. Step and the slider change the text through
 * ShowValue and raise AF_EDIT_STEPPED_CHANGE just while it runs, so that code reacting to the
 * notification can tell such changes from typing.
 */
#include "framework/dialogs/CAFLongEdit.h"

#include "framework/core/FormulaEvaluator.h"
#include "framework/dialogs/AFDialogStrings.h"
#include "mfc/MessageBoxes.h"

#include <cctype>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CAFLongEdit, CAFEditWithScope)

CAFLongEdit::CAFLongEdit(int* boundValue) : m_boundValue(boundValue) {}

CAFLongEdit::CAFLongEdit(int* boundValue, int minimum) : m_boundValue(boundValue) { SetMinimum(minimum); }

void CAFLongEdit::PreSubclassWindow()
{
    CAFEditWithScope::PreSubclassWindow();
    AttachSlider(this);
}

// The flag, not the number, makes the limit count: m_minimum is 0 by default without limiting
// anything, and an explicit minimum of 0 does limit.
void CAFLongEdit::SetMinimum(int minimum)
{
    m_minimum = minimum;
    m_flags |= AF_EDIT_MIN_ACTIVE;
}

void CAFLongEdit::SetMaximum(int maximum)
{
    m_maximum = maximum;
    m_flags |= AF_EDIT_MAX_ACTIVE;
}

// A null or empty text clears its flag, and checkRange goes back to the dialog string.
void CAFLongEdit::SetRangeTexts(LPCSTR belowMinimum, LPCSTR aboveMaximum, LPCSTR outOfRange)
{
    auto set = [this](LPCSTR text, CString& member, DWORD bit) {
        member = text ? text : "";
        if (member.IsEmpty()) m_flags &= ~bit;
        else m_flags |= bit;
    };
    set(belowMinimum, m_textBelowMinimum, AF_EDIT_CUSTOM_BELOW_MIN);
    set(aboveMaximum, m_textAboveMaximum, AF_EDIT_CUSTOM_ABOVE_MAX);
    set(outOfRange, m_textOutOfRange, AF_EDIT_CUSTOM_OUT_OF_RANGE);
}

// An inactive limit leaves the caller's variable untouched, so the caller has to fill in defaults
// beforehand.
void CAFLongEdit::GetRange(int& minimum, int& maximum)
{
    if (m_flags & AF_EDIT_MIN_ACTIVE) minimum = m_minimum;
    if (m_flags & AF_EDIT_MAX_ACTIVE) maximum = m_maximum;
}

void CAFLongEdit::FormatValue(int value, CString& text) { text.Format("%ld", static_cast<long>(value)); }

// The error position and id are written only on failure. The result tells a plain number from a
// formula because stepText treats them differently.
AFParseResult CAFLongEdit::Parse(LPCSTR text, int& value, int& errorPosition, UINT& errorId)
{
    ABTypedValue result;
    bool plain = false;
    int position = 0;
    UINT code = 0;
    if (!EvaluateFormula(text, m_scope, &position, &code, &plain, &result)) {
        errorPosition = position;
        errorId = code;
        return AF_PARSE_ERROR;
    }
    if (!FormulaValueToInt(result, value)) {
        errorPosition = 0;
        errorId = AF_FORMULA_SYNTAX_ERROR;
        return AF_PARSE_ERROR;
    }
    return plain ? AF_PARSE_NUMBER : AF_PARSE_FORMULA;
}

// Takes the stored form and writes to the output arguments only when the value is out of range;
// limit then holds the bound that was crossed.
bool CAFLongEdit::checkRange(int value, int& limit, CString& message, UINT& messageId)
{
    const bool minActive = (m_flags & AF_EDIT_MIN_ACTIVE) != 0;
    const bool maxActive = (m_flags & AF_EDIT_MAX_ACTIVE) != 0;
    const bool below = minActive && value < m_minimum;
    const bool above = maxActive && value > m_maximum;
    if (!below && !above) return true;
    limit = below ? m_minimum : m_maximum;
    CString minimum, maximum, format;
    // Messages give the limits as the user sees them: a stored range of 1 to 10 with offset 1 is
    // reported as 0 to 9.
    FormatValue(m_minimum - m_offset, minimum);
    FormatValue(m_maximum - m_offset, maximum);
    if (minActive && maxActive) {
        // With both limits active, the message names both, whichever was crossed. A custom text
        // replaces only the wording; the id stays, as DoUpdateData uses it for help.
        messageId = AF_IDS_VALUE_OUT_OF_RANGE;
        format = (m_flags & AF_EDIT_CUSTOM_OUT_OF_RANGE) ? m_textOutOfRange : AFLoadDialogString(messageId);
        message.FormatMessage(format, minimum.GetString(), maximum.GetString());
    } else if (minActive) {
        messageId = AF_IDS_VALUE_TOO_SMALL;
        format = (m_flags & AF_EDIT_CUSTOM_BELOW_MIN) ? m_textBelowMinimum : AFLoadDialogString(messageId);
        message.FormatMessage(format, minimum.GetString());
    } else {
        messageId = AF_IDS_VALUE_TOO_LARGE;
        format = (m_flags & AF_EDIT_CUSTOM_ABOVE_MAX) ? m_textAboveMaximum : AFLoadDialogString(messageId);
        message.FormatMessage(format, maximum.GetString());
    }
    return false;
}

void CAFLongEdit::ShowValue(int value, bool notify)
{
    m_flags &= ~AF_EDIT_TEXT_CHANGED;
    if (m_hWnd) {
        CString text;
        FormatValue(value - m_offset, text);
        // Equal text is not written again, so in that case no notification goes out even with
        // notify set. The slider is moved regardless.
        if (AFWindowTextDiffers(this, text)) SetText(text, notify);
    }
    MoveSlider(value);
}

// Saving checks the whole text before it touches the variable, so a FALSE result leaves the old
// value there. Silent mode drops the message, focus and selection but still returns FALSE.
BOOL CAFLongEdit::DoUpdateData(BOOL save, BOOL silent)
{
    if (!save) {
        if (m_boundValue) ShowValue(*m_boundValue, false);
        return TRUE;
    }
    CString text;
    GetWindowText(text);
    int value = 0, position = 0;
    UINT errorId = 0;
    if (Parse(text, value, position, errorId) == AF_PARSE_ERROR) {
        if (!silent) {
            AfxMessageBox(AFLoadDialogString(errorId), MB_ICONERROR | MB_HELP, errorId);
            SetFocus();
            SendMessage(EM_SETSEL, static_cast<WPARAM>(position), position);
        }
        return FALSE;
    }
    value += m_offset;
    int limit = 0;
    CString message;
    UINT messageId = 0;
    if (!checkRange(value, limit, message, messageId)) {
        if (!silent) {
            SendMessage(EM_SETSEL, 0, -1);
            SetFocus();
            AfxMessageBox(message, MB_ICONERROR | MB_HELP, messageId);
        }
        return FALSE;
    }
    if (m_boundValue) *m_boundValue = value;
    MoveSlider(value);
    return TRUE;
}

// On success, text and caret hold the result, but the control is not yet changed; Step does that.
// When it returns false, the control already shows its final value.
bool CAFLongEdit::stepText(CString& text, int& caret, int delta)
{
    int value = 0, position = 0;
    UINT errorId = 0;
    switch (Parse(text, value, position, errorId)) {
    case AF_PARSE_ERROR:
        ShowValue(m_boundValue ? *m_boundValue : 0, false);
        text.Empty();
        return false;
    // A formula is only replaced by its result, without a step: "3*4" becomes "12", and the next
    // step changes the number.
    case AF_PARSE_FORMULA:
        FormatValue(value, text);
        caret = 0;
        return true;
    default: break;
    }
    // A plain number: the step goes to the digit place left of the caret.
    CString trimmed = text;
    trimmed.Trim();
    const bool sign = !trimmed.IsEmpty() && (trimmed[0] == '-' || trimmed[0] == '+');
    // A caret before the first digit counts as standing after it. For "-45" with caret 0 it
    // becomes 2, leaving one digit to the right, so tens are stepped.
    caret = std::max(caret, sign ? 2 : 1);
    const int digitsRight = std::max(0, trimmed.GetLength() - caret);
    long long place = 1;
    // The limit on place keeps long texts, such as those with many leading zeros, from overflowing
    // it.
    for (int i = 0; i < digitsRight && place < 1000000000000LL; ++i) place *= 10;
    const bool negative = value < 0;
    long long magnitude = std::llabs(static_cast<long long>(value));
    // The arithmetic runs on the magnitude, so for a negative value the direction is reversed: -5
    // stepped up lowers 5 to 4 and gives -4.
    const long long step = negative ? -delta : delta;
    if (step > 0) {
        // Growing also clears the lower digits: 1234 with the caret after the 2 has place 100, and
        // (1234 + 100) / 100 * 100 is 1300.
        magnitude = (magnitude + place * step) / place * place;
    } else if (magnitude % place != 0) {
        // The first step towards zero only clears the lower digits, 1234 to 1200; the next one
        // gives 1100.
        magnitude = magnitude / place * place;
    } else {
        // May pass zero: 0 stepped down by 1 makes the magnitude -1, which is shown as -1.
        magnitude += place * step;
    }
    long long stepped = negative ? -magnitude : magnitude;
    // Has to happen before the narrowing to int below, which would otherwise change the value.
    stepped = std::clamp<long long>(stepped, INT32_MIN, INT32_MAX);
    int limit = 0;
    CString message;
    UINT messageId = 0;
    if (!checkRange(static_cast<int>(stepped) + m_offset, limit, message, messageId)) {
        // At a limit the variable is updated at once, without waiting for DoUpdateData.
        if (m_boundValue) *m_boundValue = limit;
        m_flags |= AF_EDIT_STEPPED_CHANGE;
        ShowValue(limit, true);
        m_flags &= ~AF_EDIT_STEPPED_CHANGE;
        return false;
    }
    // Counting from the end keeps the caret at the same digit place when the length changes: "99"
    // with the caret after the first 9 becomes "100" with the caret before the last 0, and the
    // next step again adds 10.
    const int fromEnd = trimmed.GetLength() - caret;
    FormatValue(static_cast<int>(stepped), text);
    caret = std::max(0, text.GetLength() - fromEnd);
    MoveSlider(static_cast<int>(stepped) + m_offset);
    return true;
}

void CAFLongEdit::Step(int delta)
{
    int start = 0, end = 0;
    GetSel(start, end);
    CString text;
    GetWindowText(text);
    int caret = start;
    CString stepped = text;
    if (!stepText(stepped, caret, delta)) return;
    int value = 0, position = 0;
    UINT errorId = 0;
    if (Parse(stepped, value, position, errorId) == AF_PARSE_ERROR) return;
    value += m_offset;
    // stepText returns a formula's result unchecked, so the range is tested again here.
    if (m_flags & (AF_EDIT_MIN_ACTIVE | AF_EDIT_MAX_ACTIVE)) {
        int limit = 0;
        CString message;
        UINT messageId = 0;
        if (!checkRange(value, limit, message, messageId)) {
            m_flags |= AF_EDIT_STEPPED_CHANGE;
            ShowValue(limit, true);
            m_flags &= ~AF_EDIT_STEPPED_CHANGE;
            return;
        }
        MoveSlider(value);
    }
    if (stepped != text) {
        m_flags |= AF_EDIT_STEPPED_CHANGE;
        ShowValue(value, true);
        m_flags &= ~AF_EDIT_STEPPED_CHANGE;
        // Replacing the text loses the caret, so it is put back, limited to the new length.
        placeCaret(std::min(caret, GetWindowTextLength()));
    }
}

// The slider's value already includes the offset. The immediate repaint lets the number follow the
// drag without waiting for the paint message.
void CAFLongEdit::OnSliderChangedInt(int value)
{
    m_flags |= AF_EDIT_STEPPED_CHANGE;
    ShowValue(value, true);
    m_flags &= ~AF_EDIT_STEPPED_CHANGE;
    UpdateWindow();
}

void CAFLongEdit::SliderMoved(int position) { OnSliderChangedInt(position); }
