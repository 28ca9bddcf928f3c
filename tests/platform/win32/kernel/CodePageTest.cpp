/*
 * Checks conversion between Windows-1252, UTF-8 and wide text, including the sizes and errors
 * answered, and case handling for characters beyond ASCII.
 */
#include "win32/kernel/CodePage.h"
#include "win32/kernel/LastError.h"

#include <gtest/gtest.h>

TEST(CodePage, AnsiAndUtf8RoundTrip)
{
    // The literal is split after \xDF because a hex escape runs on through every hex digit, and
    // the following e would become part of it.
    const std::string ansi = "Gr\xF6\xDF" "e \x80 \x84Zitat\x93 \x9F";  // Größe € „Zitat“ Ÿ
    const std::string utf8 = korvelin::AnsiToUtf8(ansi);
    EXPECT_EQ(utf8, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xE2\x80\x9EZitat\xE2\x80\x9C \xC5\xB8");
    EXPECT_EQ(korvelin::Utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(korvelin::Utf8ToAnsi("\xE4\xB8\xAD x"), "? x");  // no 1252 form
    EXPECT_EQ(korvelin::Utf8ToAnsi("\xC3"), "?");             // truncated sequence
}

TEST(CodePage, WindowsConversionContract)
{
    const char* src = "\xC4rger";  // Ärger
    // A length of -1 means the text ends at its terminator, which is then counted: 5 characters
    // and 1.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0), 6);  // with terminator
    wchar_t wide[6];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, wide, 6), 6);
    EXPECT_EQ(wide[0], L'\u00C4');
    EXPECT_EQ(wide[5], L'\0');
    wchar_t small[3];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char utf8[16];
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    // The first letter takes two bytes in UTF-8: 2 + 4 + 1 for the terminator.
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(utf8, "\xC3\x84rger");
    BOOL usedDefault = FALSE;
    const wchar_t cjk[] = L"\u4E2D";
    char out[4];
    // One replacement character and the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, cjk, -1, out, 4, nullptr, &usedDefault), 2);
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(out[0], '?');
}

TEST(CodePage, UpperCasingOf1252)
{
    char s[] = "stra\xDF" "e \xE4\xF6\xFC \x9A\xFF \xF7";
    _mbsupr(s);
    EXPECT_STREQ(s, "STRA\xDF" "E \xC4\xD6\xDC \x8A\x9F \xF7");  // ß and ÷ stay
    EXPECT_EQ(_stricmp("\xC4pfel", "\xE4PFEL"), 0);
    EXPECT_LT(_stricmp("a", "b"), 0);
}
