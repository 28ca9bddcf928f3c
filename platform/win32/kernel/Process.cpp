#include "win32/kernel/Process.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/CommandLine.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The process and its main thread are signalled together when the child has ended; a reaper
// thread waits for the child so that no zombie stays.
class ChildEnd final : public korvelin::Waitable {
public:
    bool IsSignalled() const override { return ended_; }
    void End()
    {
        ended_ = true;
        WakeWaiters();
    }

private:
    bool ended_ = false;  // dispatcher lock
};

}  // namespace

void GetStartupInfoA(LPSTARTUPINFOA info)
{
    if (!info)
        return;
    std::memset(info, 0, sizeof *info);
    info->cb = sizeof *info;
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION processInformation)
{
    if (!processInformation || (!applicationName && (!commandLine || !*commandLine))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (environment || (creationFlags & CREATE_SUSPENDED)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::string> args = commandLine ? korvelin::SplitCommandLine(commandLine) : std::vector<std::string>{};
    if (args.empty())
        args.push_back(applicationName);
    std::string program;
    bool searchPath = false;
    if (applicationName) {
        korvelin::ResolvedPath r = korvelin::ResolvePath(applicationName);
        if (!r.exists) {
            SetLastError(r.error);
            return FALSE;
        }
        program = r.host;
    } else if (args[0].find_first_of("\\/") == std::string::npos) {
        program = korvelin::AnsiToUtf8(args[0]);
        searchPath = true;
    } else {
        korvelin::ResolvedPath r = korvelin::ResolvePath(args[0]);
        if (!r.exists) {
            SetLastError(r.error);
            return FALSE;
        }
        program = r.host;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (currentDirectory) {
        korvelin::ResolvedPath dir = korvelin::ResolvePath(currentDirectory);
        if (!dir.exists) {
            posix_spawn_file_actions_destroy(&actions);
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        posix_spawn_file_actions_addchdir_np(&actions, dir.host.c_str());
    }
    std::vector<std::string> utf8;
    for (const std::string& a : args)
        utf8.push_back(korvelin::AnsiToUtf8(a));
    std::vector<char*> argv;
    for (std::string& a : utf8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        korvelin::SetLastErrorFromErrno(rc);
        return FALSE;
    }

    auto process = korvelin::Ref<ChildEnd>::Adopt(new ChildEnd);
    auto thread = korvelin::Ref<ChildEnd>::Adopt(new ChildEnd);
    try {
        std::thread([pid, p = process, t = thread] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            korvelin::DispatcherLock lock;
            p->End();
            t->End();
        }).detach();
    } catch (const std::system_error&) {
        // The child runs; only its end cannot be observed.
    }
    processInformation->hProcess = korvelin::InsertHandle(process.get());
    processInformation->hThread = korvelin::InsertHandle(thread.get());
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}
