#include "win32/kernel/Process.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/CommandLine.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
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

// The thread that waits for a child, started before the child is: it waits until it is given
// the child's process id (none where the child did not start), waits for the child's end so that
// no zombie stays, signals it and goes.
class ChildWatch {
public:
    ChildWatch(korvelin::Ref<ChildEnd> process, korvelin::Ref<ChildEnd> thread)
        : process_(std::move(process)), thread_(std::move(thread))
    {
    }

    // The watcher deletes the watch once it has the pid: it is told under the lock, so that it
    // cannot go before the telling is done.
    void Give(pid_t pid)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pid_ = pid;
        given_ = true;
        changed_.notify_one();
    }

    static void* Main(void* self)
    {
        std::unique_ptr<ChildWatch> watch(static_cast<ChildWatch*>(self));
        pid_t pid = 0;
        {
            std::unique_lock<std::mutex> lock(watch->mutex_);
            watch->changed_.wait(lock, [&] { return watch->given_; });
            pid = watch->pid_;
        }
        if (pid > 0) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            korvelin::DispatcherLock lock;
            watch->process_->End();
            watch->thread_->End();
        }
        return nullptr;
    }

private:
    korvelin::Ref<ChildEnd> process_;
    korvelin::Ref<ChildEnd> thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    pid_t pid_ = 0;
    bool given_ = false;
};

}  // namespace

void GetStartupInfoA(LPSTARTUPINFOA info)
{
    if (!info)
        return;
    std::memset(info, 0, sizeof *info);
    info->cb = sizeof *info;
}

namespace {

// CreateProcessA's work; std::bad_alloc where memory runs short before the child starts.
BOOL CreateChildProcess(LPCSTR applicationName, LPSTR commandLine, LPCSTR currentDirectory,
                        LPPROCESS_INFORMATION processInformation)
{
    std::vector<std::string> args = commandLine ? korvelin::SplitCommandLine(commandLine) : std::vector<std::string>{};
    if (args.empty()) {
        // A command line of blanks names no program: only the application's name can.
        if (!applicationName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        args.push_back(applicationName);
    }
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
    std::string directory;
    if (currentDirectory) {
        korvelin::ResolvedPath dir = korvelin::ResolvePath(currentDirectory);
        if (!dir.exists) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        directory = dir.host;
    }
    std::vector<std::string> utf8;
    for (const std::string& a : args)
        utf8.push_back(korvelin::AnsiToUtf8(a));
    std::vector<char*> argv;
    for (std::string& a : utf8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Everything the child's end needs is had before the child starts: its handles, and the
    // thread that waits for it (no thread, no child, rather than a child whose end is never seen).
    auto process = korvelin::Ref<ChildEnd>::Adopt(new ChildEnd);
    auto thread = korvelin::Ref<ChildEnd>::Adopt(new ChildEnd);
    auto watch = std::make_unique<ChildWatch>(process, thread);
    HANDLE processHandle = korvelin::InsertHandle(process.get());
    HANDLE threadHandle = nullptr;
    try {
        threadHandle = korvelin::InsertHandle(thread.get());
    } catch (const std::bad_alloc&) {
        CloseHandle(processHandle);
        throw;
    }
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, &ChildWatch::Main, watch.get()) != 0) {
        CloseHandle(processHandle);
        CloseHandle(threadHandle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    pthread_detach(watcher);
    ChildWatch* const watching = watch.release();  // the thread's now

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (currentDirectory)
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    watching->Give(rc == 0 ? pid : 0);
    if (rc != 0) {
        CloseHandle(processHandle);
        CloseHandle(threadHandle);
        korvelin::SetLastErrorFromErrno(rc);
        return FALSE;
    }
    processInformation->hProcess = processHandle;
    processInformation->hThread = threadHandle;
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

}  // namespace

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
    try {
        return CreateChildProcess(applicationName, commandLine, currentDirectory, processInformation);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
