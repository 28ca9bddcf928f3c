/*
 * Carries Windows file calls over to POSIX descriptors. CreateFileA resolves the Windows path,
 * opens the file and wraps the descriptor in a File object behind a handle; the calls that take a
 * handle get the descriptor back through FileDescriptorOf, and reading and writing also check the
 * access recorded at opening. The calls that take a path go through resolve first, so running out
 * of memory there becomes an error code instead of an exception. Failures are reported through the
 * last error, with errno translated where a system call failed.
 */
#include "win32/kernel/Files.h"

#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Time.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns the descriptor and closes it when the object dies. The access is the one the caller asked
// for, which can be narrower than what the descriptor allows: CREATE_ALWAYS with only GENERIC_READ
// opens the file read-write, yet WriteFile must still refuse.
class File final : public korvelin::KernelObject {
public:
    File(int fd, DWORD access) : fd_(fd), access_(access) {}
    ~File() override { close(fd_); }
    int fd() const { return fd_; }
    DWORD access() const { return access_; }

private:
    int fd_;
    DWORD access_;
};

// Turns GENERIC_ALL into the read and write bits, so that later checks need to test only those
// two.
DWORD normaliseAccess(DWORD access)
{
    if (access & GENERIC_ALL)
        access |= GENERIC_READ | GENERIC_WRITE;
    return access;
}

bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// The file's path on this system; false with ERROR_NOT_ENOUGH_MEMORY where memory runs short.
bool resolve(LPCSTR name, korvelin::ResolvedPath& path)
{
    return korvelin::AnswerNotEnoughMemory(false, [&] {
        path = korvelin::ResolvePath(name);
        return true;
    });
}

}  // namespace

namespace korvelin {

// The descriptor stays the File's property: callers must not close it, and one that needs it
// beyond the handle's life has to duplicate it.
int FileDescriptorOf(HANDLE handle, DWORD* access)
{
    auto file = LookupHandleAs<File>(handle);
    if (!file)
        return -1;
    if (access)
        *access = file->access();
    return file->fd();
}

// The answer has two meanings: the length without the terminator when the text was copied, the
// size needed with it when it was not. For the 8 characters of "C:\Temp\", a buffer of 9 gives 8
// and a buffer of 8 gives 9, so a result below bufferLength means success.
DWORD CopyPathOut(const std::string& text, LPSTR buffer, DWORD bufferLength)
{
    if (!buffer || text.size() + 1 > bufferLength)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Read-only follows the owner's write bit alone, not whether this process may write. A leading dot
// means hidden, except for the folder entries "." and "..".
DWORD AttributesOf(const struct stat& st, const char* name)
{
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    if (name && name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

}  // namespace korvelin

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE)
{
    if (!fileName || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD access = normaliseAccess(desiredAccess);
    const bool wantRead = access & GENERIC_READ;
    const bool wantWrite = access & GENERIC_WRITE;
    if (disposition == TRUNCATE_EXISTING && !wantWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    korvelin::ResolvedPath path;
    if (!resolve(fileName, path))
        return INVALID_HANDLE_VALUE;
    // A missing file passes only if the disposition may create it and its folder exists; otherwise
    // the resolver's error tells the caller what was missing.
    if (!path.exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING || !path.parentExists)) {
        SetLastError(path.error);
        return INVALID_HANDLE_VALUE;
    }
    if (path.exists) {
        struct stat st;
        if (stat(path.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);  // folders are not opened as files
            return INVALID_HANDLE_VALUE;
        }
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
    }
    int flags = O_CLOEXEC | (wantRead && wantWrite ? O_RDWR : wantWrite ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    // O_EXCL makes open itself fail if another process created the file after the path was
    // resolved, which the check above cannot notice.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    if ((flags & (O_CREAT | O_TRUNC)) && !wantWrite)
        flags = (flags & ~O_ACCMODE) | (wantRead ? O_RDWR : O_WRONLY);  // creating needs write access
    const int fd = open(path.host.c_str(), flags, 0666);
    if (fd < 0) {
        korvelin::SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    korvelin::Ref<File> file;
    HANDLE h = nullptr;
    try {
        file = korvelin::Ref<File>::Adopt(new File(fd, access));
        h = korvelin::InsertHandle(file.get());
    } catch (const std::bad_alloc&) {
        // No handle, no file: the descriptor closes, and a file this call made goes again.
        if (!file)
            close(fd);
        if (!path.exists)
            unlink(path.host.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    // As on Windows: opening an existing file with CREATE_ALWAYS or OPEN_ALWAYS says so.
    SetLastError(path.exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                            : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    // Cleared before any check, so that a caller who ignores the result does not use a stale
    // count.
    if (bytesRead)
        *bytesRead = 0;
    if (overlapped || !bytesRead || (!buffer && bytesToRead))
        return fail(ERROR_INVALID_PARAMETER);
    DWORD access = 0;
    const int fd = korvelin::FileDescriptorOf(handle, &access);
    if (fd < 0)
        return FALSE;
    if (!(access & GENERIC_READ))
        return fail(ERROR_ACCESS_DENIED);
    auto* p = static_cast<char*>(buffer);
    DWORD done = 0;
    // read may deliver less than was asked for, so the loop goes on until the request is filled or
    // the file ends. A signal that interrupts it is no failure, and the read is simply repeated.
    while (done < bytesToRead) {
        const ssize_t n = read(fd, p + done, bytesToRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *bytesRead = done;
            korvelin::SetLastErrorFromErrno();
            return FALSE;
        }
        if (n == 0)
            break;  // end of file: success with fewer bytes
        done += static_cast<DWORD>(n);
    }
    *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (overlapped || !bytesWritten || (!buffer && bytesToWrite))
        return fail(ERROR_INVALID_PARAMETER);
    DWORD access = 0;
    const int fd = korvelin::FileDescriptorOf(handle, &access);
    if (fd < 0)
        return FALSE;
    if (!(access & GENERIC_WRITE))
        return fail(ERROR_ACCESS_DENIED);
    const auto* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    // A short write is continued from where it stopped. If a later part fails, the count tells how
    // much had already been written.
    while (done < bytesToWrite) {
        const ssize_t n = write(fd, p + done, bytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *bytesWritten = done;
            korvelin::SetLastErrorFromErrno();
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    *bytesWritten = done;
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh)
{
    const int fd = korvelin::FileDescriptorOf(handle);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        // With no descriptor there is no fresh errno to translate, so the last error is left as
        // the lookup left it.
        if (fd >= 0)
            korvelin::SetLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    // A file of 5 GiB (0x140000000 bytes) gives 1 here and 0x40000000 as the result.
    if (fileSizeHigh)
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);  // tells a size of 0xFFFFFFFF from a failure
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    const int fd = korvelin::FileDescriptorOf(handle);
    if (fd < 0)
        return INVALID_SET_FILE_POINTER;
    // With a high word the low one counts as unsigned: high 0 and distance -1 move forward by
    // 4294967295, while high -1 and distance -1 move back by one. Without a high word the distance
    // is a signed 32-bit number, so -1 alone moves back by one.
    int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                      static_cast<DWORD>(distance))
                                : static_cast<int64_t>(distance);
    int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        // Seeking by zero only reports the position. The base is fetched first so that a negative
        // target can be refused before the file pointer moves.
        base = lseek(fd, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat st;
        base = fstat(fd, &st) == 0 ? st.st_size : -1;
    } else if (moveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        korvelin::SetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t target = base + move;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (!distanceHigh && target > 0xFFFFFFFELL) {
        SetLastError(ERROR_INVALID_PARAMETER);  // the answer could not be told from a failure
        return INVALID_SET_FILE_POINTER;
    }
    // A target past the end is accepted and does not lengthen the file; a later write or
    // SetEndOfFile does.
    if (lseek(fd, target, SEEK_SET) < 0) {
        korvelin::SetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // With a high word, a low half of 0xFFFFFFFF is a valid answer that looks like
    // INVALID_SET_FILE_POINTER; the cleared error tells them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(target);
}

BOOL SetEndOfFile(HANDLE handle)
{
    DWORD access = 0;
    const int fd = korvelin::FileDescriptorOf(handle, &access);
    if (fd < 0)
        return FALSE;
    if (!(access & GENERIC_WRITE))
        return fail(ERROR_ACCESS_DENIED);
    // The file is cut, or extended with zeros, at the current position, so callers set it with
    // SetFilePointer first.
    const off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(fd, here) != 0) {
        korvelin::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    const int fd = korvelin::FileDescriptorOf(handle);
    if (fd < 0)
        return FALSE;
    // fsync gives EINVAL for descriptors that do not support syncing, such as pipes; there is
    // nothing to flush there, so this counts as success.
    if (fsync(fd) != 0 && errno != EINVAL) {
        korvelin::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName)
        return fail(ERROR_INVALID_PARAMETER);
    // Deleting serves clean-up, also while unwinding from a failure: it answers, never throws.
    korvelin::ResolvedPath path;
    if (!resolve(fileName, path))
        return FALSE;
    if (!path.exists)
        return fail(path.error);
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a folder is not taken for a folder, and
    // unlink removes the link, not its target.
    if (lstat(path.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    if (unlink(path.host.c_str()) != 0) {
        korvelin::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    korvelin::ResolvedPath path;
    if (!resolve(fileName, path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (!path.exists || stat(path.host.c_str(), &st) != 0) {
        // stat ran only if the path exists, so errno means something only in that case.
        SetLastError(path.exists ? korvelin::ErrorFromErrno(errno) : path.error);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The last component decides the hidden attribute. Without a slash, npos + 1 wraps to 0 and
    // the whole path is the name.
    const size_t slash = path.host.find_last_of('/');
    return korvelin::AttributesOf(st, path.host.c_str() + slash + 1);
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    std::string folder = "/tmp";
    const char* env = std::getenv("TMPDIR");
    struct stat st;
    // TMPDIR counts only when it is an absolute path to an existing folder; otherwise /tmp stays.
    if (env && env[0] == '/' && stat(env, &st) == 0 && S_ISDIR(st.st_mode))
        folder = env;
    std::string text = korvelin::WindowsPathOf(folder);
    if (text.back() != '\\')
        text += '\\';
    return korvelin::CopyPathOut(text, buffer, bufferLength);
}

// A nonzero unique only builds a name and neither creates nor checks a file. Zero searches for a
// free number and leaves an empty file behind that reserves the name. Folder "C:\Temp", prefix
// "report" and unique 0x1A give "C:\Temp\rep1A.TMP".
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName)
{
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = pathName;
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    if (prefix)
        base.append(prefix, strnlen(prefix, 3));
    auto nameFor = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", number);
        return base + hex + ".TMP";
    };
    auto deliver = [&](const std::string& name, UINT number) -> UINT {
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return number;
    };
    if (unique != 0)
        return deliver(nameFor(unique & 0xFFFF), unique & 0xFFFF);
    // Starting from the tick count spreads calls over the 16-bit range, so they seldom have to
    // step over names taken earlier. The sum wraps through the mask, so each number is tried once.
    const UINT start = GetTickCount();
    for (UINT i = 0; i < 0x10000; ++i) {
        const UINT number = (start + i) & 0xFFFF;
        // Zero is the failure result and cannot stand for a name.
        if (number == 0)
            continue;
        const std::string name = nameFor(number);
        // Checked before the file is created, so a name too long to hand out leaves no file
        // behind; deliver sets the error and gives 0.
        if (name.size() >= MAX_PATH)
            return deliver(name, number);
        // CREATE_NEW tests and creates in one step, so two processes searching at once cannot be
        // given the same name.
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return deliver(name, number);
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return 0;  // the folder is missing or not writable
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    // With a null buffer, glibc's getcwd allocates one of the right size, which has to be freed
    // here. It gives null when the current folder has been deleted, for instance, and the root is
    // reported instead.
    char* cwd = getcwd(nullptr, 0);
    const std::string text = korvelin::WindowsPathOf(cwd ? cwd : "/");
    std::free(cwd);
    return korvelin::CopyPathOut(text, buffer, bufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName)
{
    if (!pathName)
        return fail(ERROR_INVALID_PARAMETER);
    korvelin::ResolvedPath path;
    if (!resolve(pathName, path))
        return FALSE;
    if (!path.exists)
        return fail(path.error);
    struct stat st;
    // Gives a plain file its own error code. If stat itself fails, chdir below is left to fail and
    // report the reason. The change applies to the whole process, so relative paths in other
    // threads are affected too.
    if (stat(path.host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return fail(ERROR_DIRECTORY);
    if (chdir(path.host.c_str()) != 0) {
        korvelin::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}
