/*
 * Turns numbers into display text and steps a number inside edited text. Lengths in metres become
 * feet and inches with binary fractions, while decimals and counts take their separators from the
 * formula locale. StepNumberText works on the digits as characters rather than on a converted
 * value, so the number of decimals survives and no rounding creeps in; splitNumber takes the text
 * apart, addAt and subtractDigits do the arithmetic, and the caret is moved along with every
 * character added or dropped.
 */
#include "framework/core/NumberFormatting.h"

#include "framework/core/FormulaEvaluator.h"
#include "win32/kernel/CNumberText.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kInch = 0.0254;

// f in d-ths: the nearer of k/d and (k + 1)/d for k = f d truncated.
bool approximateFraction(double f, long d, bool tolerance, long& numerator, long& denominator)
{
    // For f = 0.374 and d = 32 the product 11.968 truncates to 11, but 12/32 is nearer, at a
    // distance of 0.001. That is within the tolerance of 0.0015, and the result reduces to 3/8.
    long k = static_cast<long>(f * d);
    // Anything below 1/d is refused, even when it lies close to 1/d.
    if (k == 0) return false;
    double distance = std::fabs(f - static_cast<double>(k) / d);
    double nextDistance = std::fabs(f - static_cast<double>(k + 1) / d);
    if (nextDistance < distance) {
        ++k;
        distance = nextDistance;
        // Rounding up to a whole is refused too, because the caller has already fixed the whole
        // inches.
        if (k == d) return false;
    }
    if (tolerance && distance >= 0.0015) return false;
    numerator = k;
    denominator = d;
    // Halving is enough to reduce the fraction, as the denominators passed in are powers of two.
    while (numerator % 2 == 0 && denominator % 2 == 0) {
        numerator /= 2;
        denominator /= 2;
    }
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number text in pieces: leading blanks, a sign, integer digits, the decimal separator with
// the fraction digits, and whatever follows.
struct NumberParts {
    std::string lead;
    char sign = 0;
    std::string digits;  // integer digits followed by fraction digits
    size_t integerLength = 0;
    bool hasSeparator = false;
    std::string separator;
    std::string rest;

    size_t DigitsStart() const { return lead.size() + (sign ? 1 : 0); }
    std::string Text() const
    {
        std::string t = lead;
        if (sign) t += sign;
        t += digits.substr(0, integerLength);
        if (hasSeparator) t += separator + digits.substr(integerLength);
        return t + rest;
    }
};

NumberParts splitNumber(const std::string& s, const std::string& separator)
{
    NumberParts n;
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    n.lead = s.substr(0, i);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.sign = s[i++];
    size_t integerEnd = i;
    while (integerEnd < s.size() && isDigit(s[integerEnd])) ++integerEnd;
    n.digits = s.substr(i, integerEnd - i);
    n.integerLength = n.digits.size();
    size_t end = integerEnd;
    // The separator counts only when something follows it; in "12." the dot goes to `rest` and the
    // number has no fraction.
    if (!separator.empty() && s.compare(integerEnd, separator.size(), separator) == 0 &&
        integerEnd + separator.size() < s.size()) {
        n.hasSeparator = true;
        n.separator = separator;
        end = integerEnd + separator.size();
        while (end < s.size() && isDigit(s[end])) n.digits += s[end++];
    }
    n.rest = s.substr(end);
    return n;
}

bool allZero(const std::string& digits, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < digits.size(); ++i)
        if (digits[i] != '0') return false;
    return true;
}

// Adds m units at place p with carries leftward; answers the digits carried out at the front.
std::string addAt(std::string& digits, size_t p, long m)
{
    // Adding 1 at place 1 of "095" gives "105" and nothing carried out. Adding 1 at place 0 of
    // "95" leaves "05" and answers "1", which the caller has to put in front.
    long carry = m;
    for (size_t i = p + 1; i-- > 0 && carry != 0;) {
        long d = (digits[i] - '0') + carry;
        digits[i] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    return carry != 0 ? std::to_string(carry) : std::string();
}

// a - b for digit strings of the same length with a >= b.
std::string subtractDigits(const std::string& a, const std::string& b)
{
    std::string r = a;
    int borrow = 0;
    for (size_t i = a.size(); i-- > 0;) {
        int d = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = d < 0 ? 1 : 0;
        r[i] = static_cast<char>('0' + (d < 0 ? d + 10 : d));
    }
    return r;
}

}  // namespace

void FormatFeetInches(double metres, CString& text)
{
    CString feetText;
    CString inchText;
    double length = metres;
    if (length == 0) {
        feetText = "0";
    } else if (length < 0) {
        feetText = "-";
        length = -length;
    }
    long n = static_cast<long>(length / kInch);
    // A remainder of 0.9995 inch or more counts as the next whole inch, so three decimals cannot
    // round up to 1.000. The remainder f may then be slightly negative, which yields neither a
    // fraction nor decimals.
    if (n != 0 && length - kInch * n >= 0.0253873) ++n;
    double f = length / kInch - n;
    long feet = n / 12;
    long inches = n % 12;
    if (feet != 0) feetText.AppendFormat(" %ld", feet);
    if (inches != 0) inchText.Format("%ld", inches);

    long numerator = 0;
    long denominator = 0;
    bool fraction = false;
    if (f != 0) {
        fraction = approximateFraction(f, 32, true, numerator, denominator);
        // If no 32nd lies within the tolerance, the nearest one is still taken in the end, by the
        // last call without tolerance.
        if (!fraction && f >= 0.0005) {
            fraction = approximateFraction(f, 16, true, numerator, denominator) ||
                       approximateFraction(f, 32, false, numerator, denominator);
        }
    }
    // What is left are remainders below 1/32 inch and those nearer to a full inch than to 31/32. A
    // remainder of 0.02 with no whole inches is written as 0.020.
    if (!fraction && f >= 0.0005) {
        CString decimals;
        {
            korvelin::ScopedCLocale cLocale;
            decimals.Format("%.3f", f);
        }
        if (inchText.IsEmpty()) inchText = "0";
        int dot = decimals.Find('.');
        if (dot >= 0) inchText += decimals.Mid(dot);
    }

    text = feetText;
    if (!feetText.IsEmpty()) text += "'";
    if (!inchText.IsEmpty()) {
        if (!text.IsEmpty()) text += " ";
        text += inchText;
    }
    if (fraction) {
        if (!text.IsEmpty()) text += " ";
        text.AppendFormat("%ld/%ld", numerator, denominator);
    }
    if (!inchText.IsEmpty() || fraction) text += "\"";
}

void FormatLocaleDecimal(double value, int decimals, CString& text)
{
    {
        // The C locale guarantees a dot in the output, which the search below relies on before it
        // puts in the formula locale's separator.
        korvelin::ScopedCLocale cLocale;
        text.Format("%.*f", decimals, value);
    }
    const CString& separator = GetFormulaLocale().decimal;
    const int dot = text.Find('.');
    if (dot >= 0 && !separator.IsEmpty() && separator != ".") text = text.Left(dot) + separator + text.Mid(dot + 1);
}

void FormatLocaleCount(uint64_t value, CString& text)
{
    const std::string digits = std::to_string(value);
    const CString& separator = GetFormulaLocale().thousands;
    text.Empty();
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where the number of digits still to come is a multiple of three: in
        // 1234567 before the 2 and before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
}

bool FindDecimalSeparator(LPCSTR text, int& start, int& end)
{
    if (!text) return false;
    const CString& separator = GetFormulaLocale().decimal;
    if (separator.IsEmpty()) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* found = std::strstr(p, separator);
    if (!found) return false;
    // Offsets count from the start of the text, blanks and sign included: with a comma as
    // separator, "-12,5" gives 3 and 4. They are left alone when the result is false.
    start = static_cast<int>(found - text);
    end = start + separator.GetLength();
    return true;
}

// Adds `step` units at the digit left of the caret and clears the digits to its right. "12.34"
// with the caret after the 3 becomes "12.40" for a step of 1. Text without leading digits and a
// step of 0 are left as they are, and the result is true in those cases too.
bool StepNumberText(CString& text, int& caret, int step)
{
    NumberParts n = splitNumber(std::string(static_cast<LPCSTR>(text)), std::string(GetFormulaLocale().decimal));
    if (n.digits.empty() || step == 0) return true;
    bool negative = n.sign == '-';

    // A negative zero loses its sign.
    if (negative && allZero(n.digits, 0, n.digits.size())) {
        if (caret > static_cast<int>(n.lead.size())) --caret;
        n.sign = 0;
        negative = false;
    }

    // The digit left of the caret.
    const int start = static_cast<int>(n.DigitsStart());
    const int integerEnd = start + static_cast<int>(n.integerLength);
    const int fractionStart = integerEnd + (n.hasSeparator ? static_cast<int>(n.separator.size()) : 0);
    const int at = caret > 0 ? caret - 1 : 0;
    size_t p;
    if (at < start) p = 0;
    else if (at < integerEnd) p = static_cast<size_t>(at - start);
    else if (n.hasSeparator && at < fractionStart) p = n.integerLength > 0 ? n.integerLength - 1 : 0;
    else if (n.hasSeparator) p = n.integerLength + static_cast<size_t>(at - fractionStart);
    else p = n.digits.size() - 1;
    if (p >= n.digits.size()) p = n.digits.size() - 1;

    long magnitude = step < 0 ? -static_cast<long>(step) : step;
    // Evaluated afresh at each use, since `negative` may change in between; it tells whether the
    // step makes the magnitude smaller.
    auto towardZero = [&] { return (step < 0 && !negative) || (step > 0 && negative); };

    // Digits right of the place are cleared; that counts as one unit toward zero.
    if (!allZero(n.digits, p + 1, n.digits.size())) {
        for (size_t i = p + 1; i < n.digits.size(); ++i) n.digits[i] = '0';
        // Stepping "12.34" down at the 3 first gives "12.30"; with a step of -1 that is the whole
        // move.
        if (towardZero() && --magnitude == 0) {
            text = n.Text().c_str();
            return true;
        }
    }
    // Stepping down from zero.
    if (step < 0 && !negative && allZero(n.digits, 0, p + 1)) {
        // The step now leads away from zero, so the addition branch runs: "0" stepped by -1
        // becomes "-1".
        negative = true;
    }

    if (towardZero()) {
        // If the leading digit would drop to zero or below, the step moves one place to the right:
        // "100" stepped down at the 1 becomes "90" instead of falling to zero.
        if (p == 0 && n.integerLength >= 2 && (n.digits[0] - '0') - magnitude <= 0) {
            p = 1;
            ++caret;
        }
        std::string before = n.digits;
        long borrow = magnitude;
        for (size_t i = p + 1; i-- > 0 && borrow != 0;) {
            long d = (n.digits[i] - '0') - borrow;
            borrow = 0;
            while (d < 0) {
                d += 10;
                ++borrow;
            }
            n.digits[i] = static_cast<char>('0' + d);
        }
        if (borrow != 0) {
            // More units than the value: it passes zero and changes its sign.
            std::string units(before.size(), '0');
            // A borrow left over means the step exceeds the value, so the difference is taken the
            // other way round: "3" stepped by -5 gives 5 - 3 and the sign flips, for "-2". The
            // value is padded with zeros to the same length, as subtractDigits requires.
            std::string front = addAt(units, p, magnitude);
            std::string value = before;
            if (!front.empty()) value.insert(0, front.size(), '0');
            n.digits = subtractDigits(front + units, value);
            n.integerLength += front.size();
            caret += static_cast<int>(front.size());
            negative = !negative;
        }
        if (n.integerLength == 1 && allZero(n.digits, 0, n.digits.size())) {
            negative = false;
        } else {
            // Leading zeros go, but one integer digit stays, so "0.5" keeps its zero. The caret
            // moves left with each dropped digit, though not past the first digit.
            while (n.integerLength > 1 && n.digits[0] == '0') {
                n.digits.erase(0, 1);
                --n.integerLength;
                if (caret > start) --caret;
            }
        }
    } else {
        std::string front = addAt(n.digits, p, magnitude);
        if (!front.empty()) {
            // "99" stepped up at its last digit leaves "00" with "1" carried out; the result is
            // "100" and the caret stays behind the same digit.
            n.digits.insert(0, front);
            n.integerLength += front.size();
            caret += static_cast<int>(front.size());
        }
    }

    // The sign as the value now has it.
    const int signAt = static_cast<int>(n.lead.size());
    if (negative && n.sign != '-') {
        // A plus is replaced in place, so the caret stays; a newly inserted minus pushes it right.
        if (n.sign == '+') {
            n.sign = '-';
        } else {
            n.sign = '-';
            if (caret >= signAt) ++caret;
        }
    } else if (!negative && n.sign == '-') {
        n.sign = 0;
        if (caret > signAt) --caret;
    }
    text = n.Text().c_str();
    return true;
}

int GetFloatEditPrecision()
{
    static int precision = 2;
    return precision;
}
