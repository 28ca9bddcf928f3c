// Formulas in numeric fields: arithmetic, comparisons and the operator keywords over numbers,
// names and functions of a scope (2*PI, SQRT(2)/2), lengths in feet and inches (3' 4 1/2") and
// plain numbers with the user's separators. Lengths are in metres: a foot is 0.3048, an inch
// 0.0254.
#pragma once

#include "framework/core/IABScope.h"
#include "mfc/StringT.h"

// Error codes: the string ids of their messages.
constexpr UINT AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED = 54000;
constexpr UINT AF_FORMULA_SYNTAX_ERROR = 54001;
constexpr UINT AF_FORMULA_NAME_NOT_FOUND = 54002;
constexpr UINT AF_FORMULA_MALFORMED_NUMBER = 54005;

// Tokens; a scope stores an operator keyword as its negated token number.
enum FormulaToken {
    TOKEN_INVALID = 0,
    TOKEN_NUMBER = 1,
    TOKEN_MALFORMED_NUMBER = 2,
    TOKEN_NAME = 3,
    TOKEN_UNKNOWN_NAME = 4,
    TOKEN_SEPARATOR = 5,
    TOKEN_LESS = 6,
    TOKEN_LESS_EQUAL = 7,
    TOKEN_GREATER = 8,
    TOKEN_GREATER_EQUAL = 9,
    TOKEN_EQUAL = 10,
    TOKEN_NOT_EQUAL = 11,
    TOKEN_NOT = 12,
    TOKEN_AND = 13,
    TOKEN_OR = 14,
    TOKEN_OPEN = 15,
    TOKEN_CLOSE = 16,
    TOKEN_PLUS = 17,
    TOKEN_MINUS = 18,
    TOKEN_TIMES = 19,
    TOKEN_DIVIDE = 20,
    TOKEN_POWER = 21,
    TOKEN_END = 22,
};

// The user's number separators (at most 5 characters each) and whether a '.' is always taken as
// a decimal point. Read once, on first use.
struct FormulaLocale {
    CString thousands;
    CString decimal;
    bool dotIsDecimal = true;
};
const FormulaLocale& GetFormulaLocale();
// Replaces the separators read from the user's settings.
void SetFormulaLocale(const FormulaLocale& locale);

// Evaluates `text` in `scope` (null: names are unknown). On success the value and whether the
// text was one number (with an optional sign); on failure the 0-based position at which the
// error was found and its code. Every out pointer may be null. Arithmetic errors (division by
// zero, non-numeric operands) succeed with a value of type 0.
bool EvaluateFormula(LPCSTR text, IABScope* scope, int* errorPosition, UINT* errorCode, bool* plainNumber,
                     ABTypedValue* value);

// Conversions of a result: int, float and double convert (to int by truncation); other types give
// false with 0.
bool FormulaValueToInt(const ABTypedValue& value, int& result);
bool FormulaValueToFloat(const ABTypedValue& value, float& result);
bool FormulaValueToDouble(const ABTypedValue& value, double& result);
// Numbers are true when not 0, bools as they are; other types give false.
bool FormulaValueToBool(const ABTypedValue& value, bool& result);
