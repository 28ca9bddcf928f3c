// The program's malloc family, which shared libraries' calls reach before the sanitizer's or the
// C library's (see FailingLibraryMalloc.h). Nothing here allocates or takes a lock while a call
// is decided: the libraries' code ranges are gathered when a rule is made.
#include "support/FailingLibraryMalloc.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {
// The sanitizers' allocators (weak: absent in a build without them), else the C library's.
void* __interceptor_malloc(size_t) __attribute__((weak));
void* __interceptor_calloc(size_t, size_t) __attribute__((weak));
void* __interceptor_realloc(void*, size_t) __attribute__((weak));
int __interceptor_posix_memalign(void**, size_t, size_t) __attribute__((weak));
void* __interceptor_aligned_alloc(size_t, size_t) __attribute__((weak));
void* __interceptor_memalign(size_t, size_t) __attribute__((weak));
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Plain words read and written with the compiler's atomic built-ins, and the functions the
// allocation calls run left out of the sanitizers' instrumentation: the sanitizer's own start
// allocates through malloc before its shadow memory is there.
#define UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

// Addresses from `begin` up to but not including `end`.
struct CodeRange {
    uintptr_t begin;
    uintptr_t end;
};

// The table has a fixed size so that it needs no allocation of its own; ranges beyond the 32nd are
// left out.
constexpr int kMaxRanges = 32;
CodeRange g_ranges[kMaxRanges];
int g_rangeCount;
// Zero-initialised like the other words here, so calls made before any constructor runs pass
// straight through.
bool g_armed;
uint64_t g_failAt;
bool g_persistent;
size_t g_spared;
uint64_t g_sparedOrdinal;
uint64_t g_sparedSizeSeen;
uint64_t g_counted;
uint64_t g_refused;
uint64_t g_firstRefusedSize;

// The acquire load pairs with the release in Store: a thread that sees a new value also sees what
// was written before it.
template <typename T>
UNINSTRUMENTED T Load(const T& word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

template <typename T>
void Store(T& word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

// The count is read first, and entries below it are already filled in, because the count is raised
// last.
UNINSTRUMENTED bool FromLibrary(const void* returnAddress)
{
    const auto at = reinterpret_cast<uintptr_t>(returnAddress);
    const int count = Load(g_rangeCount);
    for (int i = 0; i < count; ++i)
        if (at >= Load(g_ranges[i].begin) && at < Load(g_ranges[i].end))
            return true;
    return false;
}

// Whether this allocation, made from `returnAddress`, is refused.
UNINSTRUMENTED bool Refuse(const void* returnAddress, size_t bytes)
{
    if (!Load(g_armed) || !FromLibrary(returnAddress))
        return false;
    // With an ordinal of 2, the first and third allocations of this size go on to the count below
    // and the second passes. With the default size and ordinal of 0, requests for 0 bytes pass
    // here uncounted.
    if (bytes == Load(g_spared)) {
        const uint64_t ordinal = __atomic_add_fetch(&g_sparedSizeSeen, 1, __ATOMIC_ACQ_REL);
        if (Load(g_sparedOrdinal) == 0 || ordinal == Load(g_sparedOrdinal))
            return false;
    }
    // Each call gets its own number, even across threads. With n = 3, calls 1 and 2 pass and 3 is
    // refused, as are 4 and later when persistent. An n of 0 without persistent refuses nothing
    // and just counts.
    const uint64_t index = __atomic_add_fetch(&g_counted, 1, __ATOMIC_ACQ_REL);
    const uint64_t failAt = Load(g_failAt);
    if (index != failAt && !(index > failAt && Load(g_persistent)))
        return false;
    // The old value is 0 for one thread alone, so the size recorded is that of a single refusal.
    if (__atomic_fetch_add(&g_refused, 1, __ATOMIC_ACQ_REL) == 0)
        Store(g_firstRefusedSize, uint64_t(bytes));
    return true;
}

// Holds a reference to the constructor's list, which outlives the walk over the libraries.
struct Gathering {
    const std::vector<std::string>& names;
    int matched = 0;
};

// Called by dl_iterate_phdr once for each loaded object. It returns 0 throughout, as any other
// value would end the walk early.
int GatherRanges(dl_phdr_info* info, size_t, void* data)
{
    auto* gathering = static_cast<Gathering*>(data);
    if (!info->dlpi_name)
        return 0;
    bool wanted = false;
    for (const std::string& name : gathering->names)
        wanted = wanted || std::strstr(info->dlpi_name, name.c_str()) != nullptr;
    if (!wanted)
        return 0;
    ++gathering->matched;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const int index = Load(g_rangeCount);
        // Return addresses lie in code, so only loaded segments with the execute flag matter.
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X) || index == kMaxRanges)
            continue;
        // Segment addresses are relative to where the object was loaded: base 0x70000000, p_vaddr
        // 0x1000 and p_memsz 0x500 give 0x70001000 to 0x70001500.
        Store(g_ranges[index].begin, uintptr_t(info->dlpi_addr + header.p_vaddr));
        Store(g_ranges[index].end, uintptr_t(info->dlpi_addr + header.p_vaddr + header.p_memsz));
        // Raised after both bounds are stored, so that FromLibrary does not meet a half-written
        // entry.
        Store(g_rangeCount, index + 1);
    }
    return 0;
}

}  // namespace

namespace testsupport {

// The rule lives in the globals above, not in the object, so making a second one replaces the
// first.
FailNthLibraryAllocation::FailNthLibraryAllocation(const std::vector<std::string>& libraries, uint64_t n,
                                                   bool persistent, size_t spared, uint64_t sparedOrdinal)
{
    Store(g_rangeCount, 0);
    Gathering gathering{libraries};
    dl_iterate_phdr(GatherRanges, &gathering);
    // Matching objects are counted, not names: one name that fits two loaded files gives 2 against
    // 1 and fails here too.
    EXPECT_EQ(gathering.matched, int(libraries.size())) << "a named library is not loaded";
    Store(g_counted, uint64_t(0));
    Store(g_refused, uint64_t(0));
    Store(g_firstRefusedSize, uint64_t(0));
    Store(g_failAt, n);
    Store(g_persistent, persistent);
    Store(g_spared, spared);
    Store(g_sparedOrdinal, sparedOrdinal);
    Store(g_sparedSizeSeen, uint64_t(0));
    // Armed last, when the ranges, the rule and the zeroed counts are all in place.
    Store(g_armed, true);
}

FailNthLibraryAllocation::FailNthLibraryAllocation(const Functions& functions, uint64_t n, bool persistent)
{
    Store(g_rangeCount, 0);
    for (const std::string& name : functions.names) {
        void* address = dlsym(RTLD_DEFAULT, name.c_str());
        Dl_info info;
        void* entry = nullptr;
        // dladdr1 with RTLD_DL_SYMENT hands back the symbol's ELF entry, whose st_size gives the
        // function's length. Without a length there is no end for the range.
        const auto* symbol = static_cast<const ElfW(Sym)*>(
            address && dladdr1(address, &info, &entry, RTLD_DL_SYMENT) ? entry : nullptr);
        if (!symbol || symbol->st_size == 0) {
            ADD_FAILURE() << name << " is not a function of a loaded object";
            continue;
        }
        const int index = Load(g_rangeCount);
        if (index == kMaxRanges)
            break;
        Store(g_ranges[index].begin, reinterpret_cast<uintptr_t>(address));
        Store(g_ranges[index].end, reinterpret_cast<uintptr_t>(address) + uintptr_t(symbol->st_size));
        Store(g_rangeCount, index + 1);
    }
    Store(g_counted, uint64_t(0));
    Store(g_refused, uint64_t(0));
    Store(g_firstRefusedSize, uint64_t(0));
    Store(g_failAt, n);
    Store(g_persistent, persistent);
    // No size is spared under this form, and the zeros also clear what an earlier rule set.
    Store(g_spared, size_t(0));
    Store(g_sparedOrdinal, uint64_t(0));
    Store(g_sparedSizeSeen, uint64_t(0));
    Store(g_armed, true);
}

// Disarming is enough: the old ranges stay until the next constructor empties them.
FailNthLibraryAllocation::~FailNthLibraryAllocation() { Store(g_armed, false); }

uint64_t FailNthLibraryAllocation::Counted() const { return Load(g_counted); }
uint64_t FailNthLibraryAllocation::Refused() const { return Load(g_refused); }
uint64_t FailNthLibraryAllocation::FirstRefusedSize() const { return Load(g_firstRefusedSize); }

}  // namespace testsupport

extern "C" {

// The return address must be taken here, in the function the library called; inside Refuse it
// would point into this file. Being noinline keeps it the caller's.
UNINSTRUMENTED void* malloc(size_t bytes) noexcept
{
    if (Refuse(__builtin_return_address(0), bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    // An absent weak function has a null address, so this test picks the allocator at run time.
    // free is not defined here, so the block must come from the allocator that the program's free
    // belongs to.
    return __interceptor_malloc ? __interceptor_malloc(bytes) : __libc_malloc(bytes);
}

UNINSTRUMENTED void* calloc(size_t count, size_t size) noexcept
{
    // The product serves the rule alone; the allocator gets both factors.
    if (Refuse(__builtin_return_address(0), count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

UNINSTRUMENTED void* realloc(void* block, size_t bytes) noexcept
{
    // realloc to 0 frees the block: nothing to refuse.
    if (bytes && Refuse(__builtin_return_address(0), bytes)) {
        // The old block is not touched on a refusal: it stays valid and still belongs to the
        // caller.
        errno = ENOMEM;
        return nullptr;
    }
    return __interceptor_realloc ? __interceptor_realloc(block, bytes) : __libc_realloc(block, bytes);
}

UNINSTRUMENTED int posix_memalign(void** block, size_t alignment, size_t bytes) noexcept
{
    // The C library's allocation under it sets errno as well.
    if (Refuse(__builtin_return_address(0), bytes)) {
        errno = ENOMEM;
        return ENOMEM;
    }
    if (__interceptor_posix_memalign)
        return __interceptor_posix_memalign(block, alignment, bytes);
    // The result comes back as a pointer here, so it is turned into posix_memalign's form: an
    // error code, with `*block` written on success alone.
    void* made = __libc_memalign(alignment, bytes);
    if (!made)
        return ENOMEM;
    *block = made;
    return 0;
}

UNINSTRUMENTED void* aligned_alloc(size_t alignment, size_t bytes) noexcept
{
    if (Refuse(__builtin_return_address(0), bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    // Without a sanitizer, aligned_alloc and memalign end in the same C library function.
    return __interceptor_aligned_alloc ? __interceptor_aligned_alloc(alignment, bytes)
                                       : __libc_memalign(alignment, bytes);
}

UNINSTRUMENTED void* memalign(size_t alignment, size_t bytes) noexcept
{
    if (Refuse(__builtin_return_address(0), bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __interceptor_memalign ? __interceptor_memalign(alignment, bytes) : __libc_memalign(alignment, bytes);
}

}  // extern "C"
