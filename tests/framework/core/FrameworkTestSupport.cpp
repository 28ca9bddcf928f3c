/*
 * Implements the shared helpers of the framework tests: an application that records message boxes,
 * a headless window fixture, a runner for a copy of the test program, and builders for resource
 * modules and feature tables. The runner marks the copy through an environment variable, which the
 * copy's own tests can query. The table builders work in two steps: record bodies are made first,
 * then packed with sizes, checksum and compression.
 */
#include "FrameworkTestSupport.h"

#include "mfc/HandleMap.h"
#include "win32/controls/Controls.h"
#include "win32/kernel/Modules.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <list>

extern char** environ;

namespace fwtest {

namespace {

constexpr char kInstalledCopyVariable[] = "KORVELIN_FRAMEWORK_INSTALLED_COPY";

// Shifts write the lowest byte first on any host: 0x12345678 becomes 78 56 34 12.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

const GUID* const* CTestApp::GetAcceptedProducerIds()
{
    // Only the closing null entry, so no producer is accepted. Static, because the caller gets a
    // pointer to it.
    static const GUID* const none[] = {nullptr};
    return none;
}

int CTestApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT)
{
    // A std::string may not be built from a null pointer, so a missing prompt is recorded as
    // empty.
    boxes.push_back(Box{lpszPrompt ? lpszPrompt : "", nType});
    return answer;
}

void WindowTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    korvelin::controls::RegisterStandardControls();
}

void WindowTest::TearDown()
{
    // Collected first, because destroying windows during the enumeration would change what is
    // being enumerated.
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    // Destroying one window also destroys those it owns, so a later handle may already be gone.
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    Pump();
    // MFC deletes its temporary wrapper objects when the lock count falls back to zero, so the
    // pair clears those of this test.
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

// Messages posted by the handlers are served too. A quit message is removed like any other and
// does not end the loop.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

bool IsInstalledCopy() { return std::getenv(kInstalledCopyVariable) != nullptr; }

int RunInstalledCopy(const TempFolder& folder, const std::string& filter)
{
    namespace fs = std::filesystem;
    fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path copy = fs::path(folder.host()) / self.filename();
    std::error_code ec;
    // A hard link saves the copying but fails across file systems. A symbolic link would not do,
    // since the program would then find its original folder through /proc/self/exe.
    fs::create_hard_link(self, copy, ec);
    if (ec) fs::copy_file(self, copy, ec);
    if (ec) return -1;
    std::string program = copy.string();
    std::string filterArgument = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};
    // Must be set before the start, as the child receives the environment of that moment.
    ScopedEnv marker(kInstalledCopyVariable, "1");
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A copy ended by a signal has no exit status and counts as -1, like a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RegisterTestModule(const char* name, const std::vector<korvelin::ResourceEntry>& entries)
{
    // The table points into the kept copy of the entries, and a list never moves its elements when
    // later modules are added.
    static std::list<std::vector<korvelin::ResourceEntry>> keptEntries;
    static std::list<korvelin::ResourceTable> keptTables;
    keptEntries.push_back(entries);
    keptTables.push_back(korvelin::ResourceTable{keptEntries.back().data(), keptEntries.back().size()});
    korvelin::RegisterBuiltinModule(korvelin::BuiltinModule{name, nullptr, 0, nullptr});
    korvelin::RegisterModuleResources(name, keptTables.back());
}

std::vector<uint8_t> ValuesRecord(uint32_t highest, const std::vector<std::pair<uint32_t, uint32_t>>& values)
{
    std::vector<uint8_t> body;
    putU32(body, highest);
    for (const auto& [index, value] : values) {
        putU32(body, index);
        putU32(body, value);
    }
    return body;
}

std::vector<uint8_t> MakeFeatureTable(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records,
                                      bool goodChecksum)
{
    std::vector<uint8_t> body;
    for (const auto& [tag, bytes] : records) {
        putU32(body, tag);
        putU32(body, static_cast<uint32_t>(bytes.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> plain;
    putU32(plain, 1);
    // The size counts the records and the 4 checksum bytes: one record with 20 bytes gives 28 + 4
    // = 32.
    putU32(plain, static_cast<uint32_t>(body.size() + 4));
    // Continued over the body, this equals one checksum over both parts; flipping its lowest bit
    // spoils it.
    uLong crc = crc32(0L, plain.data(), 8);
    crc = crc32(crc, body.data(), static_cast<uInt>(body.size()));
    plain.insert(plain.end(), body.begin(), body.end());
    putU32(plain, static_cast<uint32_t>(crc) ^ (goodChecksum ? 0u : 1u));
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> table(2 + size);
    table[0] = 0xFF;
    table[1] = 0xD8;
    compress(table.data() + 2, &size, plain.data(), static_cast<uLong>(plain.size()));
    // The buffer had room for the worst case; compress has put the real length into size.
    table.resize(2 + size);
    return table;
}

}  // namespace fwtest
