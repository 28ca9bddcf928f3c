/*
 * Shows and reads a value in a unit of measure, using the unit table's factor to go between the
 * unit and the base unit. Plain decimal text goes to CAFFloatEdit, while text with foot or inch
 * marks takes its own way through Parse and StepDigit. In the parameters, scaled means that the
 * value is in the base unit. Edits may also join one of two shared lists, which they leave when
 * their window is destroyed, and they keep a unit label in step with their text, visibility and
 * position.
 */
#include "framework/dialogs/CAFUFloatEdit.h"

#include "framework/core/NumberFormatting.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/core/UnitsOfMeasure.h"
#include "win32/kernel/CNumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const UINT wmMoveWithBuddy = ::RegisterWindowMessageA(AFMSG_MOVE_WITH_BUDDY);

constexpr int kFirstLabelId = 2300;
constexpr int kLastLabelId = 2331;

// The lists are created on first use. Any number other than 2 selects the first list, so callers
// check for 0 themselves.
std::vector<CAFUFloatEdit*>& enrolled(int list)
{
    static std::vector<CAFUFloatEdit*> lists[2];
    return lists[list == 2 ? 1 : 0];
}

// The parts of a feet-and-inch text: [sign] feet ' inches [numerator/denominator] ".
struct FeetInches {
    bool negative = false;
    long feet = 0;
    double inches = 0.0;
    long numerator = 0;
    long denominator = 0;
    int apostrophe = -1;     // index of the apostrophe, -1 without feet
    int fractionStart = -1;  // index of the numerator, -1 without a fraction
};

// Splits the text without changing it; for -5' 3 1/2" it gives negative, feet 5, inches 3,
// numerator 1, denominator 2 and fractionStart 6. A denominator of zero or less makes it fail,
// which also protects the carry loops in StepDigit from running forever.
bool parseFeetInches(const CString& text, FeetInches& parts)
{
    const char* s = text.GetString();
    const int n = text.GetLength();
    int i = 0;
    auto blanks = [&] {
        while (i < n && s[i] == ' ') ++i;
    };
    blanks();
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        parts.negative = s[i] == '-';
        ++i;
    }
    blanks();
    parts.apostrophe = text.Find('\'');
    if (parts.apostrophe >= 0) {
        char* end = nullptr;
        parts.feet = std::strtol(s + i, &end, 10);
        i = parts.apostrophe + 1;
    }
    blanks();
    // Inches, a fraction, or inches and a fraction.
    int slash = text.Find('/', i);
    int quote = text.Find('"', i);
    if (quote < 0) quote = n;
    if (slash >= 0 && slash < quote) {
        // Walks back over the digits before the slash to find the numerator. Whatever lies between
        // i and that point is the whole inches; in 1/2" nothing does, and inches stay 0.
        int numeratorStart = slash;
        while (numeratorStart > i && std::isdigit(static_cast<unsigned char>(s[numeratorStart - 1]))) --numeratorStart;
        parts.fractionStart = numeratorStart;
        parts.numerator = std::strtol(s + numeratorStart, nullptr, 10);
        parts.denominator = std::strtol(s + slash + 1, nullptr, 10);
        if (parts.denominator <= 0) return false;
        if (numeratorStart > i) parts.inches = korvelin::StrtodC(s + i, nullptr);
    } else if (i < quote) {
        parts.inches = korvelin::StrtodC(s + i, nullptr);
    }
    return true;
}

// Whole inches are written without decimals: 3 gives "3", 3.5 gives "3.500".
CString inchText(double inches)
{
    CString text;
    if (inches == std::floor(inches)) text.Format("%ld", static_cast<long>(inches));
    else {
        // Written as FormatFeetInches writes decimal inches, so that the text reads back.
        korvelin::ScopedCLocale cLocale;
        text.Format("%.3f", inches);
    }
    return text;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAFUFloatEdit, CAFFloatEdit)

BEGIN_MESSAGE_MAP(CAFUFloatEdit, CAFFloatEdit)
    ON_REGISTERED_MESSAGE(wmMoveWithBuddy, &CAFUFloatEdit::OnMoveWithBuddyMessage)
END_MESSAGE_MAP()

CAFUFloatEdit::CAFUFloatEdit(int unit, float* boundValue, int decimals)
    : CAFFloatEdit(boundValue, decimals ? decimals : static_cast<int>(GetUnitEntry(static_cast<uint32_t>(unit))->decimals)),
      m_unit(unit)
{
}

const std::vector<CAFUFloatEdit*>& CAFUFloatEdit::GetEnrolledEdits(int list) { return enrolled(list); }

// Leaves both lists before the base class runs, so that GetEnrolledEdits does not hand out an edit
// whose window is gone.
void CAFUFloatEdit::PostNcDestroy()
{
    for (int list : {1, 2}) {
        auto& edits = enrolled(list);
        edits.erase(std::remove(edits.begin(), edits.end(), this), edits.end());
    }
    CAFFloatEdit::PostNcDestroy();
}

void CAFUFloatEdit::SetScope(IABScope* scope)
{
    CAFFloatEdit::SetScope(scope);
    // The list number has to be set before the scope arrives. The search keeps an edit from being
    // listed twice when the scope is set again.
    if (m_enrolment == 1 || m_enrolment == 2) {
        auto& edits = enrolled(m_enrolment);
        if (std::find(edits.begin(), edits.end(), this) == edits.end()) edits.push_back(this);
    }
}

int CAFUFloatEdit::GetUnit() { return m_unit; }
bool CAFUFloatEdit::IsFeetInches() { return m_unit == AF_UNIT_FEET_INCHES; }

double CAFUFloatEdit::GetUnitFactor()
{
    double factor = GetUnitEntry(static_cast<uint32_t>(m_unit))->factor;
    // An area scales in both directions: a factor of 0.01 becomes 0.0001.
    return m_area ? factor * factor : factor;
}

CString CAFUFloatEdit::GetUnitText()
{
    CString text = GetUnitEntry(static_cast<uint32_t>(m_unit))->abbreviation;
    if (m_area) text += "\xB2";
    return text;
}

bool CAFUFloatEdit::IsDecimalText(LPCSTR text)
{
    // Backtick, acute accent, apostrophe and double quote mark feet and inches. A null or empty
    // text counts as decimal.
    for (const char* p = text; p && *p; ++p)
        if (*p == '`' || *p == '\xB4' || *p == '\'' || *p == '"') return false;
    return true;
}

void CAFUFloatEdit::FormatValue(double value, CString& text, bool scaled)
{
    // Areas have no feet-and-inch form and are written as decimals. FormatFeetInches takes the
    // base unit, so an unscaled value is multiplied by the factor first.
    if (IsFeetInches() && !m_area) {
        FormatFeetInches(scaled ? value : value * GetUnitFactor(), text);
        return;
    }
    CAFFloatEdit::FormatValue(value, text, scaled);
}

void CAFUFloatEdit::FormatWithUnit(double value, CString& text, bool scaled, bool appendUnit)
{
    FormatValue(value, text, scaled);
    if (appendUnit) text += " " + GetUnitText();
}

AFParseResult CAFUFloatEdit::Parse(LPCSTR text, double& value, int& errorPosition, UINT& errorId, bool scaled)
{
    if (IsDecimalText(text)) return CAFFloatEdit::Parse(text, value, errorPosition, errorId, scaled);
    // Feet and inches carry their own unit: the evaluator gives metres.
    CString fixed = text;
    // One character replaces one, so an error position still fits the caller's text.
    fixed.Replace('`', '\'');
    fixed.Replace('\xB4', '\'');
    AFParseResult result = CAFFloatEdit::Parse(fixed, value, errorPosition, errorId, false);
    // Brings metres back to the edit's unit when the caller wants that: with a factor of 0.3048,
    // 3.048 becomes 10. After an error the value is left alone.
    if (result != AF_PARSE_ERROR && !scaled) value /= GetUnitFactor();
    return result;
}

bool CAFUFloatEdit::StepDigit(CString& text, int& caret, int delta)
{
    if (IsDecimalText(text)) return CAFFloatEdit::StepDigit(text, caret, delta);
    FeetInches parts;
    if (!parseFeetInches(text, parts)) return false;
    // The caret is remembered by its distance from the end, because the number may gain or lose
    // digits. In 9' 0" with the caret after the 9, that distance is 4; one step gives 10' 0", six
    // characters long, and the caret lands at 2, after the 10.
    const int fromEnd = text.GetLength() - caret;
    // A negative length steps its magnitude the other way.
    const int step = parts.negative ? -delta : delta;
    // The caret picks the part to step: up to the apostrophe the feet, beyond the start of the
    // numerator the fraction, and anywhere else the inches.
    const bool inFeet = parts.apostrophe >= 0 && caret <= parts.apostrophe;
    const bool inFraction = !inFeet && parts.fractionStart >= 0 && caret > parts.fractionStart;
    CString stepped;
    if (inFeet) {
        parts.feet += step;
        // Everything after the apostrophe is copied as it stands, so stepping feet does not
        // rewrite the inches.
        CString rest = text.Mid(parts.apostrophe + 1);
        stepped.Format("%ld'", parts.feet);
        stepped += rest;
        caret = std::max(0, stepped.GetLength() - fromEnd);
    } else {
        double inches = parts.inches;
        if (inFraction) {
            parts.numerator += step;
            // The fraction carries into the inches before the inches carry into the feet. Stepping
            // the fraction of 5' 11 1/2" up gives 2/2, then 0/2 with 12 inches, then 6' 0 0/2".
            while (parts.numerator >= parts.denominator) {
                parts.numerator -= parts.denominator;
                inches += 1;
            }
            while (parts.numerator < 0) {
                parts.numerator += parts.denominator;
                inches -= 1;
            }
        } else {
            inches += step;
        }
        // Borrows a foot when the inches fall below zero: 3' 0" stepped down by one inch becomes
        // 2' 11".
        while (inches < 0) {
            inches += 12;
            --parts.feet;
        }
        while (inches >= 12) {
            inches -= 12;
            ++parts.feet;
        }
        if (inFraction) {
            if (parts.feet != 0) stepped.Format("%ld' %ld ", parts.feet, static_cast<long>(inches));
            else stepped.Format("%ld ", static_cast<long>(inches));
            stepped.AppendFormat("%ld/%ld\"", parts.numerator, parts.denominator);
        } else {
            if (parts.feet != 0) stepped.Format("%ld' ", parts.feet);
            stepped += inchText(inches);
            // Stepping the inches leaves the fraction as it was.
            if (parts.fractionStart >= 0) stepped.AppendFormat(" %ld/%ld", parts.numerator, parts.denominator);
            stepped += "\"";
        }
        caret = std::clamp(stepped.GetLength() - fromEnd, 0, stepped.GetLength());
    }
    if (parts.negative) {
        // The parts were built from the magnitude, so the sign goes back in front and the caret
        // moves along with it.
        stepped.Insert(0, '-');
        ++caret;
    }
    text = stepped;
    return true;
}

CWnd* CAFUFloatEdit::GetLabel()
{
    if (m_label && m_label->m_hWnd) return m_label;
    m_label = nullptr;
    if (!m_hWnd || m_labelId == 0) return nullptr;
    CWnd* parent = GetParent();
    if (!parent) return nullptr;
    if (m_labelId > 0) {
        m_label = parent->GetDlgItem(m_labelId);
        return m_label;
    }
    HWND next = ::GetWindow(m_hWnd, GW_HWNDNEXT);
    // A negative id means a search: at most three windows after the edit in Z order are looked at,
    // and the first with an id in the label range is taken.
    for (int i = 0; i < 3 && next; ++i, next = ::GetWindow(next, GW_HWNDNEXT)) {
        int id = ::GetDlgCtrlID(next);
        if (id >= kFirstLabelId && id <= kLastLabelId) {
            m_label = CWnd::FromHandle(next);
            break;
        }
    }
    return m_label;
}

void CAFUFloatEdit::updateLabel()
{
    CWnd* label = GetLabel();
    if (!label) return;
    CString text = GetUnitText();
    if (!AFWindowTextDiffers(label, text)) return;
    label->SetWindowText(text);
    if (CWnd* parent = GetParent()) {
        RECT r;
        label->GetWindowRect(&r);
        // GetWindowRect gives screen coordinates, but InvalidateRect wants the parent's client
        // coordinates. The parent's area is redrawn so that the old text does not stay behind a
        // label that lets it show through.
        parent->ScreenToClient(&r);
        parent->InvalidateRect(&r, TRUE);
    }
}

BOOL CAFUFloatEdit::DoUpdateData(BOOL save, BOOL silent)
{
    BOOL result = CAFFloatEdit::DoUpdateData(save, silent);
    if (!save) updateLabel();
    return result;
}

// With reformat, 2.5 in a unit of factor 1 is stored as 2.5 and shown as 250 in a unit of factor
// 0.01. Without it the number in the edit stays and only the label changes. Zero decimals stands
// for the unit's own count, and asking for the current unit returns before the decimals are looked
// at.
void CAFUFloatEdit::SetUnit(int unit, bool reformat, int decimals)
{
    if (unit == m_unit) return;
    // The text is read in the unit it was written in before the unit changes.
    const bool reshow = reformat && m_hWnd;
    if (reshow) UpdateData(TRUE, TRUE);
    m_unit = unit;
    m_minDecimals = decimals ? decimals : static_cast<int>(GetUnitEntry(static_cast<uint32_t>(unit))->decimals);
    if (reshow) UpdateData(FALSE, TRUE);
    updateLabel();
}

void CAFUFloatEdit::OnShowWindow(BOOL show, UINT status)
{
    CAFFloatEdit::OnShowWindow(show, status);
    if (CWnd* label = GetLabel()) label->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

LRESULT CAFUFloatEdit::MoveWithBuddy(const RECT* rect, BOOL repaint)
{
    if (!rect) return 0;
    CWnd* parent = GetParent();
    RECT before;
    // Has to be read before MoveWindow, since the label's shift is the difference between the old
    // and the new place.
    GetWindowRect(&before);
    if (parent) parent->ScreenToClient(&before);
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    if (CWnd* label = GetLabel()) {
        RECT l;
        label->GetWindowRect(&l);
        if (parent) parent->ScreenToClient(&l);
        // The label follows the right edge, so it keeps its gap when the width changes: if that
        // edge goes from 100 to 140, a label at 104 moves to 144. Vertically it follows the top.
        const int dx = rect->right - before.right, dy = rect->top - before.top;
        label->SetWindowPos(nullptr, l.left + dx, l.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The message's own number reports that the move was done; a missing rectangle gives 0.
    return static_cast<LRESULT>(wmMoveWithBuddy);
}

LRESULT CAFUFloatEdit::OnMoveWithBuddyMessage(WPARAM wParam, LPARAM lParam)
{
    return MoveWithBuddy(reinterpret_cast<const RECT*>(wParam), static_cast<BOOL>(lParam));
}
