/*
 * Reads whole files, replaces them in one step and serialises changes between processes. A write
 * goes to a temporary file beside the target, which is then renamed over it, so a reader finds
 * either the old content or the new. Because the rename puts a different file under the name,
 * FileChangeLock checks after waiting that it locked the one now standing there. Failures come
 * back as Windows error codes translated from errno.
 */
#include "win32/kernel/AtomicFile.h"

#include "win32/kernel/LastError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvelin {

namespace {

bool failWith(DWORD* error, int err)
{
    // The error pointer is optional. The answer is false in either case, so callers can return
    // this call directly.
    if (error)
        *error = ErrorFromErrno(err);
    return false;
}

// The process's umask, read without changing it.
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    // Used where the status file cannot be read or has no such line.
    return 022;
}

}  // namespace

ReadResult ReadWholeFile(const std::string& hostPath, std::string& bytes, DWORD* error)
{
    bytes.clear();
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is told apart from one that cannot be read, so a caller can treat it as a
        // case of its own.
        if (errno == ENOENT) {
            if (error)
                *error = ERROR_FILE_NOT_FOUND;
            return ReadResult::Missing;
        }
        failWith(error, errno);
        return ReadResult::Failed;
    }
    char buf[65536];
    int err = 0;
    try {
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Opening a directory for reading succeeds and only the read fails; that is
                // reported as denied access.
                err = errno == EISDIR ? EACCES : errno;
                break;
            }
            if (n == 0)
                break;
            bytes.append(buf, static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        // Caught here so that the descriptor is still closed below.
        err = ENOMEM;
    }
    close(fd);
    if (err) {
        // A failed read leaves no partial content behind.
        bytes.clear();
        bytes.shrink_to_fit();
        if (error)
            *error = ErrorFromErrno(err);
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes, DWORD* error)
{
    std::string target, temp;
    mode_t mode = 0;
    try {
        target = hostPath;
        struct stat st;
        // Follows a symbolic link to its file, since renaming over the link itself would replace
        // the link. A link that does not resolve keeps its own path.
        if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char* real = realpath(target.c_str(), nullptr);
            if (!real && errno == ENOMEM)
                throw std::bad_alloc();
            if (real) {
                target = real;
                std::free(real);
            }
        }
        const bool existed = stat(target.c_str(), &st) == 0;
        if (existed && !S_ISREG(st.st_mode))
            return failWith(error, EACCES);
        // An existing file keeps its permission bits; a new one gets the usual default, such as
        // 0644 under a umask of 022.
        mode = existed ? (st.st_mode & 07777) : (0666 & ~currentUmask());

        const size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // In the target's own folder, because rename cannot move a file across file systems.
        temp = folder + "/." + name + ".XXXXXX";
    } catch (const std::bad_alloc&) {
        // Nothing is made before the temporary file: the file stays as it was.
        if (error)
            *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    // From here on nothing allocates.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failWith(error, errno);
    const char* p = bytes.data();
    size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // mkostemp creates the file readable and writable by its owner only, so the mode is set
    // explicitly.
    if (!err && fchmod(fd, mode) != 0)
        err = errno;
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (!err && fsync(fd) != 0)
        err = errno;
    // close can report a late write error, which must stop the rename; an earlier error is kept.
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(temp.c_str());
        return failWith(error, err);
    }
    return true;
}

FileChangeLock::~FileChangeLock()
{
    if (fd_ >= 0)
        close(fd_);
}

DWORD FileChangeLock::Lock(const std::string& hostPath)
{
    // A repeated call gives up the lock already held before it waits for the new one.
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    for (;;) {
        int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EACCES)
            fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);  // a file this process may only read
        if (fd < 0)
            return ErrorFromErrno(errno);
        int locked;
        do
            locked = flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int err = errno;
            close(fd);
            // Success is answered here with no lock held, and fd_ stays -1.
            if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS)
                return ERROR_SUCCESS;  // no locks on this file system
            return ErrorFromErrno(err);
        }
        // Device and inode numbers together identify the file. If they differ, WriteFileAtomically
        // may have renamed a new file into place during the wait, and a lock on the old one would
        // exclude nobody who opens the path now.
        struct stat held, standing;
        if (fstat(fd, &held) == 0 && stat(hostPath.c_str(), &standing) == 0 && held.st_ino == standing.st_ino &&
            held.st_dev == standing.st_dev) {
            fd_ = fd;
            return ERROR_SUCCESS;
        }
        close(fd);  // replaced (or removed) while this process waited: lock what stands there now
    }
}

}  // namespace korvelin
