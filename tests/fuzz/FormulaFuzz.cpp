// libFuzzer entry for the formula evaluator: any text evaluates or fails with a position inside
// the text, in the application's global scope (its functions and operator words) and under the
// dot or the German comma as decimal separator; a number result shown as a field shows it reads
// back as that number; and stepping a number text keeps the caret inside it.
#include "framework/core/ABScope.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/FormulaEvaluator.h"
#include "framework/core/NumberFormatting.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool half(uint32_t, const ABTypedValue& argument, ABTypedValue& result)
{
    double x = 0;
    if (!FormulaValueToDouble(argument, x)) return false;
    result = ABTypedValue::Double(x / 2);
    return true;
}

bool count(uint32_t, IABScope*, const std::vector<CString>& arguments, ABTypedValue& result)
{
    result = ABTypedValue::Int(static_cast<int32_t>(arguments.size()));
    return true;
}

// The application whose global scope the fields evaluate in.
class FormulaApp : public CAFWinAppImpl {
public:
    FormulaApp() : CAFWinAppImpl("FormulaFuzz") {}
    CString GetProductName() override { return "Formula fuzz"; }
    const GUID* const* GetAcceptedProducerIds() override
    {
        static const GUID* const none[] = {nullptr};
        return none;
    }
};

IABScope* scope()
{
    static IABScope* s = [] {
        static FormulaApp app;
        IABScope* root = app.GetFormulaScope();
        root->SetValue("NOT", ABTypedValue::Function(-12));
        root->SetValue("AND", ABTypedValue::Function(-13));
        root->SetValue("OR", ABTypedValue::Function(-14));
        root->SetDouble("PI", 3.141592653589793);
        root->SetFloat("F", 0.5f);
        root->SetValue("B", ABTypedValue::Bool(true));
        root->AddFunction("HALF", 0, half);
        root->AddListFunction("COUNT", 0, count, 0, 4);
        return root;
    }();
    return s;
}

void SetSeparators(bool german)
{
    FormulaLocale locale;
    locale.thousands = german ? "." : ",";
    locale.decimal = german ? "," : ".";
    locale.dotIsDecimal = !german;
    SetFormulaLocale(locale);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the caret and the step; the rest is the text.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos) return 0;
    IABScope* global = scope();
    SetSeparators(data[0] & 1);
    int position = -1;
    UINT code = 0;
    bool plain = false;
    ABTypedValue value;
    if (!EvaluateFormula(text.c_str(), global, &position, &code, &plain, &value)) {
        if (position < 0 || position > static_cast<int>(text.size())) __builtin_trap();
        if (code != 54000 && code != 54001 && code != 54002 && code != 54005) __builtin_trap();
    } else if (value.type > AB_TYPE_FUNCTION) {
        __builtin_trap();
    }
    double number = 0;
    if (FormulaValueToDouble(value, number) && std::isfinite(number) && std::fabs(number) < 1e6) {
        // What a field shows of the number reads back as it, to the decimals shown (a half of the
        // last decimal, and the rounding of the text's digits in binary).
        const int decimals = (data[0] >> 1) % 7;
        CString shown;
        FormatLocaleDecimal(number, decimals, shown);
        ABTypedValue back;
        double again = 0;
        if (!EvaluateFormula(shown, global, &position, &code, &plain, &back) || !FormulaValueToDouble(back, again) ||
            std::fabs(again - number) > 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::fmax(1.0, std::fabs(number)))
            __builtin_trap();
        CString feet;
        FormatFeetInches(number, feet);
    }
    int start = 0, end = 0;
    if (FindDecimalSeparator(text.c_str(), start, end) &&
        (start < 0 || end > static_cast<int>(text.size()) || end <= start))
        __builtin_trap();
    CString stepped = text.c_str();
    int caret = data[0] % (static_cast<int>(text.size()) + 1);
    int step = static_cast<int>(data[0] >> 4) - 8;
    StepNumberText(stepped, caret, step);
    if (caret < 0 || caret > stepped.GetLength()) __builtin_trap();
    return 0;
}
