/*
 * Checks the formula evaluator through its public calls: texts go in, and the result's type and
 * value, or the error code and position, are compared. The fixture gives its tests a scope holding
 * a few names of their own and a fixed number locale, and puts the previous locale back
 * afterwards, because the locale is shared state outside the scope. Most expressions sit in one
 * table that a single loop evaluates, while nesting depth, error positions and other locales have
 * separate tests. The value conversions need neither scope nor locale and run without the fixture.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/ABScope.h"
#include "framework/core/FormulaEvaluator.h"

#include <cmath>

using namespace fwtest;

namespace {

// Answers how many arguments arrived and ignores their text, so a formula's result shows how the
// evaluator split the list.
bool count(uint32_t, IABScope*, const std::vector<CString>& arguments, ABTypedValue& result)
{
    result = ABTypedValue::Int(static_cast<int32_t>(arguments.size()));
    return true;
}

// The global formula scope of an application, with a few names of the test's own.
class FormulaTest : public ::testing::Test {
protected:
    // The locale is fixed before anything is evaluated, as "1,234.5" in the tables only reads as
    // 1234.5 with these separators.
    void SetUp() override
    {
        saved = GetFormulaLocale();
        FormulaLocale english;
        english.thousands = ",";
        english.decimal = ".";
        english.dotIsDecimal = true;
        SetFormulaLocale(english);
        scope = app.GetFormulaScope();
        // The test's names go into a child scope, which keeps them out of the application's own.
        // The reference to the parent is given back only after the child has been created from it.
        IABScope* local = scope->CreateChildScope();
        scope->Release();
        scope = local;
        scope->SetFloat("F", 1.5f);
        scope->SetValue("B", ABTypedValue::Bool(true));
        // The last two numbers are the fewest and most arguments: COUNT(x) passes, while COUNT()
        // and COUNT(1;2;3;4) are syntax errors.
        scope->AddListFunction("COUNT", 0, count, 1, 3);
    }
    // Runs before the members are destroyed, so the scope is released while the application still
    // exists.
    void TearDown() override
    {
        scope->Release();
        SetFormulaLocale(saved);
    }

    CTestApp app;
    IABScope* scope = nullptr;
    FormulaLocale saved;
};

// Stands in the type column of a row that must fail, so it may not equal a real AB_TYPE_ value.
constexpr uint32_t kError = 99;

// The expected value is a double for every result type: a Bool is written as 1 or 0, and for a
// function it is not compared at all.
struct Case {
    const char* text;
    uint32_t type;  // kError: fails with `code`
    double value;
    UINT code = 0;
};

}  // namespace

TEST_F(FormulaTest, Expressions)
{
    // Lengths come out in metres: 3' 4 1/2" is 3 * 0.3048 + 4.5 * 0.0254 = 1.0287.
    const double foot = 0.3048;
    const double inch = 0.0254;
    // Operators of equal rank group from the left, so 2^3^2 is 8^2 = 64, and AND binds before OR,
    // so 1 OR 0 AND 0 is 1. Int results wrap at 32 bits: 2147483647+1 gives -2147483648. An int
    // division stays int only without a remainder (8/2 against 7/2), and a division by zero
    // succeeds with a value of type NONE. The left operand decides the type: F*2 is a float, 2*F a
    // double, and 3 < 3.5 is false just as 3 < 3 would be. COUNT(x) accepts a name that FOO+1
    // would report as unknown.
    const Case cases[] = {
        {"7/2", AB_TYPE_DOUBLE, 3.5},
        {"8/2", AB_TYPE_INT, 4},
        {"1/0", AB_TYPE_NONE, 0},
        {"4/0.0", AB_TYPE_NONE, 0},
        {"2^3", AB_TYPE_INT, 8},
        {"2^0.5", AB_TYPE_DOUBLE, 1.414213562373095},
        {"2^3^2", AB_TYPE_INT, 64},
        {"3^2147483647", AB_TYPE_INT, -1431655765},
        {"1.5^3", AB_TYPE_DOUBLE, 3.375},
        {"1.000001^1000000", AB_TYPE_DOUBLE, 2.7182804690957534},
        {"2^0", AB_TYPE_INT, 1},
        {"2^-1", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"-3+5", AB_TYPE_INT, 2},
        {"2+3*4", AB_TYPE_INT, 14},
        {"(2+3)*4", AB_TYPE_INT, 20},
        {"2*PI", AB_TYPE_DOUBLE, 6.283185307179586},
        {"SQRT(2)/2", AB_TYPE_DOUBLE, std::sqrt(2.0) / 2},
        {"sin(30)", AB_TYPE_DOUBLE, 0.5},
        {"ATAN(1)", AB_TYPE_DOUBLE, 45},
        {"DEG(180)", AB_TYPE_DOUBLE, 180 * 0.01745329238474369},
        {"3'", AB_TYPE_DOUBLE, 3 * foot},
        {"1 1/2\"", AB_TYPE_DOUBLE, 1.5 * inch},
        {"3' 4 1/2\"", AB_TYPE_DOUBLE, 3 * foot + 4.5 * inch},
        {"2.5' 3.25\"", AB_TYPE_DOUBLE, 2.5 * foot + 3.25 * inch},
        {"3.5\"", AB_TYPE_DOUBLE, 3.5 * inch},
        {"3/4\"", AB_TYPE_DOUBLE, 0.75 * inch},
        {"1,234.5", AB_TYPE_DOUBLE, 1234.5},
        {"1,234", AB_TYPE_INT, 1234},
        {"1 < 2.5", AB_TYPE_BOOL, 1},
        {"3 < 3.5", AB_TYPE_BOOL, 0},
        {"1.5 < 2", AB_TYPE_BOOL, 1},
        {"1 = 1", AB_TYPE_BOOL, 1},
        {"1 <> 1", AB_TYPE_BOOL, 0},
        {"1 != 2", AB_TYPE_BOOL, 1},
        {"B = 1", AB_TYPE_BOOL, 1},
        {"B > 0", AB_TYPE_BOOL, 0},
        {"1 AND 0", AB_TYPE_BOOL, 0},
        {"1 OR 0 AND 0", AB_TYPE_BOOL, 1},
        {"NOT 0", AB_TYPE_BOOL, 1},
        {"NOT 2 > 1", AB_TYPE_BOOL, 0},
        {"(1 < 2)", AB_TYPE_BOOL, 1},
        {"F*2", AB_TYPE_FLOAT, 3},
        {"2*F", AB_TYPE_DOUBLE, 3},
        {"F", AB_TYPE_FLOAT, 1.5},
        {"B+1", AB_TYPE_NONE, 0},
        {"SQRT", AB_TYPE_FUNCTION, 0},
        {"2147483647+1", AB_TYPE_INT, -2147483648.0},
        {"99999999999", AB_TYPE_DOUBLE, 99999999999.0},
        {"COUNT(1;2;(3;4))", AB_TYPE_INT, 3},
        {"COUNT(x)", AB_TYPE_INT, 1},
        {"", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"   ", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"1+", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"(1+2", kError, 0, AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED},
        {"SQRT(4", kError, 0, AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED},
        {"COUNT(1;2", kError, 0, AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED},
        {"COUNT()", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"COUNT(1;2;3;4)", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"FOO+1", kError, 0, AF_FORMULA_NAME_NOT_FOUND},
        {"1.2.3", kError, 0, AF_FORMULA_MALFORMED_NUMBER},
        {"1 < 2 < 3", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"!1", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"2 # 3", kError, 0, AF_FORMULA_SYNTAX_ERROR},
        {"SIN 30", kError, 0, AF_FORMULA_SYNTAX_ERROR},
    };
    for (const Case& c : cases) {
        // Adds the expression to each failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.text);
        ABTypedValue value;
        UINT code = 0;
        int position = -1;
        bool ok = EvaluateFormula(c.text, scope, &position, &code, nullptr, &value);
        // Only refused formulas end here; rows expecting AB_TYPE_NONE go on, because their
        // evaluation succeeds.
        if (c.type == kError) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(c.code, code);
            continue;
        }
        ASSERT_TRUE(ok) << code;
        EXPECT_EQ(c.type, value.type);
        double got = 0;
        // A function such as SQRT without parentheses has no number to compare.
        if (value.type == AB_TYPE_FUNCTION) continue;
        if (value.type == AB_TYPE_BOOL) got = value.b ? 1 : 0;
        else FormulaValueToDouble(value, got);
        // Floats are compared at float precision. For the others the tolerance grows with the
        // value: at -1431655765 it is about 0.0014, so an int that is off by one still fails.
        if (value.type == AB_TYPE_FLOAT) EXPECT_FLOAT_EQ(static_cast<float>(c.value), value.f);
        else EXPECT_NEAR(c.value, got, 1e-12 * std::max(1.0, std::fabs(c.value)));
    }
}

// The parser must bound its depth, or a long run of parentheses could exhaust the stack. The limit
// lies somewhere above 150 levels.
TEST_F(FormulaTest, DeepNestingIsRefused)
{
    ABTypedValue value;
    std::string deep = std::string(150, '(') + "1" + std::string(150, ')');
    ASSERT_TRUE(EvaluateFormula(deep.c_str(), scope, nullptr, nullptr, nullptr, &value));
    EXPECT_EQ(1, value.i);
    // The closing parentheses are left out on purpose: a syntax error instead of
    // AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED shows that the depth stopped it, not the end of the
    // text.
    std::string deeper = std::string(100000, '(') + "1";
    UINT code = 0;
    EXPECT_FALSE(EvaluateFormula(deeper.c_str(), scope, nullptr, &code, nullptr, &value));
    EXPECT_EQ(AF_FORMULA_SYNTAX_ERROR, code);
    // Nested calls must be bounded as well as bare parentheses.
    std::string calls;
    for (int i = 0; i < 100000; ++i) calls += "SQRT(";
    EXPECT_FALSE(EvaluateFormula(calls.c_str(), scope, nullptr, &code, nullptr, &value));
}

TEST_F(FormulaTest, ErrorPositionsAndThePlainNumberFlag)
{
    int position = -1;
    UINT code = 0;
    // The result pointer may be null when only the position and code are wanted.
    EXPECT_FALSE(EvaluateFormula("SIN 30", scope, &position, &code, nullptr, nullptr));
    EXPECT_GE(position, 4) << "at the number";
    EXPECT_LE(position, 5);
    EXPECT_FALSE(EvaluateFormula("1 + FOO", scope, &position, &code, nullptr, nullptr));
    EXPECT_EQ(AF_FORMULA_NAME_NOT_FOUND, code);
    // Counted from zero, FOO takes places 4 to 6, so the position is that of its last character.
    EXPECT_EQ(6, position);
    EXPECT_FALSE(EvaluateFormula("x", nullptr, &position, &code, nullptr, nullptr)) << "without a scope names are unknown";
    EXPECT_EQ(AF_FORMULA_NAME_NOT_FOUND, code);

    // A sign, grouping and surrounding blanks still make a plain number; an operator or a name
    // does not, even if the result is a number. The flag is still true from the call before when
    // "-3+5" is evaluated, so that call must write it.
    bool plain = false;
    EXPECT_TRUE(EvaluateFormula("-3", scope, nullptr, nullptr, &plain, nullptr));
    EXPECT_TRUE(plain);
    EXPECT_TRUE(EvaluateFormula(" +1,250.75 ", scope, nullptr, nullptr, &plain, nullptr));
    EXPECT_TRUE(plain);
    EXPECT_TRUE(EvaluateFormula("-3+5", scope, nullptr, nullptr, &plain, nullptr));
    EXPECT_FALSE(plain);
    EXPECT_TRUE(EvaluateFormula("PI", scope, nullptr, nullptr, &plain, nullptr));
    EXPECT_FALSE(plain);
}

TEST_F(FormulaTest, SeparatorsOfTheUsersLocale)
{
    // Here the dot is both the thousands separator and, by the flag, a decimal point. The decimal
    // reading wins, so "1.234,5" has two decimal marks and is malformed.
    FormulaLocale german;
    german.thousands = ".";
    german.decimal = ",";
    german.dotIsDecimal = true;
    SetFormulaLocale(german);
    ABTypedValue value;
    ASSERT_TRUE(EvaluateFormula("2,5", scope, nullptr, nullptr, nullptr, &value));
    EXPECT_DOUBLE_EQ(2.5, value.d);
    ASSERT_TRUE(EvaluateFormula("2.5", scope, nullptr, nullptr, nullptr, &value)) << "a dot is a decimal point";
    EXPECT_DOUBLE_EQ(2.5, value.d);
    UINT code = 0;
    EXPECT_FALSE(EvaluateFormula("1.234,5", scope, nullptr, &code, nullptr, &value));
    EXPECT_EQ(AF_FORMULA_MALFORMED_NUMBER, code);

    // Without the flag the dot only groups digits, and "1.234" becomes the int 1234.
    german.dotIsDecimal = false;
    SetFormulaLocale(german);
    ASSERT_TRUE(EvaluateFormula("1.234,5", scope, nullptr, nullptr, nullptr, &value));
    EXPECT_DOUBLE_EQ(1234.5, value.d);
    ASSERT_TRUE(EvaluateFormula("1.234", scope, nullptr, nullptr, nullptr, &value));
    EXPECT_EQ(AB_TYPE_INT, value.type);
    EXPECT_EQ(1234, value.i);
}

// A refused conversion still writes its output, as zero or false. The variables start with other
// values so that this shows: i goes from -2 to 0 when a Bool is refused.
TEST(FormulaValues, Conversions)
{
    int i = 7;
    // Fractions are cut towards zero; rounding down would give -3.
    EXPECT_TRUE(FormulaValueToInt(ABTypedValue::Double(-2.7), i));
    EXPECT_EQ(-2, i);
    EXPECT_FALSE(FormulaValueToInt(ABTypedValue::Bool(true), i));
    EXPECT_EQ(0, i);
    EXPECT_TRUE(FormulaValueToInt(ABTypedValue::Double(1e30), i));
    EXPECT_EQ(2147483647, i) << "beyond int: the limit";
    float f = 1;
    EXPECT_TRUE(FormulaValueToFloat(ABTypedValue::Int(3), f));
    EXPECT_FLOAT_EQ(3.0f, f);
    EXPECT_FALSE(FormulaValueToFloat(ABTypedValue(), f));
    double d = 1;
    EXPECT_FALSE(FormulaValueToDouble(ABTypedValue::Function(0), d));
    EXPECT_EQ(0.0, d);
    bool b = true;
    EXPECT_TRUE(FormulaValueToBool(ABTypedValue::Float(0.0f), b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(FormulaValueToBool(ABTypedValue::Bool(true), b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(FormulaValueToBool(ABTypedValue(), b));
    EXPECT_FALSE(b);
}
