/*
 * Evaluates a formula text with arithmetic, comparisons, logic, names, function calls and lengths
 * in feet and inches, which become metres. Evaluator is a recursive-descent parser that computes
 * as it reads: Next puts one token of lookahead into m_token, and each grammar level from
 * Expression down to Factor starts on its first token and leaves the token after it current. Names
 * and keywords come from the caller's scope, separators from a locale record cached for the
 * process. Malformed text ends the run with a code and a position, while an operation on
 * unsuitable operands yields a default ABTypedValue and parsing goes on.
 */
#include "framework/core/FormulaEvaluator.h"

#include "framework/core/CAFWinApp.h"
#include "win32/kernel/Locale.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Metres in a foot and in an inch.
constexpr double kFoot = 0.3048;
constexpr double kInch = 0.0254;
constexpr double kPi = 3.141592653589793;
// Beyond this many factors a power of a float or double is taken with pow.
constexpr int32_t kMaxRepeatedPower = 64;

// Empty until GetFormulaLocale or SetFormulaLocale fills it. Evaluators hold a reference to the
// content, which static storage keeps valid.
std::optional<FormulaLocale>& localeData()
{
    static std::optional<FormulaLocale> data;
    return data;
}

// On failure the separator is empty, and Matches never accepts an empty one.
CString localeSeparator(LCTYPE type)
{
    char buffer[6] = {};
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) <= 0) return CString();
    return CString(buffer);
}

// Plain range tests, independent of the C runtime's locale; bytes above 127 are neither letters
// nor digits.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNumeric(const ABTypedValue& v)
{
    return v.type == AB_TYPE_INT || v.type == AB_TYPE_FLOAT || v.type == AB_TYPE_DOUBLE;
}

double asDouble(const ABTypedValue& v)
{
    switch (v.type) {
    case AB_TYPE_INT: return v.i;
    case AB_TYPE_FLOAT: return v.f;
    case AB_TYPE_DOUBLE: return v.d;
    case AB_TYPE_BOOL: return v.b ? 1.0 : 0.0;
    default: return 0.0;
    }
}

// A value that has no truth value, such as a function, counts as false.
bool asBool(const ABTypedValue& v)
{
    bool b = false;
    FormulaValueToBool(v, b);
    return b;
}

// The int case goes through unsigned arithmetic so that INT_MIN wraps to itself instead of
// overflowing.
ABTypedValue negate(const ABTypedValue& v)
{
    switch (v.type) {
    case AB_TYPE_INT: return ABTypedValue::Int(static_cast<int32_t>(0u - static_cast<uint32_t>(v.i)));
    case AB_TYPE_FLOAT: return ABTypedValue::Float(-v.f);
    case AB_TYPE_DOUBLE: return ABTypedValue::Double(-v.d);
    default: return ABTypedValue();
    }
}

// Add and multiply: the left operand's type decides between float and double.
ABTypedValue combine(const ABTypedValue& a, const ABTypedValue& b, bool multiply)
{
    if (!isNumeric(a) || !isNumeric(b)) return ABTypedValue();
    // Two ints stay an int and wrap at 32 bits, done unsigned because signed overflow is
    // undefined: 2147483647 + 1 gives -2147483648.
    if (a.type == AB_TYPE_INT && b.type == AB_TYPE_INT) {
        uint32_t x = static_cast<uint32_t>(a.i);
        uint32_t y = static_cast<uint32_t>(b.i);
        return ABTypedValue::Int(static_cast<int32_t>(multiply ? x * y : x + y));
    }
    // Float 2 times Int 3 gives Float 6, but Int 3 times Float 2 falls through to the double case
    // below.
    if (a.type == AB_TYPE_FLOAT && b.type != AB_TYPE_DOUBLE) {
        float y = b.type == AB_TYPE_INT ? static_cast<float>(b.i) : b.f;
        return ABTypedValue::Float(multiply ? a.f * y : a.f + y);
    }
    double x = asDouble(a);
    double y = asDouble(b);
    return ABTypedValue::Double(multiply ? x * y : x + y);
}

ABTypedValue divide(const ABTypedValue& a, const ABTypedValue& b)
{
    if (!isNumeric(a) || !isNumeric(b)) return ABTypedValue();
    // Division by zero is no parse error: the result is a default value. The test also has to
    // precede the int remainder below.
    if (asDouble(b) == 0.0) return ABTypedValue();
    // An exact quotient stays an int and any other becomes a double: 6/3 gives Int 2, 7/2 gives
    // Double 3.5.
    if (a.type == AB_TYPE_INT && b.type == AB_TYPE_INT) {
        // INT_MIN / -1 does not fit: the exact quotient as a double.
        if (a.i % b.i == 0 && !(a.i == INT_MIN && b.i == -1)) return ABTypedValue::Int(a.i / b.i);
        return ABTypedValue::Double(static_cast<double>(a.i) / b.i);
    }
    if (a.type == AB_TYPE_FLOAT && b.type != AB_TYPE_DOUBLE) {
        float y = b.type == AB_TYPE_INT ? static_cast<float>(b.i) : b.f;
        return ABTypedValue::Float(a.f / y);
    }
    return ABTypedValue::Double(asDouble(a) / asDouble(b));
}

// The exponent's type picks the method: an int exponent of 1 or more multiplies and keeps the
// base's type, 0 or a negative one uses pow, and a float or double exponent uses logarithms.
ABTypedValue power(const ABTypedValue& base, const ABTypedValue& exponent)
{
    if (!isNumeric(base) || !isNumeric(exponent)) return ABTypedValue();
    if (exponent.type == AB_TYPE_INT) {
        if (exponent.i >= 1) {
            if (base.type == AB_TYPE_INT) {
                // Repeated 32-bit multiplication, by squaring: the same wrapped result without
                // billions of steps.
                uint32_t result = 1;
                uint32_t factor = static_cast<uint32_t>(base.i);
                // For 3^5, e is 5, 2, 1: result becomes 3, the factor goes to 9 and then 81, and
                // the last round gives 3 * 81 = 243. There are at most 31 rounds.
                for (uint32_t e = static_cast<uint32_t>(exponent.i); e != 0; e >>= 1) {
                    if (e & 1) result *= factor;
                    factor *= factor;
                }
                return ABTypedValue::Int(static_cast<int32_t>(result));
            }
            if (exponent.i > kMaxRepeatedPower) {
                double d = std::pow(asDouble(base), exponent.i);
                return base.type == AB_TYPE_FLOAT ? ABTypedValue::Float(static_cast<float>(d)) : ABTypedValue::Double(d);
            }
            ABTypedValue result = base;
            for (int32_t i = 1; i < exponent.i; ++i) result = combine(result, base, true);
            return result;
        }
        // An int base to the power 0 stays an int. Otherwise the result is a double: 2^(-1) gives
        // 0.5.
        if (exponent.i == 0 && base.type == AB_TYPE_INT) return ABTypedValue::Int(1);
        return ABTypedValue::Double(std::pow(asDouble(base), exponent.i));
    }
    // The logarithm needs a positive base; with a negative one the result is not a number, even
    // for an exponent such as 2.0.
    return ABTypedValue::Double(std::exp(asDouble(exponent) * std::log(asDouble(base))));
}

// A comparison with the right operand converted to the left operand's type.
bool compare(const ABTypedValue& a, const ABTypedValue& b, int op)
{
    // A missing value or a bare function compares as false with every operator, TOKEN_NOT_EQUAL
    // included.
    if (a.type == AB_TYPE_NONE || a.type == AB_TYPE_FUNCTION || b.type == AB_TYPE_NONE || b.type == AB_TYPE_FUNCTION)
        return false;
    auto test = [op](auto x, auto y) {
        switch (op) {
        case TOKEN_LESS: return x < y;
        case TOKEN_LESS_EQUAL: return x <= y;
        case TOKEN_GREATER: return x > y;
        case TOKEN_GREATER_EQUAL: return x >= y;
        case TOKEN_EQUAL: return x == y;
        case TOKEN_NOT_EQUAL: return x != y;
        default: return false;
        }
    };
    // The order of the operands matters. With the int on the left, 2 = 2.9 cuts 2.9 to 2 and is
    // true; 2.9 = 2 compares doubles and is false.
    switch (a.type) {
    case AB_TYPE_INT: {
        // Stays 0 if the right operand is not a number. Bools are handled apart because
        // FormulaValueToInt refuses them.
        int y = 0;
        if (b.type == AB_TYPE_BOOL) y = b.b ? 1 : 0;
        else FormulaValueToInt(b, y);
        return test(a.i, y);
    }
    case AB_TYPE_FLOAT: return test(a.f, static_cast<float>(asDouble(b)));
    case AB_TYPE_DOUBLE: return test(a.d, asDouble(b));
    case AB_TYPE_BOOL:
        // Bools have no order, so only equality and inequality apply.
        if (op != TOKEN_EQUAL && op != TOKEN_NOT_EQUAL) return false;
        return test(a.b, asBool(b));
    default: return false;
    }
}

// Parses one text. It keeps the caller's text and scope as plain pointers, so both have to outlive
// it. Between tokens m_pos stands just past the current one.
class Evaluator {
public:
    Evaluator(LPCSTR text, IABScope* scope)
        : m_text(text ? text : ""), m_length(std::strlen(m_text)), m_scope(scope), m_locale(GetFormulaLocale())
    {
    }
    ~Evaluator() { DropReference(); }

    bool Run(ABTypedValue& result)
    {
        Next();
        // Empty or blank text is an error, as is anything left after a complete expression: "2 3"
        // fails at the 3.
        if (m_token == TOKEN_END) return Fail(AF_FORMULA_SYNTAX_ERROR);
        if (!Expression(result)) return false;
        if (m_token != TOKEN_END) return Fail(AF_FORMULA_SYNTAX_ERROR);
        return true;
    }

    // Whether the text is one number with an optional sign.
    bool IsPlainNumber()
    {
        // Starts over from the beginning and only reads tokens, computing nothing. A length such
        // as 5' 6" is a single number token and counts as plain; "1+2" does not.
        m_pos = 0;
        Next();
        if (m_token == TOKEN_PLUS || m_token == TOKEN_MINUS) Next();
        if (m_token != TOKEN_NUMBER) return false;
        Next();
        return m_token == TOKEN_END;
    }

    int ErrorPosition() const { return m_errorPosition; }
    UINT ErrorCode() const { return m_errorCode; }

private:
    // Returns false so that callers can return the call itself. The position is zero-based and
    // names the last character of the current token: "2+" fails at the end with m_pos 2 and
    // reports 1. For empty text it is held at 0.
    bool Fail(UINT code)
    {
        m_errorCode = code;
        m_errorPosition = static_cast<int>(m_pos) - 1;
        if (m_errorPosition < 0) m_errorPosition = 0;
        return false;
    }

    void DropReference()
    {
        if (m_reference) {
            m_reference->Release();
            m_reference = nullptr;
        }
    }

    bool Matches(size_t at, const CString& s) const
    {
        // Refusing an empty separator matters: a match of length zero would keep Number's scan on
        // the same spot forever. The length test comes before the comparison so that it stays
        // inside the text.
        return !s.IsEmpty() && at + static_cast<size_t>(s.GetLength()) <= m_length &&
               std::memcmp(m_text + at, static_cast<LPCSTR>(s), static_cast<size_t>(s.GetLength())) == 0;
    }

    // The separator at `at`: 1 thousands, 2 decimal, 3 a '.' taken as decimal point; 0 none.
    int SeparatorAt(size_t at, size_t& length) const
    {
        if (Matches(at, m_locale.thousands)) {
            length = static_cast<size_t>(m_locale.thousands.GetLength());
            // With "." for thousands and "," for decimals, "1.5" reads as 1.5 when dotIsDecimal is
            // set and as 15 when it is not.
            return m_locale.dotIsDecimal && m_locale.thousands == "." ? 3 : 1;
        }
        if (Matches(at, m_locale.decimal)) {
            length = static_cast<size_t>(m_locale.decimal.GetLength());
            return 2;
        }
        if (m_locale.dotIsDecimal && at < m_length && m_text[at] == '.') {
            length = 1;
            return 3;
        }
        return 0;
    }

    // Digits at m_pos as a whole number; false when there are none.
    bool WholeNumber(size_t& at, double& value) const
    {
        // `at` moves past the digits only on success. Summing in a double lets long digit strings
        // lose precision instead of overflowing.
        if (at >= m_length || !isDigit(m_text[at])) return false;
        value = 0;
        while (at < m_length && isDigit(m_text[at])) value = value * 10 + (m_text[at++] - '0');
        return true;
    }

    void SkipBlanks(size_t& at) const
    {
        while (at < m_length && isBlank(m_text[at])) ++at;
    }

    // An inch quantity after a whole or decimal number `whole` that ends at `at`: an optional
    // fraction n/d (after blanks) or /d directly, then the inch sign. Sets the inches and the end.
    bool InchQuantity(size_t at, double whole, double& inches, size_t& end) const
    {
        // 3 1/2" gives 3.5 inches and 3/4" gives 0.75. Without the closing sign nothing is taken
        // and `end` stays unset, so that 3/4 alone is read again as a division.
        size_t p = at;
        double numerator = 0;
        double denominator = 0;
        if (p < m_length && m_text[p] == '/') {
            // A bare fraction: the number is the numerator.
            ++p;
            if (!WholeNumber(p, denominator) || denominator == 0) return false;
            inches = whole / denominator;
        } else {
            size_t q = p;
            SkipBlanks(q);
            // At least one blank has to separate the whole number from the numerator. If no
            // complete fraction follows, p stays where the whole number ended.
            if (q > p && WholeNumber(q, numerator) && q < m_length && m_text[q] == '/') {
                ++q;
                if (!WholeNumber(q, denominator) || denominator == 0) return false;
                p = q;
                inches = whole + numerator / denominator;
            } else {
                inches = whole;
            }
        }
        // The inch sign has to follow directly, without a blank.
        if (p >= m_length || m_text[p] != '"') return false;
        end = p + 1;
        return true;
    }

    // The number at m_pos (a digit).
    int Number()
    {
        // First pass: the separators the number uses.
        struct Separator {
            size_t at;
            size_t length;
            int kind;
        };
        std::vector<Separator> separators;
        size_t p = m_pos;
        while (p < m_length) {
            if (isDigit(m_text[p])) {
                ++p;
                continue;
            }
            size_t length = 0;
            int kind = SeparatorAt(p, length);
            if (kind == 0) break;
            separators.push_back(Separator{p, length, kind});
            p += length;
        }
        const size_t end = p;
        // Second pass: the value.
        bool decimals = !separators.empty() && separators.back().kind != 1;
        // Only the last separator may be a decimal one: "1,234.5" passes, "1.2.3" does not. Group
        // lengths are not checked, so "1,2,3" is 123 where the comma marks thousands. Moving m_pos
        // to the end puts the reported error on the number's last character.
        for (size_t i = 0; i + 1 < separators.size(); ++i)
            if (separators[i].kind != 1) {
                m_pos = end;
                return TOKEN_MALFORMED_NUMBER;
            }
        uint32_t integer = 0;
        double accumulated = 0;
        int decimalCount = 0;
        bool overflow = false;
        size_t s = 0;
        for (p = m_pos; p < end;) {
            if (s < separators.size() && p == separators[s].at) {
                p += separators[s].length;
                ++s;
                continue;
            }
            int digit = m_text[p++] - '0';
            // Tested before the multiplication, which could wrap. The limit of 429496728 is
            // slightly strict, but ten times anything above it exceeds INT32_MAX and would become
            // a double anyway.
            if (integer > (UINT32_MAX - 9) / 10) overflow = true;
            integer = integer * 10 + static_cast<uint32_t>(digit);
            accumulated = accumulated * 10 + digit;
            // Counts the digits after the last separator. In "1,234.5" the digits add up to 12345
            // with one decimal, giving 1234.5.
            if (decimals && s == separators.size()) ++decimalCount;
        }
        double value = accumulated / std::pow(10.0, decimalCount);
        m_pos = end;

        // Feet, then an inch quantity; or the number itself begins an inch quantity.
        size_t q = m_pos;
        SkipBlanks(q);
        double metres = 0;
        bool length = false;
        // 5' 6.5" gives 5 * 0.3048 + 6.5 * 0.0254 = 1.6891 metres.
        if (q < m_length && m_text[q] == '\'') {
            metres = value * kFoot;
            length = true;
            // From here m_pos moves again only for a complete inch quantity. In 5' 6 the 6 remains
            // as the next token, and the parser then rejects it.
            m_pos = q + 1;
            size_t r = m_pos;
            SkipBlanks(r);
            double whole = 0;
            size_t afterWhole = r;
            if (WholeNumber(afterWhole, whole)) {
                double inches = 0;
                size_t inchEnd = 0;
                // Decimal inches after feet take "." alone, whatever the locale's separators are.
                if (afterWhole < m_length && m_text[afterWhole] == '.') {
                    size_t f = afterWhole + 1;
                    double fraction = 0;
                    size_t fractionStart = f;
                    if (WholeNumber(f, fraction)) {
                        // The number of fraction digits gives the scale: for "25" two digits make
                        // 0.25.
                        double decimalInches = whole + fraction / std::pow(10.0, static_cast<double>(f - fractionStart));
                        if (f < m_length && m_text[f] == '"') {
                            metres += decimalInches * kInch;
                            m_pos = f + 1;
                        }
                    }
                } else if (InchQuantity(afterWhole, whole, inches, inchEnd)) {
                    metres += inches * kInch;
                    m_pos = inchEnd;
                }
            }
        } else {
            double inches = 0;
            size_t inchEnd = 0;
            if (InchQuantity(m_pos, value, inches, inchEnd)) {
                metres = inches * kInch;
                length = true;
                m_pos = inchEnd;
            }
        }
        // A length is a double even when it comes out whole. Digits with a decimal separator are
        // doubles as well, so "5." is not an int, and whole numbers beyond INT32_MAX, such as
        // 3000000000, become doubles too.
        if (length) m_value = ABTypedValue::Double(metres);
        else if (decimals) m_value = ABTypedValue::Double(value);
        else if (overflow || integer > static_cast<uint32_t>(INT32_MAX)) m_value = ABTypedValue::Double(accumulated);
        else m_value = ABTypedValue::Int(static_cast<int32_t>(integer));
        return TOKEN_NUMBER;
    }

    void Next()
    {
        // Reading on releases the reference of the previous name token, so code that still needs
        // it has to add its own first, as Name does.
        DropReference();
        m_token = Read();
    }

    int Read()
    {
        while (m_pos < m_length && isBlank(m_text[m_pos])) ++m_pos;
        if (m_pos >= m_length) return TOKEN_END;
        char c = m_text[m_pos];
        if (isLetter(c)) {
            size_t start = m_pos;
            while (m_pos < m_length && (isLetter(m_text[m_pos]) || isDigit(m_text[m_pos]) || m_text[m_pos] == '_')) ++m_pos;
            CString name(m_text + start, static_cast<int>(m_pos - start));
            // Names are looked up in capitals, which makes formulas case-insensitive but requires
            // the scope's names to be in capitals.
            name.MakeUpper();
            // Lookup hands over a reference that this class has to release: at once for a keyword,
            // otherwise through m_reference. Without a scope every name is unknown.
            IABValueReference* ref = m_scope ? m_scope->Lookup(name) : nullptr;
            if (!ref) return TOKEN_UNKNOWN_NAME;
            if (ref->IsKeyword()) {
                ABTypedValue v;
                ref->GetValue(v);
                ref->Release();
                // A keyword's function number, negated, is its token. TOKEN_AND, TOKEN_OR and
                // TOKEN_NOT reach the parser only this way, so the scope decides how they are
                // spelled.
                return -v.function;
            }
            m_reference = ref;
            return TOKEN_NAME;
        }
        if (isDigit(c)) return Number();
        // The character is consumed before it is judged, so an error position points at it even
        // when it is invalid.
        ++m_pos;
        char n = m_pos < m_length ? m_text[m_pos] : '\0';
        switch (c) {
        case '!':
            if (n == '=') {
                ++m_pos;
                return TOKEN_NOT_EQUAL;
            }
            return TOKEN_INVALID;
        case '(': return TOKEN_OPEN;
        case ')': return TOKEN_CLOSE;
        case '*': return TOKEN_TIMES;
        case '+': return TOKEN_PLUS;
        case '-': return TOKEN_MINUS;
        case '/': return TOKEN_DIVIDE;
        case ';': return TOKEN_SEPARATOR;
        case '<':
            if (n == '=') {
                ++m_pos;
                return TOKEN_LESS_EQUAL;
            }
            if (n == '>') {
                ++m_pos;
                return TOKEN_NOT_EQUAL;
            }
            return TOKEN_LESS;
        // Equality is a single "="; in "==" the second one is a token of its own and a syntax
        // error. Inequality may be written "!=" or "<>".
        case '=': return TOKEN_EQUAL;
        case '>':
            if (n == '=') {
                ++m_pos;
                return TOKEN_GREATER_EQUAL;
            }
            return TOKEN_GREATER;
        case '^': return TOKEN_POWER;
        default: return TOKEN_INVALID;
        }
    }

    // The lowest level of precedence. The right side is parsed and computed even when the left one
    // already decides, because its text has to be consumed; the result is then a bool.
    bool Expression(ABTypedValue& result)
    {
        if (!AndExpression(result)) return false;
        while (m_token == TOKEN_OR) {
            Next();
            ABTypedValue right;
            if (!AndExpression(right)) return false;
            result = ABTypedValue::Bool(asBool(result) || asBool(right));
        }
        return true;
    }

    bool AndExpression(ABTypedValue& result)
    {
        if (!NotExpression(result)) return false;
        while (m_token == TOKEN_AND) {
            Next();
            ABTypedValue right;
            if (!NotExpression(right)) return false;
            result = ABTypedValue::Bool(asBool(result) && asBool(right));
        }
        return true;
    }

    bool NotExpression(ABTypedValue& result)
    {
        // NOT binds more loosely than a comparison: NOT 1 = 2 means NOT (1 = 2) and is true. It
        // cannot be doubled without parentheses.
        bool negated = m_token == TOKEN_NOT;
        if (negated) Next();
        if (!Comparison(result)) return false;
        if (negated) result = ABTypedValue::Bool(!asBool(result));
        return true;
    }

    bool Comparison(ABTypedValue& result)
    {
        if (!Sum(result)) return false;
        // This range test relies on the six comparison tokens having consecutive numbers, from
        // TOKEN_LESS to TOKEN_NOT_EQUAL. Only one comparison is taken per level, so 1 < 2 < 3
        // leaves the second sign unread and fails further up.
        if (m_token >= TOKEN_LESS && m_token <= TOKEN_NOT_EQUAL) {
            int op = m_token;
            Next();
            ABTypedValue right;
            if (!Sum(right)) return false;
            result = ABTypedValue::Bool(compare(result, right, op));
        }
        return true;
    }

    bool Sum(ABTypedValue& result)
    {
        // A sign is accepted only here, at the start of a sum, and covers the whole first term:
        // -2^2 is -4. After an operator it needs parentheses, as in 2*(-3).
        bool signed_ = m_token == TOKEN_PLUS || m_token == TOKEN_MINUS;
        bool minus = m_token == TOKEN_MINUS;
        if (signed_) Next();
        ABTypedValue term;
        if (!Term(term)) return false;
        if (!signed_ && m_token != TOKEN_PLUS && m_token != TOKEN_MINUS) {
            // A single term keeps its own value (a bool in parentheses stays a bool).
            result = term;
            return true;
        }
        // Starting from Int 0 sends the first term through the type rules too: an int stays an
        // int, a float becomes a double, and a bool gives a default value.
        result = combine(ABTypedValue::Int(0), minus ? negate(term) : term, false);
        while (m_token == TOKEN_PLUS || m_token == TOKEN_MINUS) {
            minus = m_token == TOKEN_MINUS;
            Next();
            if (!Term(term)) return false;
            result = combine(result, minus ? negate(term) : term, false);
        }
        return true;
    }

    bool Term(ABTypedValue& result)
    {
        if (!Power(result)) return false;
        while (m_token == TOKEN_TIMES || m_token == TOKEN_DIVIDE) {
            bool times = m_token == TOKEN_TIMES;
            Next();
            ABTypedValue right;
            if (!Power(right)) return false;
            // Works from left to right: 12/4/3 is 1.
            result = times ? combine(result, right, true) : divide(result, right);
        }
        return true;
    }

    bool Power(ABTypedValue& result)
    {
        if (!Factor(result)) return false;
        // Repeated powers also group from the left: 2^3^2 is (2^3)^2 = 64. The exponent is a
        // Factor, so a negative one needs parentheses.
        while (m_token == TOKEN_POWER) {
            Next();
            ABTypedValue right;
            if (!Factor(right)) return false;
            result = power(result, right);
        }
        return true;
    }

    bool Factor(ABTypedValue& result)
    {
        switch (m_token) {
        case TOKEN_NUMBER:
            // Copied before Next, which overwrites m_value if another number follows.
            result = m_value;
            Next();
            return true;
        case TOKEN_NAME: return Name(result);
        case TOKEN_OPEN: {
            // Counts this level until the block is left, by whichever return.
            Nesting nesting(*this);
            if (!nesting.ok) return Fail(AF_FORMULA_SYNTAX_ERROR);
            Next();
            if (!Expression(result)) return false;
            if (m_token != TOKEN_CLOSE) return Fail(AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED);
            Next();
            return true;
        }
        case TOKEN_MALFORMED_NUMBER: return Fail(AF_FORMULA_MALFORMED_NUMBER);
        case TOKEN_UNKNOWN_NAME: return Fail(AF_FORMULA_NAME_NOT_FOUND);
        default: return Fail(AF_FORMULA_SYNTAX_ERROR);
        }
    }

    bool Name(ABTypedValue& result)
    {
        IABValueReference* ref = m_reference;
        // Next drops m_reference, so this extra reference keeps the name's object alive until the
        // Release at the end. ListCall leaves that Release to this method.
        ref->AddRef();
        Next();
        bool ok = true;
        // A function name without a parenthesis is no call; its value is fetched like that of a
        // variable.
        if (ref->IsFunction() && m_token == TOKEN_OPEN) {
            if (ref->IsSimpleFunction()) {
                Nesting nesting(*this);
                if (!nesting.ok) {
                    ref->Release();
                    return Fail(AF_FORMULA_SYNTAX_ERROR);
                }
                Next();
                ABTypedValue argument;
                ok = Expression(argument);
                if (ok && m_token != TOKEN_CLOSE) ok = Fail(AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED);
                if (ok) {
                    // A function that refuses its argument gives a default value and no error.
                    if (!ref->CallFunction(argument, result)) result = ABTypedValue();
                    Next();
                }
            } else {
                ok = ListCall(ref, result);
            }
        } else {
            ref->GetValue(result);
        }
        ref->Release();
        return ok;
    }

    // The argument texts of a list function, after its "(": split at ';' and ended by ')' at
    // depth 1; not evaluated here.
    bool ListCall(IABValueReference* ref, ABTypedValue& result)
    {
        std::vector<CString> arguments;
        // The current token is "(", so m_pos is already at the first argument's text.
        size_t start = m_pos;
        int depth = 1;
        size_t p = m_pos;
        for (;; ++p) {
            if (p >= m_length) {
                m_pos = p;
                return Fail(AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED);
            }
            char c = m_text[p];
            // Nested parentheses hide their semicolons: "1; F(2;3); 4)" splits into "1", " F(2;3)"
            // and " 4", with the blanks kept.
            if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) break;
            else if (c == ';' && depth == 1) {
                arguments.push_back(CString(m_text + start, static_cast<int>(p - start)));
                start = p + 1;
            }
        }
        CString last(m_text + start, static_cast<int>(p - start));
        CString trimmed = last;
        trimmed.Trim();
        // Blank parentheses mean no arguments, but after a semicolon even an empty last text
        // counts: "1;" gives two.
        if (!arguments.empty() || !trimmed.IsEmpty()) arguments.push_back(last);
        // Moved past the ")" before the count is checked, so a wrong number of arguments is
        // reported at that parenthesis. The range includes both limits.
        m_pos = p + 1;
        int minArguments = 0;
        int maxArguments = 0;
        if (!ref->GetArgumentRange(minArguments, maxArguments) || static_cast<int>(arguments.size()) < minArguments ||
            static_cast<int>(arguments.size()) > maxArguments)
            return Fail(AF_FORMULA_SYNTAX_ERROR);
        if (!ref->CallListFunction(m_scope, arguments, result)) result = ABTypedValue();
        Next();
        return true;
    }

    // Parentheses nest at most this deep: deeper texts are refused rather than exhausting the
    // stack.
    static constexpr int kMaxNesting = 200;
    struct Nesting {
        // The counter rises even when the level is refused, which matches the destructor's
        // unconditional decrement. Level 200 is accepted, level 201 is not.
        explicit Nesting(Evaluator& e) : evaluator(e), ok(++e.m_nesting <= kMaxNesting) {}
        ~Nesting() { --evaluator.m_nesting; }
        Evaluator& evaluator;
        bool ok;
    };

    // Keep m_text ahead of m_length: members are initialized in the order of declaration, and the
    // length is measured on m_text.
    const char* m_text;
    size_t m_length;
    int m_nesting = 0;
    IABScope* m_scope;
    const FormulaLocale& m_locale;
    size_t m_pos = 0;
    int m_token = TOKEN_END;
    // The value of the latest TOKEN_NUMBER.
    ABTypedValue m_value;
    // Owned; set only while the current token is TOKEN_NAME.
    IABValueReference* m_reference = nullptr;
    int m_errorPosition = 0;
    UINT m_errorCode = 0;
};

// Functions of the global scope: each takes its argument as a double.
template <double (*F)(double)>
bool doubleFunction(uint32_t, const ABTypedValue& argument, ABTypedValue& result)
{
    // F is a template argument so that each instance is a plain function with the signature the
    // scope takes. A bool argument is refused, while one outside F's domain, such as -1 for
    // squareRoot, gives a double that is not a number.
    double x = 0;
    if (!FormulaValueToDouble(argument, x)) return false;
    result = ABTypedValue::Double(F(x));
    return true;
}

double squareRoot(double x) { return std::sqrt(x); }
double tangent(double x) { return std::tan(x * kPi / 180); }
double cosine(double x) { return std::cos(x * kPi / 180); }
double sine(double x) { return std::sin(x * kPi / 180); }
double arcTangent(double x) { return std::atan(x) * 180 / kPi; }
double arcCosine(double x) { return std::acos(x) * 180 / kPi; }
double arcSine(double x) { return std::asin(x) * 180 / kPi; }
double toDegrees(double x) { return x * 180 / kPi; }
double toRadians(double x) { return x * 0.01745329238474369; }

}  // namespace

// Reads the system's separators and the application's profile once, on the first call; later
// changes to either are not noticed.
const FormulaLocale& GetFormulaLocale()
{
    std::optional<FormulaLocale>& data = localeData();
    if (!data) {
        FormulaLocale locale;
        locale.thousands = localeSeparator(LOCALE_STHOUSAND);
        locale.decimal = localeSeparator(LOCALE_SDECIMAL);
        CString section;
        CString key;
        AFLoadString(54003, section);
        AFLoadString(54004, key);
        CWinApp* app = AfxGetApp();
        // A "." counts as a decimal point unless the profile entry says 0; this also holds without
        // an application object or when one of the names is empty.
        int dot = app && !section.IsEmpty() && !key.IsEmpty() ? static_cast<int>(app->GetProfileInt(section, key, 1)) : 1;
        locale.dotIsDecimal = dot != 0;
        data = locale;
    }
    return *data;
}

// Replaces the whole record. If it is called before the first evaluation, the system settings are
// never read.
void SetFormulaLocale(const FormulaLocale& locale) { localeData() = locale; }

// The output pointers may each be null. A failure writes only the position and the code, a success
// only the value and the plain-number flag. Null text is treated as empty and fails with position
// 0.
bool EvaluateFormula(LPCSTR text, IABScope* scope, int* errorPosition, UINT* errorCode, bool* plainNumber,
                     ABTypedValue* value)
{
    ABTypedValue result;
    bool ok;
    int position = 0;
    UINT code = 0;
    {
        Evaluator evaluator(text, scope);
        ok = evaluator.Run(result);
        position = evaluator.ErrorPosition();
        code = evaluator.ErrorCode();
    }
    if (!ok) {
        if (errorPosition) *errorPosition = position;
        if (errorCode) *errorCode = code;
        return false;
    }
    if (value) *value = result;
    if (plainNumber) {
        // Needs an evaluator of its own, since the first has already consumed the text and is
        // gone.
        Evaluator plain(text, scope);
        *plainNumber = plain.IsPlainNumber();
    }
    return true;
}

// Cuts towards zero, so -2.9 gives -2. Bools, functions and missing values return false with the
// result set to 0.
bool FormulaValueToInt(const ABTypedValue& value, int& result)
{
    result = 0;
    switch (value.type) {
    case AB_TYPE_INT: result = value.i; return true;
    case AB_TYPE_FLOAT:
    case AB_TYPE_DOUBLE: {
        double d = value.type == AB_TYPE_FLOAT ? value.f : value.d;
        // Outside int range (or not a number) the truncation is undefined: the nearest limit.
        if (std::isnan(d)) return false;
        // The limits are tested before the cast, so that only values an int can hold reach it.
        result = d >= 2147483647.0 ? INT_MAX : d <= -2147483648.0 ? INT_MIN : static_cast<int>(d);
        return true;
    }
    default: return false;
    }
}

bool FormulaValueToFloat(const ABTypedValue& value, float& result)
{
    result = 0;
    if (!isNumeric(value)) return false;
    result = static_cast<float>(asDouble(value));
    return true;
}

bool FormulaValueToDouble(const ABTypedValue& value, double& result)
{
    result = 0;
    if (!isNumeric(value)) return false;
    result = asDouble(value);
    return true;
}

// The one conversion here that accepts a bool. Any nonzero number is true, including one that is
// not a number.
bool FormulaValueToBool(const ABTypedValue& value, bool& result)
{
    result = false;
    switch (value.type) {
    case AB_TYPE_INT: result = value.i != 0; return true;
    case AB_TYPE_FLOAT: result = value.f != 0.0f; return true;
    case AB_TYPE_DOUBLE: result = value.d != 0.0; return true;
    case AB_TYPE_BOOL: result = value.b; return true;
    default: return false;
    }
}

// Names are registered in capitals because the evaluator looks them up that way.
void CAFWinAppImpl::RegisterFormulaFunctions(IABScope* scope)
{
    if (!scope) return;
    scope->SetDouble("PI", kPi);
    scope->AddFunction("SQRT", 0, doubleFunction<squareRoot>);
    scope->AddFunction("TAN", 0, doubleFunction<tangent>);
    scope->AddFunction("COS", 0, doubleFunction<cosine>);
    scope->AddFunction("SIN", 0, doubleFunction<sine>);
    scope->AddFunction("ATAN", 0, doubleFunction<arcTangent>);
    scope->AddFunction("ACOS", 0, doubleFunction<arcCosine>);
    scope->AddFunction("ASIN", 0, doubleFunction<arcSine>);
    // The name tells the unit of the argument, not of the result: RAD takes radians and returns
    // degrees, so RAD(PI) is 180, and DEG goes the other way.
    scope->AddFunction("RAD", 0, doubleFunction<toDegrees>);
    scope->AddFunction("DEG", 0, doubleFunction<toRadians>);
}
