/*
 * Registers a small built-in module and drives the Win32 module calls against it: loading, finding
 * procedures, freeing, and the error that a failed call leaves. The loaded module, its disabled
 * mark and the flag behind its availability outlive a single test, so a test that changes one of
 * them puts it back before it ends.
 */
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"

#include "RefusedCall.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace {

INT_PTR answer() { return 42; }
INT_PTR other() { return 7; }
bool g_available = true;

// The second entry has no name and is reached by its ordinal 5. The results 42 and 7 differ so
// that a look-up that lands on the wrong entry shows.
const korvelin::BuiltinProc kProcs[] = {
    {"Answer", 1, reinterpret_cast<FARPROC>(&answer)},
    {nullptr, 5, reinterpret_cast<FARPROC>(&other)},
};
// The 2 must follow the number of entries in kProcs. The callback reads g_available at the time it
// is called, so a test can withdraw the module after it was registered.
const korvelin::BuiltinModule kModule = {"testmod.dll", kProcs, 2, [] { return g_available; }};
KORVELIN_BUILTIN_MODULE(kModule);

}  // namespace

TEST(Modules, LoadsBuiltinByNameWithoutCaseOrFolder)
{
    HMODULE m = LoadLibraryA("C:\\Windows\\System32\\TESTMOD.DLL");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetModuleHandleA("testmod"), m);
    EXPECT_EQ(GetProcAddress(m, "Answer")(), 42);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1))(), 42);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(5))(), 7);
    EXPECT_EQ(GetProcAddress(m, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // Balances the one LoadLibraryA above, since GetModuleHandleA takes no reference. That is why
    // the second FreeLibrary below must fail.
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(GetModuleHandleA("testmod.dll"), nullptr);  // unloaded again
    EXPECT_FALSE(FreeLibrary(m));
}

TEST(Modules, AbsentAndUnavailableModulesFail)
{
    EXPECT_EQ(LoadLibraryA("tlDialogCapture.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    g_available = false;
    // EXPECT rather than ASSERT, so that a failure still reaches the line that sets the flag back.
    EXPECT_EQ(LoadLibraryA("testmod.dll"), nullptr);
    g_available = true;

    korvelin::SetBuiltinModuleDisabled("testmod.dll", true);
    EXPECT_EQ(LoadLibraryA("testmod.dll"), nullptr);
    korvelin::SetBuiltinModuleDisabled("testmod.dll", false);
    HMODULE m = LoadLibraryA("testmod.dll");
    EXPECT_NE(m, nullptr);
    FreeLibrary(m);
}

TEST(Modules, ProgramHandleAndFileName)
{
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string(path).find("test_win32_kernel"), std::string::npos);
    char tiny[4];
    // Three characters and a NUL fit, yet the result is the buffer size, 4, which is how a cut
    // path is told from a whole one.
    EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(tiny[3], '\0');
}

// Each module call that memory runs short for answers as the system does (null or 0 with
// ERROR_NOT_ENOUGH_MEMORY), and the same call with memory then succeeds.
TEST(Modules, CallsThatMemoryRunsShortForAnswerNotEnoughMemory)
{
    // Stays loaded through all the cases because GetModuleHandleA finds only loaded modules. The
    // LoadLibraryA case frees just the reference it took itself.
    HMODULE loaded = LoadLibraryA("testmod.dll");
    ASSERT_NE(loaded, nullptr);
    char path[MAX_PATH];
    const struct Case {
        const char* name;
        std::function<bool()> call;  // true where it succeeded
    } cases[] = {
        {"LoadLibraryA",
         [] {
             HMODULE m = LoadLibraryA("C:\\Windows\\System32\\TESTMOD.DLL");
             if (m) FreeLibrary(m);
             return m != nullptr;
         }},
        {"GetModuleHandleA", [] { return GetModuleHandleA("C:\\Windows\\System32\\testmod.dll") != nullptr; }},
        {"GetModuleFileNameA", [&] { return GetModuleFileNameA(nullptr, path, MAX_PATH) > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SucceedsWithFirstAllocationRefused(c.call));
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_TRUE(c.call());
    }
    FreeLibrary(loaded);
}
