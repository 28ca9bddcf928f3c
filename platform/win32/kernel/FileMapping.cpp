/*
 * Implements file mappings as a handle object that holds a duplicated descriptor, a protection and
 * a size, from which views are made with mmap. CreateFileMappingA checks the request against the
 * file handle's access and grows the file if needed; MapViewOfFile checks each view against the
 * stored protection and size. Views are recorded by address in one process-wide table under a
 * lock, because UnmapViewOfFile is given an address and nothing else.
 */
#include "win32/kernel/FileMapping.h"

#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kGranularity = 65536;

class FileMappingObject final : public korvelin::KernelObject {
public:
    FileMappingObject(int fd, DWORD protect, uint64_t size) : fd_(fd), protect_(protect), size_(size) {}
    ~FileMappingObject() override { close(fd_); }
    int fd() const { return fd_; }
    DWORD protect() const { return protect_; }
    uint64_t size() const { return size_; }

private:
    int fd_;  // a duplicate: the mapping outlives a closed file handle
    DWORD protect_;
    uint64_t size_;
};

// Length of each live view by its start address. munmap needs the length, and the caller of
// UnmapViewOfFile does not supply it.
struct Views {
    std::mutex lock;
    std::map<uintptr_t, size_t> lengths;
};

Views& views()
{
    static Views v;
    return v;
}

}  // namespace

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name)
{
    protect &= 0xFF;  // SEC_* flags do not matter for files
    if (name || (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY)) {
        SetLastError(name ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD access = 0;
    const int fd = korvelin::FileDescriptorOf(file, &access);
    if (fd < 0)
        return nullptr;
    // Reading is required even for a read-write mapping, since mmap refuses a file descriptor that
    // is not open for reading.
    if (!(access & GENERIC_READ) || (protect == PAGE_READWRITE && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        korvelin::SetLastErrorFromErrno();
        return nullptr;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // The two halves form one 64-bit size: high 1 and low 0 ask for 4 GiB.
    uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size == 0)
        size = fileSize;
    if (size == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    // Pages wholly beyond the end of a file raise SIGBUS when touched, so the file has to be as
    // long as the mapping before any view is made.
    if (size > fileSize) {
        if (protect != PAGE_READWRITE) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            korvelin::SetLastErrorFromErrno();
            return nullptr;
        }
    }
    // Close-on-exec keeps the duplicate from leaking into programs this process starts.
    const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) {
        korvelin::SetLastErrorFromErrno();
        return nullptr;
    }
    // As CreateFileA: a lack of memory for the object or its handle is answered, and the
    // descriptor closes.
    korvelin::Ref<FileMappingObject> mapping;
    HANDLE h = nullptr;
    try {
        mapping = korvelin::Ref<FileMappingObject>::Adopt(new FileMappingObject(dup, protect, size));
        h = korvelin::InsertHandle(mapping.get());
    } catch (const std::bad_alloc&) {
        // Once mapping holds the object, its destructor closes the descriptor; closing it here as
        // well could hit an unrelated file that had been given the same number.
        if (!mapping)
            close(dup);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return h;
}

LPVOID MapViewOfFile(HANDLE handle, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto mapping = korvelin::LookupHandleAs<FileMappingObject>(handle);
    if (!mapping)
        return nullptr;
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % kGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    const bool copy = desiredAccess & FILE_MAP_COPY;
    const bool write = (desiredAccess & FILE_MAP_WRITE) && !copy;
    if (write && mapping->protect() != PAGE_READWRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The offset is tested first so that the subtraction cannot wrap. With a size of 100000 and an
    // offset of 65536, up to 34464 bytes may be asked for, and zero bytes asks for exactly those.
    if (offset >= mapping->size() || (bytes != 0 && bytes > mapping->size() - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = bytes != 0 ? bytes : static_cast<size_t>(mapping->size() - offset);
    const int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
    void* p = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, mapping->fd(), static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        korvelin::SetLastErrorFromErrno();
        return nullptr;
    }
    Views& v = views();
    std::lock_guard<std::mutex> guard(v.lock);
    try {
        v.lengths[reinterpret_cast<uintptr_t>(p)] = length;
    } catch (const std::bad_alloc&) {
        munmap(p, length);  // a view nobody could unmap
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return p;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    Views& v = views();
    size_t length = 0;
    {
        std::lock_guard<std::mutex> guard(v.lock);
        auto it = v.lengths.find(reinterpret_cast<uintptr_t>(baseAddress));
        if (it == v.lengths.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        // The entry goes before munmap runs. Once the range is free, another thread's
        // MapViewOfFile may get the same address, and erasing afterwards would drop that new
        // view's entry.
        v.lengths.erase(it);
    }
    munmap(const_cast<void*>(baseAddress), length);
    return TRUE;
}
