// The smaller kernel services: GUIDs, time, debug output, environment, memory blocks, message
// formatting, version, arithmetic, strings, processes and the built-in kernel module.
#include "TempFolder.h"
#include "support/GermanLocale.h"
#include "win32/kernel/CNumberText.h"

#include "win32/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <set>

TEST(Guid, RandomGuidsAndTheirText)
{
    std::set<std::string> seen;
    // The set drops duplicates, so the size check after the loop fails if two of the hundred texts
    // are equal.
    for (int i = 0; i < 100; ++i) {
        GUID g;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        EXPECT_EQ(g.Data3 >> 12, 4);             // version 4
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);      // RFC 4122 variant
        seen.insert(korvelin::GuidToString(g));
    }
    EXPECT_EQ(seen.size(), 100u);

    const GUID producer = {0xDBC6CF11, 0x5657, 0x4893, {0xA0, 0x2D, 0x7B, 0x27, 0xFA, 0x4A, 0xBA, 0x82}};
    WCHAR text[39];
    // The buffer count includes the terminating null: 38 characters of braces, hyphens and hex
    // digits make 39. With room for 38 the call returns 0.
    EXPECT_EQ(StringFromGUID2(producer, text, 39), 39);
    EXPECT_EQ(std::wstring(text), L"{DBC6CF11-5657-4893-A02D-7B27FA4ABA82}");
    EXPECT_EQ(StringFromGUID2(producer, text, 38), 0);
}

TEST(Time, ClocksMove)
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // A FILETIME counts 100 ns steps since 1601, split in two 32-bit halves. Dividing by
    // 10,000,000 gives seconds, and 11,644,473,600 seconds lie between 1601 and 1970.
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const uint64_t unixSeconds = ticks / 10000000ULL - 11644473600ULL;
    EXPECT_NEAR(static_cast<double>(unixSeconds), static_cast<double>(time(nullptr)), 2.0);
    const DWORD start = GetTickCount();
    Sleep(5);
    // Subtracting one clock's reading from the other's also requires both to count from the same
    // start. Unsigned subtraction keeps the result right if the counter wraps in between.
    EXPECT_GE(timeGetTime() - start, 5u);
    // The Unix epoch is 116,444,736,000,000,000 ticks, or 0x019DB1DED53E8000, and the upper half
    // of that is compared.
    EXPECT_EQ(korvelin::FileTimeFromUnix(0, 0).dwHighDateTime, 0x019DB1DEu);  // 1970-01-01
}

TEST(DebugOutput, GoesToStandardErrorOnlyWhenAsked)
{
    {
        ScopedEnv off("KORVELIN_DEBUG", "");
        testing::internal::CaptureStderr();
        OutputDebugStringA("hidden\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ScopedEnv on("KORVELIN_DEBUG", "1");
    testing::internal::CaptureStderr();
    // FC is the u-umlaut in code page 1252. It must reach standard error as the UTF-8 pair C3 BC,
    // so the text is converted and not copied through.
    OutputDebugStringA("No loader with type 0 is able to load Gr\xFC" "n.jpg\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No loader with type 0 is able to load Gr\xC3\xBC" "n.jpg\n");
}

TEST(Environment, ExpandsNamesWithoutCase)
{
    // The host environment holds UTF-8, while the expansions below are expected in code page 1252.
    ScopedEnv base("KORVELIN_BASE", "/opt/Gr\xC3\xBC" "n");
    ScopedEnv home("HOME", "/home/tester");
    // UserProfile is set nowhere here: its value is derived from HOME, with drive C: and
    // backslashes. A name that is not set stays in the text with its percent signs.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"%KORVELIN_BASE%\\data", "/opt/Gr\xFCn\\data"},
        {"%korvelin_base%", "/opt/Gr\xFCn"},
        {"%UserProfile%\\Projekte", "C:\\home\\tester\\Projekte"},
        {"%NOT_SET_ANYWHERE%\\x", "%NOT_SET_ANYWHERE%\\x"},
        {"100% sure %KORVELIN_BASE%", "100% sure /opt/Gr\xFCn"},  // "% sure %" names nothing
        {"50%", "50%"},
    };
    for (const Case& c : cases) {
        char buf[MAX_PATH];
        const DWORD n = ExpandEnvironmentStringsA(c.in, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), c.out) << c.in;
        EXPECT_EQ(n, std::strlen(c.out) + 1) << c.in;
    }
    char tiny[4] = "abc";
    // The result is the size needed: nine characters of "/opt/Gr\xFCn" plus the null make 10,
    // which four bytes cannot hold.
    EXPECT_EQ(ExpandEnvironmentStringsA("%KORVELIN_BASE%", tiny, sizeof tiny), 10u);
    EXPECT_STREQ(tiny, "abc");  // too small: nothing written
}

TEST(GlobalMemory, FixedAndMoveableBlocks)
{
    HGLOBAL fixed = GlobalAlloc(GPTR, 16);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
    EXPECT_EQ(static_cast<char*>(fixed)[15], 0);
    EXPECT_EQ(GlobalSize(fixed), 16u);

    // A moveable block's handle is not its address, so the memory is reached through GlobalLock
    // alone.
    HGLOBAL moveable = GlobalAlloc(GHND, 6);
    auto* p = static_cast<char*>(GlobalLock(moveable));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), moveable);
    std::memcpy(p, "hello", 6);
    // The second lock raises the count to two, so it takes two unlocks before the block may move.
    EXPECT_TRUE(GlobalLock(moveable));
    EXPECT_TRUE(GlobalUnlock(moveable));   // still locked once
    EXPECT_EQ(GlobalReAlloc(moveable, 100, GMEM_ZEROINIT), nullptr);  // locked: cannot move
    EXPECT_FALSE(GlobalUnlock(moveable));  // now unlocked
    // GlobalUnlock returns FALSE both on failure and when the count reaches zero. The last error
    // tells them apart.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GlobalReAlloc(moveable, 100, GMEM_ZEROINIT), moveable);
    // The block may have moved while growing, so the earlier pointer is stale and must be fetched
    // again. The old bytes are kept and the added ones are zero.
    p = static_cast<char*>(GlobalLock(moveable));
    EXPECT_STREQ(p, "hello");
    EXPECT_EQ(p[99], 0);
    GlobalUnlock(moveable);
    EXPECT_EQ(GlobalSize(moveable), 100u);

    EXPECT_EQ(GlobalFree(moveable), nullptr);
    // GlobalFree returns null on success and the handle itself on failure, so a second free must
    // be recognised from the handle alone.
    EXPECT_EQ(GlobalFree(moveable), moveable);  // already freed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(moveable), 0u);
    // LocalFree accepts a block from GlobalAlloc, so both families have to share their
    // bookkeeping.
    EXPECT_EQ(LocalFree(fixed), nullptr);
}

namespace {

// Passes its variable arguments on as a va_list pointer, the form FormatMessageA reads when no
// argument array flag is given. Returns the number of characters written, without the null.
DWORD format(char* out, DWORD size, const char* text, ...)
{
    va_list args;
    va_start(args, text);
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, out, size, &args);
    va_end(args);
    return n;
}

}  // namespace

TEST(FormatMessage, InsertsEscapesAndBuffers)
{
    char buf[128];
    // An insert may be used twice with different formats: 42 appears as "42" and as "002a". %n
    // becomes CR LF, %% a single percent sign, and %0 ends the message, dropping "ignored".
    EXPECT_EQ(format(buf, sizeof buf, "Wert %1 ist kleiner als %2!d! (%2!04x!)%n%%1 %0ignored", "abc", 42), 39u);
    EXPECT_STREQ(buf, "Wert abc ist kleiner als 42 (002a)\r\n%1 ");
    // Inserts are chosen by number, not by their order in the text, so the second argument can be
    // printed first.
    EXPECT_EQ(format(buf, sizeof buf, "%2 before %1", "one", "two"), 14u);
    EXPECT_STREQ(buf, "two before one");
    {
        // printf-style inserts follow the C library's locale, as the runtime's printf does.
        korvelin::ScopedCLocale cLocale;
        EXPECT_EQ(format(buf, sizeof buf, "%1!.2f! m", 1.5), 6u);
        EXPECT_STREQ(buf, "1.50 m");
    }
    {
        testsupport::GermanLocale german;
        // Where the German locale could not be set, the decimal comma is not checked.
        if (german.IsSet()) {
            EXPECT_EQ(format(buf, sizeof buf, "%1!.2f! m", 1.5), 6u);
            EXPECT_STREQ(buf, "1,50 m");
        }
    }
    EXPECT_EQ(format(buf, 4, "%1", "too long"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // In array form each insert takes one pointer-sized slot: a string's address for %1, the plain
    // number for %2.
    const DWORD_PTR array[] = {reinterpret_cast<DWORD_PTR>("x"), 7};
    LPSTR allocated = nullptr;
    // With ALLOCATE_BUFFER the output argument is really the address of a pointer that receives
    // the new buffer. The caller owns that buffer and releases it with LocalFree.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   "%1=%2!u!", 0, 0, reinterpret_cast<LPSTR>(&allocated), 0,
                                   reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(array)));
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(allocated, "x=7");
    EXPECT_EQ(LocalFree(allocated), nullptr);
    // Ignoring inserts copies "%1" as it stands, so no arguments are read and null is allowed for
    // them.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1", 0, 0, buf, sizeof buf,
                             nullptr),
              7u);
    EXPECT_STREQ(buf, "keep %1");
    // No text is supplied for system error codes: the call returns 0, and callers must cope with
    // that.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buf, sizeof buf, nullptr), 0u);
}

TEST(SmallHelpers, VersionMulDivAndStrings)
{
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);  // the NT family
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_GE(v.dwMajorVersion * 100 + v.dwMinorVersion, 501u);  // Windows XP or later
    // The size field tells which structure the caller has, and 12 bytes is too short to be
    // accepted.
    v.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&v));

    // The product needs 64 bits and the quotient is rounded to nearest, halves away from zero:
    // -11*96/72 is -14.67 and gives -15, 3*1/2 is 1.5 and gives 2. A zero divisor, or a result
    // beyond 32 bits such as 0x40000000*4, gives -1.
    struct Case {
        int a, b, c, expected;
    } cases[] = {{9, 96, 72, 12}, {-11, 96, 72, -15}, {3, 1, 2, 2}, {-3, 1, 2, -2}, {1, 1, 0, -1},
                 {0x40000000, 4, 1, -1}, {7, -3, -2, 11}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;

    char buf[80];
    EXPECT_STREQ(lstrcpyn(buf, "short", sizeof buf), "short");
    const std::string longText(100, 'x');
    // The count includes the null, so 80 leaves room for 79 of the 100 characters.
    lstrcpynA(buf, longText.c_str(), 80);
    EXPECT_EQ(std::strlen(buf), 79u);
}

TEST(Process, StartsAProgramAndSignalsItsEnd)
{
    TempFolder dir;
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    EXPECT_EQ(si.cb, sizeof si);
    PROCESS_INFORMATION pi{};
    // After splitting, the shell's script is echo "$1" > "$2", with "two words" as $1 and out.txt
    // as $2. The file arrives in the temporary folder because that is the child's current
    // directory.
    std::string cmd = "sh -c \"echo \\\"$1\\\" > \\\"$2\\\"\" sh \"two words\" out.txt";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.win().c_str(), &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // The process has ended, so its thread handle must already be signalled: a zero timeout does
    // not wait.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_EQ(dir.read("out.txt"), "two words\n");

    EXPECT_FALSE(CreateProcessA(dir.win("missing.exe").c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &pi));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Command lines that name no program, or name one only in part: a refusal with the reason and no
// handles, never an exception; a quote left open runs to the end of the line, as the C runtime splits.
TEST(Process, CommandLinesThatNameNoProgramAreRefused)
{
    TempFolder dir;
    const std::string missing = dir.win("missing.exe");
    // Blanks alone name nothing and are an invalid parameter, while empty quotes are a name that
    // is not found. In "\"sh -c true" the open quote makes the whole line one name. A given
    // application is looked up whatever the command line holds.
    struct Case {
        const char* application;
        const char* commandLine;
        DWORD error;
    } cases[] = {
        {nullptr, "", ERROR_INVALID_PARAMETER},
        {nullptr, "   ", ERROR_INVALID_PARAMETER},
        {nullptr, " \t \t", ERROR_INVALID_PARAMETER},
        {nullptr, "\"\"", ERROR_FILE_NOT_FOUND},
        {nullptr, "\"", ERROR_FILE_NOT_FOUND},
        {nullptr, "\"\" -c true", ERROR_FILE_NOT_FOUND},
        {nullptr, "\"sh -c true", ERROR_FILE_NOT_FOUND},
        {missing.c_str(), "   ", ERROR_FILE_NOT_FOUND},
        {missing.c_str(), "", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // CreateProcessA takes a writable command line, so each row is copied out of its literal.
        std::string line = c.commandLine;
        PROCESS_INFORMATION pi{};
        // Clearing the last error keeps a code left by the previous row from passing for this
        // one's.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CreateProcessA(c.application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                    &pi))
            << "[" << c.commandLine << "]";
        EXPECT_EQ(c.error, GetLastError()) << "[" << c.commandLine << "]";
        EXPECT_EQ(nullptr, pi.hProcess);
        EXPECT_EQ(nullptr, pi.hThread);
    }

    // The unclosed quote makes the rest of the line one script argument. The shell then splits it
    // at the double blank and echo joins the words with one.
    std::string open = "sh -c \"echo two  words > out.txt";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, open.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.win().c_str(), nullptr,
                               &pi));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ("two words\n", dir.read("out.txt"));
}

TEST(Kernel32Module, EntriesLookedUpAtRunTime)
{
    HMODULE kernel = LoadLibraryA("Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    using InitFn = BOOL (*)(LPCRITICAL_SECTION, DWORD);
    // The entry comes back without its real signature, so the type cast to must match the function
    // exactly, calling convention included.
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "InitializeCriticalSectionAndSpinCount")));
    ASSERT_NE(init, nullptr);
    CRITICAL_SECTION cs;
    EXPECT_TRUE(init(&cs, 4000));
    EXPECT_EQ(cs.SpinCount, 4000u);
    DeleteCriticalSection(&cs);
    using LangFn = LANGID (*)();
    auto ui = reinterpret_cast<LangFn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetUserDefaultUILanguage")));
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui(), GetUserDefaultUILanguage());
    FreeLibrary(kernel);
}

TEST(CommandLine, SplitsAndQuotesAsWindowsDoes)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"\"C:\\Program Files\\p.exe\" \"%1\"", {"C:\\Program Files\\p.exe", "%1"}},
        {"a  b\tc", {"a", "b", "c"}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},
        {"a\\\"b", {"a\"b"}},
        {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvelin::SplitCommandLine(c.line), c.args) << c.line;
        std::string joined;
        for (const std::string& a : c.args) {
            if (!joined.empty())
                joined += ' ';
            // The joined line may differ from the original but must split into the same arguments.
            // An empty argument needs its quotes, or it would vanish here.
            joined += korvelin::QuoteArgument(a);
        }
        EXPECT_EQ(korvelin::SplitCommandLine(joined), c.args) << joined;
    }
}
