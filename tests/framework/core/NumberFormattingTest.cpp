/*
 * Checks the texts made from numbers: lengths in feet and inches, counts with thousands
 * separators, and the stepping of a number in an edit field by the digit at the caret. Separators
 * come from a formula locale shared by the whole program, which the fixture sets to English and
 * puts back after each test. Feet and inches ignore the locale, so that test does without the
 * fixture.
 */
#include "framework/core/FormulaEvaluator.h"
#include "framework/core/NumberFormatting.h"
#include "support/GermanLocale.h"

#include <gtest/gtest.h>

namespace {

class NumberTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetFormulaLocale();
        FormulaLocale english;
        english.thousands = ",";
        english.decimal = ".";
        SetFormulaLocale(english);
    }
    void TearDown() override { SetFormulaLocale(saved); }
    FormulaLocale saved;
};

}  // namespace

TEST(NumberFormatting, FeetAndInches)
{
    struct Case {
        double metres;
        const char* text;
    };
    // Lengths are in metres: 0.0381 / 0.0254 = 1.5 inches. Fractions are rounded and reduced, so
    // 0.2 inch, which is 6.4 thirty-seconds, becomes 6/32 = 3/16, and 2.9999 becomes a plain 3. An
    // inch part of 0.02 is not rounded to a fraction but written with decimals. Texts with feet
    // start with a blank or, below zero, with a minus sign and a blank.
    const Case cases[] = {
        {0.0381, "1 1/2\""},
        {0.3048, " 1'"},
        {0.0, "0'"},
        {-0.3048, "- 1'"},
        {0.3048 + 0.0254 * 5.25, " 1' 5 1/4\""},
        {0.0254 * 13, " 1' 1\""},
        {0.0254 * 3 / 32, "3/32\""},
        {0.0254 * 0.2, "3/16\""},
        {0.0254 * 0.02, "0.020\""},
        {0.3048 + 0.0254 * 0.02, " 1' 0.020\""},
        {0.0254 * 2.9999, "3\""},
    };
    for (const Case& c : cases) {
        CString text;
        FormatFeetInches(c.metres, text);
        EXPECT_STREQ(c.text, text) << c.metres;
    }
    // The format is fixed: a German locale's decimal comma must not drop the decimal inches.
    testsupport::GermanLocale german;
    KORVELIN_REQUIRE_GERMAN_LOCALE(german);
    for (const Case& c : cases) {
        CString text;
        FormatFeetInches(c.metres, text);
        EXPECT_STREQ(c.text, text) << c.metres << " (German locale)";
    }
}

TEST_F(NumberTextTest, DecimalSeparator)
{
    int start = -1;
    int end = -1;
    // The positions count from the start of the text, blanks and sign included: the point is
    // character 5, and end is the position after it.
    ASSERT_TRUE(FindDecimalSeparator("  -12.5", start, end));
    EXPECT_EQ(5, start);
    EXPECT_EQ(6, end);
    EXPECT_FALSE(FindDecimalSeparator("125", start, end));
    EXPECT_EQ(2, GetFloatEditPrecision());
}

TEST_F(NumberTextTest, Stepping)
{
    struct Case {
        const char* text;
        int caret;
        int step;
        const char* result;
        int resultCaret;
    };
    // The step applies to the digit left of the caret, and the digits after it become zero: 12.34
    // steps down to 12.00 and up to 13.00. In 1.5 with the caret at 3, five steps add 0.5. When
    // the leading digit would vanish, the next smaller place is stepped, so 10 becomes 9. The
    // caret moves along when the text grows or shrinks, as from 99 to 100.
    const Case cases[] = {
        {"12.34", 2, -1, "12.00", 2},
        {"12.34", 2, +1, "13.00", 2},
        {"-12.34", 3, +1, "-12.00", 3},
        {"-12.34", 3, -1, "-13.00", 3},
        {"20", 1, -1, "10", 1},
        {"10", 1, -1, "9", 1},
        {"99", 2, +1, "100", 3},
        {"0.0", 1, -1, "-1.0", 2},
        {"-1", 2, +1, "0", 1},
        {"-0.00", 2, +1, "1.00", 1},
        {"1.5", 3, +5, "2.0", 3},
        {"5", 1, -7, "-2", 2},
        {"  7", 3, +3, "  10", 4},
    };
    for (const Case& c : cases) {
        // Text and caret are both changed in place, so each case works on its own copies.
        CString text = c.text;
        int caret = c.caret;
        EXPECT_TRUE(StepNumberText(text, caret, c.step));
        EXPECT_STREQ(c.result, text) << c.text << " step " << c.step;
        EXPECT_EQ(c.resultCaret, caret) << c.text << " step " << c.step;
    }
}

TEST_F(NumberTextTest, CountsAreGroupedByThousands)
{
    // The last value is the largest 64-bit number; it would not survive a conversion to a signed
    // integer or to double.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1000000, "1,000,000"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : cases) {
        CString said;
        FormatLocaleCount(value, said);
        EXPECT_STREQ(text, said) << value;
    }
    // Replacing the locale in the middle of a test is allowed because TearDown restores the saved
    // one.
    FormulaLocale german;
    german.thousands = ".";
    german.decimal = ",";
    SetFormulaLocale(german);
    CString said;
    FormatLocaleCount(1258291200, said);
    EXPECT_STREQ("1.258.291.200", said);
}
