/*
 * Checks the string class's formatting, case mapping, buffers, slices and resource loading against
 * literal results. Narrow text is written as code page 1252 bytes in hex escapes, so the
 * expectations don't depend on how the source is encoded. The tests use no fixture and share
 * nothing but the program's string resources.
 */
#include "MfcTestIds.h"
#include "MfcTestSupport.h"
#include "support/GermanLocale.h"
#include "win32/kernel/CNumberText.h"

namespace {

TEST(StringTest, FormatFollowsTheWindowsConventions)
{
    struct Case {
        const char* expected;
        CString actual;
    };
    CString s;
    // Each result is copied into its case before s is formatted again; the comparisons run at the
    // end, after the scoped locales are gone.
    std::vector<Case> cases;
    {
        // Numbers follow the C library's locale, as the Windows runtime's do: the framework sets it
        // from the user's settings, and stored formats write theirs in the C locale.
        korvelin::ScopedCLocale cLocale;
        // %5.2f pads 3.14 to five places on the left, and %-4s fills ab to four on the right.
        s.Format("%d|%5.2f|%-4s|%c", -7, 3.14159, "ab", 'x');
        cases.push_back({"-7| 3.14|ab  |x", s});
    }
    {
        testsupport::GermanLocale german;
        if (german.IsSet()) {
            s.Format("%.2f", 3.14159);
            cases.push_back({"3,14", s});
        }
    }
    // %ld and %lu read Windows' 32-bit long; %I64d a 64-bit value; %S a wide string.
    s.Format("%ld %lu %I64d %Iu %S %hs", static_cast<LONG>(-5), static_cast<DWORD>(4000000000u), static_cast<LONGLONG>(1) << 40,
             static_cast<size_t>(12), L"wide", "narrow");
    // 1 << 40 is 1099511627776, and 4000000000 exceeds a signed 32-bit long, so reading an
    // argument at the wrong width would show in the text.
    cases.push_back({"-5 4000000000 1099511627776 12 wide narrow", s});
    // The argument may be the string itself.
    s = "abc";
    // The argument points into the buffer being replaced, so the new text has to be complete
    // before the old one is let go.
    s.Format("[%s]", static_cast<LPCSTR>(s));
    cases.push_back({"[abc]", s});
    s.AppendFormat(" %03d", 7);
    cases.push_back({"[abc] 007", s});
    s.Format(IDS_GREETING, "Welt", 3);
    cases.push_back({"Hallo Welt, 3 Objekte", s});
    // Arguments are picked by number, so the text can use them out of order: %2 takes drei, %1!d!
    // prints 5 as a decimal.
    s.FormatMessage("%2 und %1!d!", 5, "drei");
    cases.push_back({"drei und 5", s});
    for (const Case& c : cases) EXPECT_STREQ(c.expected, c.actual);

    CStringW w;
    // In a wide format %s is wide and %S narrow.
    w.Format(L"%s-%S-%d", L"\u00e4", "b", 2);
    EXPECT_EQ(std::wstring(L"\u00e4-b-2"), w.Std());
}

TEST(StringTest, MissingFormatResourceRaisesAFailedOperation)
{
    CString s;
    try {
        s.Format(9999u, 1);
        FAIL() << "no exception";
    } catch (COleException* e) {
        EXPECT_EQ(E_FAIL, e->m_sc);
        // The exception is caught by pointer, so the handler that ends it has to delete it.
        e->Delete();
    }
}

TEST(StringTest, CaseFollowsCodePage1252)
{
    // \xe4 a-umlaut, \xfc u-umlaut, \x9a s-caron, \xff y-diaeresis, \xdf sharp s (no capital).
    CString s("\xe4\xfc\x9a\xff\xdf straSSe");
    // Code page 1252 differs from Latin-1 between 0x80 and 0x9f, hence \x9a becomes \x8a and \xff
    // becomes \x9f.
    s.MakeUpper();
    EXPECT_STREQ("\xc4\xdc\x8a\x9f\xdf STRASSE", s);
    s.MakeLower();
    EXPECT_STREQ("\xe4\xfc\x9a\xff\xdf strasse", s);
    EXPECT_EQ(0, CString("\xc4rger").CompareNoCase("\xe4RGER"));
    // Compared by bytes, abc would come after ABD, because a is 97 and A is 65.
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("b").Compare("a"), 0);

    CStringW w(L"\u00e4\u0161x");
    w.MakeUpper();
    EXPECT_EQ(std::wstring(L"\u00c4\u0160X"), w.Std());
    // Narrow and wide convert through code page 1252.
    EXPECT_STREQ("\xc4\x8aX", CStringA(w));
}

TEST(StringTest, EmbeddedNulsKeepTheirPlace)
{
    CString s("a|b||", 5);
    EXPECT_EQ(3, s.Replace('|', '\0'));
    ASSERT_EQ(5, s.GetLength());
    // Six bytes cover the five characters and the terminator behind them.
    EXPECT_EQ(0, std::memcmp("a\0b\0\0", s.GetString(), 6));
    CString t = s + CString("c", 1);
    EXPECT_EQ(6, t.GetLength());
    EXPECT_EQ('c', t[5]);
    EXPECT_EQ(2, t.Find('b'));
    EXPECT_EQ(3, t.Mid(2, 3).GetLength());
    EXPECT_EQ(4, t.ReverseFind('\0'));
    CString u("x\0yx", 4);
    // The search passes the embedded nul and finds both x; each grows by one character, so the
    // length goes from 4 to 6.
    EXPECT_EQ(2, u.Replace("x", "zz"));
    EXPECT_EQ(6, u.GetLength());
}

TEST(StringTest, BuffersSlicesAndTokens)
{
    CString s;
    char* p = s.GetBuffer(10);
    std::strcpy(p, "hello");
    // Without a length, ReleaseBuffer measures up to the first nul; with one, as below, it cuts
    // there, so abc becomes ab.
    s.ReleaseBuffer();
    EXPECT_EQ(5, s.GetLength());
    std::strcpy(s.GetBufferSetLength(3), "abc");
    s.ReleaseBuffer(2);
    EXPECT_STREQ("ab", s);

    CString text("  one, two,,three  ");
    EXPECT_STREQ("one, two,,three", CString(text).Trim());
    std::vector<std::string> tokens;
    int pos = 0;
    // Runs of delimiters are skipped, so the double comma yields no empty token. A negative pos
    // means that no token was left, which ends the loop before the empty result is stored.
    for (CString t = text.Tokenize(", ", pos); pos >= 0; t = text.Tokenize(", ", pos)) tokens.push_back(t.GetString());
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), tokens);
    EXPECT_STREQ("ab", CString("abcdef").Left(2));
    EXPECT_STREQ("ef", CString("abcdef").Right(2));
    EXPECT_STREQ("cdef", CString("abcdef").Mid(2));
    EXPECT_STREQ("", CString("abc").Mid(7, 2));
    EXPECT_STREQ("12", CString("12ab").SpanIncluding("0123456789"));
    EXPECT_STREQ("ab", CString("ab;cd").SpanExcluding(";"));
    CString d("abcdef");
    d.Delete(1, 2);
    d.Insert(1, "XY");
    EXPECT_STREQ("aXYdef", d);
    // The answer is the first place in the string that holds one of the characters, whatever their
    // order in the set: d at 3.
    EXPECT_EQ(3, d.FindOneOf("fed"));
    try {
        CString("ab").SetAt(5, 'x');
        ADD_FAILURE() << "no exception";
    } catch (CInvalidArgException* e) {
        e->Delete();
    }
}

TEST(StringTest, ExtractSubStringAndResources)
{
    struct Case {
        const char* full;
        int index;
        BOOL found;
        const char* part;
    } cases[] = {
        {"Status\nTooltip\nTitel", 0, TRUE, "Status"},
        {"Status\nTooltip\nTitel", 2, TRUE, "Titel"},
        {"Status\nTooltip\nTitel", 3, FALSE, ""},
        {"", 0, TRUE, ""},
        {"a\n\nb", 1, TRUE, ""},
    };
    for (const Case& c : cases) {
        // The stale text shows that a failed extraction clears its target. An empty string still
        // has one empty part at index 0, while index 3 of three parts is not found.
        CString part("stale");
        EXPECT_EQ(c.found, AfxExtractSubString(part, c.full, c.index)) << c.full << " " << c.index;
        EXPECT_STREQ(c.part, part);
    }
    CString s;
    ASSERT_TRUE(s.LoadString(IDS_UMLAUTS));
    // The literal is split after \xdf and \xfc because the letters that follow, e and b, would
    // otherwise be read as further hex digits.
    EXPECT_STREQ("Gr\xf6\xdf" "e \xfc" "ber Ma\xdf", s);
    EXPECT_STREQ(s, CString(MAKEINTRESOURCEA(IDS_UMLAUTS)));
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());
    AfxFormatString2(s, IDS_PERCENT, "3", "4");
    EXPECT_STREQ("3 von 4", s);
}

}  // namespace
