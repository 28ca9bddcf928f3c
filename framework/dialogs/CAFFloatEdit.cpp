/*
 * Turns the text of an edit into a float and back, with unit, offset and range between the two.
 * Reading goes through Parse, which multiplies by the unit factor, and then adds the offset;
 * ShowValue undoes both: with factor 10 and offset 5, the text 2 stands for 25. Range limits and
 * m_lastShown are in the variable's form, texts are not. The changed flag decides whether
 * DoUpdateData and Commit read the text or rely on m_lastShown. Stepping, slider moves and loading
 * put their result on screen through ShowValue, which also records the value and tells the
 * listener.
 */
#include "framework/dialogs/CAFFloatEdit.h"

#include "framework/core/FormulaEvaluator.h"
#include "framework/core/NumberFormatting.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFDialogStrings.h"
#include "framework/toolbars/StatusPrompt.h"
#include "mfc/MessageBoxes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

const UINT wmFormatFloat = ::RegisterWindowMessageA(AFMSG_FORMAT_FLOAT);

}  // namespace

IMPLEMENT_DYNAMIC(CAFFloatEdit, CAFEditWithScope)

BEGIN_MESSAGE_MAP(CAFFloatEdit, CAFEditWithScope)
    ON_REGISTERED_MESSAGE(wmFormatFloat, &CAFFloatEdit::OnFormatFloat)
END_MESSAGE_MAP()

CAFFloatEdit::CAFFloatEdit(float* boundValue, int minimumDecimals)
    : m_minDecimals(minimumDecimals), m_boundValue(boundValue)
{
}

void CAFFloatEdit::PreSubclassWindow()
{
    CAFEditWithScope::PreSubclassWindow();
    AttachSlider(this);
}

void CAFFloatEdit::SetOffset(float offset) { m_offset = offset; }
// An override must not return 0, since FormatValue and the slider positions divide by it.
double CAFFloatEdit::GetUnitFactor() { return 1.0; }
bool CAFFloatEdit::IsDecimalText(LPCSTR) { return true; }
bool CAFFloatEdit::StepDigit(CString& text, int& caret, int delta) { return StepNumberText(text, caret, delta); }

void CAFFloatEdit::SetMinimum(float minimum)
{
    m_minimum = minimum;
    m_flags |= AF_EDIT_MIN_ACTIVE;
}

void CAFFloatEdit::SetMaximum(float maximum)
{
    m_maximum = maximum;
    m_flags |= AF_EDIT_MAX_ACTIVE;
}

void CAFFloatEdit::SetRangeTexts(LPCSTR belowMinimum, LPCSTR aboveMaximum, LPCSTR outOfRange)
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

void CAFFloatEdit::FormatValue(double value, CString& text, bool scaled)
{
    if (scaled) value /= GetUnitFactor();
    int decimals = GetFloatEditPrecision() + m_minDecimals;
    if (m_hWnd && (!IsWindowEnabled() || (GetStyle() & ES_READONLY))) decimals = m_minDecimals;
    FormatLocaleDecimal(value, decimals, text);
    // Trailing zeros go one at a time by formatting again: with minimum 0 and three decimals,
    // 2.500 becomes 2.50, then 2.5. The test on decimals stops 10.000 at 10 instead of going on to
    // the zero of the integer.
    while (!text.IsEmpty() && text[text.GetLength() - 1] == '0' && decimals > m_minDecimals) {
        --decimals;
        FormatLocaleDecimal(value, decimals, text);
    }
}

AFParseResult CAFFloatEdit::Parse(LPCSTR text, double& value, int& errorPosition, UINT& errorId, bool scaled)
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
    // Only the scaled form applies the unit factor; the unscaled one gives the number as written,
    // in the shown unit. The offset is the caller's part in both.
    if (scaled) {
        double d = 0.0;
        if (!FormulaValueToDouble(result, d)) {
            errorPosition = 0;
            errorId = AF_FORMULA_SYNTAX_ERROR;
            return AF_PARSE_ERROR;
        }
        value = d * GetUnitFactor();
    } else {
        float f = 0.0f;
        if (!FormulaValueToFloat(result, f)) {
            errorPosition = 0;
            errorId = AF_FORMULA_SYNTAX_ERROR;
            return AF_PARSE_ERROR;
        }
        value = f;
    }
    return plain ? AF_PARSE_NUMBER : AF_PARSE_FORMULA;
}

bool CAFFloatEdit::checkRange(double value, double& limit, CString& message, UINT& messageId)
{
    const bool minActive = (m_flags & AF_EDIT_MIN_ACTIVE) != 0;
    const bool maxActive = (m_flags & AF_EDIT_MAX_ACTIVE) != 0;
    const bool below = minActive && value < m_minimum;
    const bool above = maxActive && value > m_maximum;
    if (!below && !above) return true;
    limit = below ? m_minimum : m_maximum;
    CString minimum, maximum;
    // The limits are turned back into what the user types: a minimum of 10 with offset 2 and
    // factor 1 is reported as 8.
    FormatValue(m_minimum - m_offset, minimum, true);
    FormatValue(m_maximum - m_offset, maximum, true);
    CString format;
    if (minActive && maxActive) {
        messageId = AF_IDS_VALUE_OUT_OF_RANGE;
        format = (m_flags & AF_EDIT_CUSTOM_OUT_OF_RANGE) ? m_textOutOfRange : AFLoadDialogString(messageId);
    } else if (minActive) {
        messageId = AF_IDS_VALUE_TOO_SMALL;
        format = (m_flags & AF_EDIT_CUSTOM_BELOW_MIN) ? m_textBelowMinimum : AFLoadDialogString(messageId);
    } else {
        messageId = AF_IDS_VALUE_TOO_LARGE;
        format = (m_flags & AF_EDIT_CUSTOM_ABOVE_MAX) ? m_textAboveMaximum : AFLoadDialogString(messageId);
    }
    if (minActive && maxActive) message.FormatMessage(format, minimum.GetString(), maximum.GetString());
    else message.FormatMessage(format, (minActive ? minimum : maximum).GetString());
    return false;
}

void CAFFloatEdit::reportParseError(int position, UINT errorId)
{
    AfxMessageBox(AFLoadDialogString(errorId), MB_ICONERROR | MB_HELP, errorId);
    SetFocus();
    SendMessage(EM_SETSEL, static_cast<WPARAM>(position), position);
}

BOOL CAFFloatEdit::DoUpdateData(BOOL save, BOOL silent)
{
    if (!save) {
        if (m_boundValue) ShowValue(*m_boundValue, false);
        return TRUE;
    }
    if (!(m_flags & AF_EDIT_TEXT_CHANGED)) {
        // Nothing typed means nothing parsed and no range check: a variable of 0.3333 shown as
        // 0.33 gets 0.3333 back.
        if (m_boundValue) *m_boundValue = m_lastShown;
        return TRUE;
    }
    CString text;
    GetWindowText(text);
    double value = 0.0;
    int position = 0;
    UINT errorId = 0;
    if (Parse(text, value, position, errorId, true) == AF_PARSE_ERROR) {
        if (!silent) reportParseError(position, errorId);
        return FALSE;
    }
    value += m_offset;
    double limit = 0.0;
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
    if (m_boundValue) *m_boundValue = static_cast<float>(value);
    MoveSlider(static_cast<int>(value / GetUnitFactor() * 100.0));
    return TRUE;
}

void CAFFloatEdit::ShowValue(double value, bool notify)
{
    // The listener runs before m_lastShown and the text change, so GetLastShownValue still gives
    // the previous value inside this call.
    if (m_valueListener) m_valueListener->OnValue(this, static_cast<float>(value), 0, 0, 0);
    m_flags &= ~AF_EDIT_TEXT_CHANGED;
    m_lastShown = static_cast<float>(value);
    if (m_hWnd) {
        CString next;
        FormatValue(value - m_offset, next, true);
        CString old;
        GetWindowText(old);
        if (next != old) {
            double a = 0.0, b = 0.0;
            int position = 0;
            UINT errorId = 0;
            // Two plain numbers that agree within rounding leave the text and caret alone, so a
            // typed 2.50 is not cut to 2.5. A formula is replaced by its value.
            bool same = Parse(old, a, position, errorId, true) == AF_PARSE_NUMBER &&
                        Parse(next, b, position, errorId, true) == AF_PARSE_NUMBER &&
                        std::fabs(a - b) <= 1e-7 * std::max(std::fabs(a), std::fabs(b));
            if (!same) {
                int start = 0, end = 0;
                GetSel(start, end);
                int caret = -1;
                if (old.IsEmpty()) {
                    // In an empty field the caret goes in front of the last character, or behind
                    // the last nonzero one if zeros follow: 2 in 2.5, 1 in 10, and 0 for a lone 0.
                    int last = next.GetLength() - 1;
                    while (last >= 0 && next[last] == '0') --last;
                    caret = last < 0 ? 0 : (last == next.GetLength() - 1 ? last : last + 1);
                    if (caret < next.GetLength() && !std::isdigit(static_cast<unsigned char>(next[caret])) && caret > 0) --caret;
                } else if (start == end) {
                    // The caret keeps its distance from the decimal separator, or from the end of
                    // a text without one: at 1 in 9.5 it moves to 2 in 10.5. A selection leaves
                    // caret at -1 and is not restored.
                    int oldStart = 0, oldEnd = 0, newStart = 0, newEnd = 0;
                    int oldSeparator = FindDecimalSeparator(old, oldStart, oldEnd) ? oldStart : old.GetLength();
                    int newSeparator = FindDecimalSeparator(next, newStart, newEnd) ? newStart : next.GetLength();
                    caret = std::clamp(newSeparator + (start - oldSeparator), 0, next.GetLength());
                }
                SetText(next, notify);
                if (caret >= 0) SendMessage(EM_SETSEL, static_cast<WPARAM>(caret), caret);
            }
        }
    }
    MoveSlider(static_cast<int>(value / GetUnitFactor() * 100.0));
}

void CAFFloatEdit::Commit(bool force)
{
    double value = m_lastShown;
    if (m_flags & AF_EDIT_TEXT_CHANGED) {
        CString text;
        GetWindowText(text);
        int position = 0;
        UINT errorId = 0;
        // A text that does not parse stays pending: nobody hears of it.
        if (Parse(text, value, position, errorId, true) == AF_PARSE_ERROR) return;
        value += m_offset;
    }
    // The last two arguments tell a commit (1, 1) from a completed step (1, 0) and a mere display
    // (0, 0).
    if (m_valueListener) m_valueListener->OnValue(this, static_cast<float>(value), 0, 1, 1);
    CAFEditWithScope::Commit(force);
    if (m_deferredLoads != 0 && m_valueListener) m_valueListener->OnValue(this, static_cast<float>(value), 0, 0, 0);
}

// Returning false means the step ends here with the field already dealt with; true with changed
// false means there is no usable step. Step relies on this difference.
bool CAFFloatEdit::StepText(CString& text, int& caret, int delta, bool& changed)
{
    changed = false;
    double value = 0.0;
    int position = 0;
    UINT errorId = 0;
    switch (Parse(text, value, position, errorId, false)) {
    case AF_PARSE_ERROR:
        SendMessage(EM_SETSEL, static_cast<WPARAM>(position), position);
        SetStatusMessageId(this, errorId);
        return false;
    case AF_PARSE_FORMULA:
        // A formula uses up the step: 2*3 becomes 6 and no digit moves. Both directions are
        // unscaled here, as old and new text are in the shown unit.
        FormatValue(value, text, false);
        caret = 0;
        changed = true;
        return true;
    default: break;
    }
    if (!StepDigit(text, caret, delta)) return true;
    changed = true;
    double stepped = 0.0;
    if (Parse(text, stepped, position, errorId, true) == AF_PARSE_ERROR) {
        changed = false;
        return true;
    }
    stepped += m_offset;
    double limit = 0.0;
    CString message;
    UINT messageId = 0;
    if (!checkRange(stepped, limit, message, messageId)) {
        // Past a limit, the limit goes straight into the variable and on screen, and the false
        // result keeps Step from going on with the text.
        if (m_boundValue) *m_boundValue = static_cast<float>(limit);
        m_flags |= AF_EDIT_STEPPED_CHANGE;
        ShowValue(limit, true);
        m_flags &= ~AF_EDIT_STEPPED_CHANGE;
        return false;
    }
    return true;
}

void CAFFloatEdit::Step(int delta)
{
    int start = 0, end = 0;
    GetSel(start, end);
    CString text;
    GetWindowText(text);
    int caret = start;
    if (start == 0 && end >= text.GetLength() && !text.IsEmpty()) {
        // The whole text is selected: step the second digit.
        int digits = 0;
        // The caret ends behind the second digit, skipping signs and separators: 2 in 12.5, 3 in
        // 1.5. With a single digit it stays behind that one.
        for (int i = 0; i < text.GetLength() && digits < 2; ++i) {
            if (std::isdigit(static_cast<unsigned char>(text[i]))) {
                ++digits;
                caret = i + 1;
            }
        }
    }
    CString stepped = text;
    bool changed = false;
    if (!StepText(stepped, caret, delta, changed)) return;
    if (!changed) {
        ShowValue(m_lastShown, false);
        return;
    }
    double value = 0.0;
    int position = 0;
    UINT errorId = 0;
    if (Parse(stepped, value, position, errorId, true) == AF_PARSE_ERROR) return;
    value += m_offset;
    // StepText does not check a formula's value, so the range is tested again: with a maximum of
    // 100, factor 1 and no offset, 2*60 becomes 120 there and 100 here.
    if (m_flags & (AF_EDIT_MIN_ACTIVE | AF_EDIT_MAX_ACTIVE)) {
        double limit = 0.0;
        CString message;
        UINT messageId = 0;
        if (!checkRange(value, limit, message, messageId)) {
            m_flags |= AF_EDIT_STEPPED_CHANGE;
            ShowValue(limit, true);
            m_flags &= ~AF_EDIT_STEPPED_CHANGE;
            return;
        }
        MoveSlider(static_cast<int>(value / GetUnitFactor() * 100.0));
    }
    if (stepped != text) {
        m_flags |= AF_EDIT_STEPPED_CHANGE;
        ShowValue(value, true);
        m_flags &= ~AF_EDIT_STEPPED_CHANGE;
        // ShowValue may have shortened the text: with no minimum decimals, a step from 1.1 to 1.0
        // is shown as 1, so a caret of 3 is held to 1.
        placeCaret(std::min(caret, GetWindowTextLength()));
        if (m_valueListener) m_valueListener->OnValue(this, static_cast<float>(value), 0, 1, 0);
    }
}

void CAFFloatEdit::OnSliderChanged(double value)
{
    m_flags |= AF_EDIT_STEPPED_CHANGE;
    // The slider's value is in the shown unit without the offset, so factor and offset are applied
    // before ShowValue.
    ShowValue(value * GetUnitFactor() + m_offset, true);
    m_flags &= ~AF_EDIT_STEPPED_CHANGE;
    UpdateWindow();
}

// Positions are hundredths of the shown unit: 250 is 2.5.
void CAFFloatEdit::SliderMoved(int position) { OnSliderChanged(position / 100.0); }

LRESULT CAFFloatEdit::OnFormatFloat(WPARAM wParam, LPARAM lParam)
{
    if (!wParam || !lParam) return 0;
    // The offset is not taken off here; the sender's float is only divided by the unit factor.
    FormatValue(*reinterpret_cast<float*>(wParam), *reinterpret_cast<CString*>(lParam), true);
    return 1;
}
