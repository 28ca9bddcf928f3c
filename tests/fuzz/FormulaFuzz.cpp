// libFuzzer entry for the formula evaluator: any text evaluates or fails with a position inside
// the text, and stepping a number text keeps the caret inside it.
#include "framework/core/ABScope.h"
#include "framework/core/FormulaEvaluator.h"
#include "framework/core/NumberFormatting.h"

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

IABScope* scope()
{
    static IABScope* s = [] {
        IABScope* root = new CABScopeImpl();
        root->AddRef();
        root->SetValue("NOT", ABTypedValue::Function(-12));
        root->SetValue("AND", ABTypedValue::Function(-13));
        root->SetValue("OR", ABTypedValue::Function(-14));
        root->SetDouble("PI", 3.141592653589793);
        root->SetFloat("F", 0.5f);
        root->SetValue("B", ABTypedValue::Bool(true));
        root->AddFunction("HALF", 0, half);
        root->AddListFunction("COUNT", 0, count, 0, 4);
        FormulaLocale locale;
        locale.thousands = ",";
        locale.decimal = ".";
        SetFormulaLocale(locale);
        return root;
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the caret and the step; the rest is the text.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos) return 0;
    int position = -1;
    UINT code = 0;
    bool plain = false;
    ABTypedValue value;
    if (!EvaluateFormula(text.c_str(), scope(), &position, &code, &plain, &value)) {
        if (position < 0 || position > static_cast<int>(text.size())) __builtin_trap();
        if (code != 54000 && code != 54001 && code != 54002 && code != 54005) __builtin_trap();
    } else if (value.type > AB_TYPE_FUNCTION) {
        __builtin_trap();
    }
    CString number = text.c_str();
    int caret = data[0] % (static_cast<int>(text.size()) + 1);
    int step = static_cast<int>(data[0] >> 4) - 8;
    StepNumberText(number, caret, step);
    if (caret < 0 || caret > number.GetLength()) __builtin_trap();
    return 0;
}
