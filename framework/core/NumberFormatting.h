// Number texts of the framework's edit controls: lengths as feet and inches, the decimal
// separator of a number text and stepping a number text by a digit place.
#pragma once

#include "mfc/StringT.h"

#include <cstdint>

// A length in metres as feet, inches and an inch fraction in 32nds or 16ths (- 1' 1 1/2").
void FormatFeetInches(double metres, CString& text);
// `value` with `decimals` decimal places and the user's decimal separator (the one EvaluateFormula
// reads), whatever locale the C library runs in: 2.5 with 3 decimals is "2,500" on a German system.
void FormatLocaleDecimal(double value, int decimals, CString& text);
// A count with the user's thousands separator between groups of three digits (the one
// EvaluateFormula reads): 1000000 is "1.000.000" on a German system.
void FormatLocaleCount(uint64_t value, CString& text);
// The first decimal separator after leading blanks and a sign: its start and the index after it.
bool FindDecimalSeparator(LPCSTR text, int& start, int& end);
// Changes a number text by `step` units of the digit place left of the caret (the caret moves
// with the digits).
bool StepNumberText(CString& text, int& caret, int step);
// The extra decimal places that float edits show.
int GetFloatEditPrecision();
