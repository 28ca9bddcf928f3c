/* A preloaded library that refuses one allocation of a process (or every one from it on), for
 * scripts/malloc-sweep. It counts the calls of malloc, calloc, realloc (not those that free),
 * posix_memalign, aligned_alloc and memalign on every thread together, from the process's start or
 * from main's, and refuses the n-th as the C library does when memory runs out (null, ENOMEM).
 *
 *   KORVELIN_FAIL_MALLOC=<n>          the allocation refused (0 or unset: none, only counted)
 *   KORVELIN_FAIL_MALLOC_EVERY=1      every allocation from the n-th on refused too
 *   KORVELIN_FAIL_MALLOC_FROM=main    count from main's start (default: from the process's start)
 *   KORVELIN_FAIL_MALLOC_IN=<name>    count only the allocations asked for by the loaded object
 *                                     named <name>: its whole file name (libz.so.1), or the name
 *                                     before ".so" (libz, not libzstd; libopenjp2), or the
 *                                     program's (korvelin-firstpicture). An allocation is asked for
 *                                     by the first caller outside the C library (with the dynamic
 *                                     loader), the C++ run-time (libstdc++, libgcc_s, the C++
 *                                     library's templates wherever they were made) and this
 *                                     library: an operator new belongs to the code that called it.
 *   KORVELIN_FAIL_MALLOC_REPORT=<file> where it tells what happened, one line each:
 *     refused <n> <bytes> <main|before-main> <thread id>     the first refused allocation, then
 *     frame <address> <object>(<symbol>+<offset>)               its callers, then
 *     signal <number>                                           a fatal signal, with its frames
 *     count <n>                                                 allocations counted, at the exit
 *     total <n>                                                 every allocation, at the exit
 *
 * Nothing here allocates once the process runs: the report is written with write(2), the frames
 * are taken with backtrace(3) and _Unwind_Backtrace (made ready in the constructor) and named with
 * dladdr(3); what a return address belongs to is kept in a fixed table, so that each is named once. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

static uint64_t g_failAt;
static int g_every;
static int g_fromMain;
static const char* g_in;
static size_t g_inLength;
static const void* g_selfBase; /* where this library is loaded */
static int g_report = -1;
static atomic_int g_counting;        /* counting has begun */
static atomic_int g_mainStarted;
static atomic_uint_fast64_t g_counted;
static atomic_uint_fast64_t g_total;
static atomic_int g_refusedOnce;
static atomic_int g_inSignal;

static void put(const char* text) { (void)!write(g_report, text, strlen(text)); }

static void putNumber(uint64_t value)
{
    char digits[24];
    int at = sizeof digits;
    digits[--at] = 0;
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    put(digits + at);
}

static void putHex(uintptr_t value)
{
    char digits[24];
    int at = sizeof digits;
    digits[--at] = 0;
    do {
        digits[--at] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    put("0x");
    put(digits + at);
}

/* The frames of the calling thread, from `skip` on: address, object and symbol where known. */
static void putFrames(int skip)
{
    void* frames[48];
    const int depth = backtrace(frames, 48);
    for (int i = skip; i < depth; ++i) {
        Dl_info info;
        const uintptr_t address = (uintptr_t)frames[i];
        put("frame ");
        putHex(address);
        put(" ");
        if (dladdr(frames[i], &info) && info.dli_fname) {
            put(info.dli_fname);
            put("(");
            if (info.dli_sname) {
                put(info.dli_sname);
                put("+");
                putHex(address - (uintptr_t)info.dli_saddr);
            } else {
                put("+");
                putHex(address - (uintptr_t)info.dli_fbase);
            }
            put(")");
        } else {
            put("?");
        }
        put("\n");
    }
}

/* What the code at a return address is, for --in: the C library's or the C++ run-time's (or this
 * library's), whose caller asks for the allocation; the named object's; or another's. */
enum { CODE_UNKNOWN, CODE_RUNTIME, CODE_NAMED, CODE_OTHER };

static int isRuntimeObject(const char* base)
{
    static const char* const runtime[] = {"libc.so", "ld-linux", "libstdc++.so", "libgcc_s.so"};
    for (size_t i = 0; i < sizeof runtime / sizeof runtime[0]; ++i)
        if (strncmp(base, runtime[i], strlen(runtime[i])) == 0)
            return 1;
    return 0;
}

/* The C++ library's templates (a std::string's or a std::vector's growth) are made in every object
 * that uses them, and the program exports its copies to the libraries: they ask on their caller's
 * behalf. */
static int isStdTemplate(const char* symbol)
{
    return symbol && (strncmp(symbol, "_ZNSt", 5) == 0 || strncmp(symbol, "_ZNKSt", 6) == 0 ||
                      strncmp(symbol, "_ZSt", 4) == 0);
}

static int classify(uintptr_t address)
{
    Dl_info info;
    if (!dladdr((const void*)address, &info) || !info.dli_fname)
        return CODE_OTHER; /* code made at run time (LLVM's) */
    if (info.dli_fbase == g_selfBase || isStdTemplate(info.dli_sname))
        return CODE_RUNTIME;
    const char* slash = strrchr(info.dli_fname, '/');
    const char* base = slash ? slash + 1 : info.dli_fname;
    if (isRuntimeObject(base))
        return CODE_RUNTIME;
    /* the whole file name, or the name before ".so" */
    if (g_in && strncmp(base, g_in, g_inLength) == 0 &&
        (base[g_inLength] == 0 || strncmp(base + g_inLength, ".so", 3) == 0))
        return CODE_NAMED;
    return CODE_OTHER;
}

/* Each return address is named once: open addressing in a fixed table, without locks (a slot's
 * address is claimed first, its kind written after; a reader that finds no kind yet names the
 * address itself). A full table names every further address afresh. */
#define CODE_SLOTS (1u << 16)
static _Atomic uintptr_t g_codeAddress[CODE_SLOTS];
static _Atomic unsigned char g_codeKind[CODE_SLOTS];

static int kindOf(uintptr_t address)
{
    uint32_t slot = (uint32_t)((address * 0x9E3779B97F4A7C15ull) >> 48) & (CODE_SLOTS - 1);
    for (unsigned probe = 0; probe < 64; ++probe, slot = (slot + 1) & (CODE_SLOTS - 1)) {
        uintptr_t held = atomic_load_explicit(&g_codeAddress[slot], memory_order_acquire);
        if (held == 0) {
            uintptr_t expected = 0;
            if (atomic_compare_exchange_strong(&g_codeAddress[slot], &expected, address))
                held = address;
            else
                held = expected;
        }
        if (held != address)
            continue;
        int kind = atomic_load_explicit(&g_codeKind[slot], memory_order_acquire);
        if (kind == CODE_UNKNOWN) {
            kind = classify(address);
            atomic_store_explicit(&g_codeKind[slot], (unsigned char)kind, memory_order_release);
        }
        return kind;
    }
    return classify(address);
}

struct Walk {
    int kind;
};

static _Unwind_Reason_Code walkFrame(struct _Unwind_Context* context, void* data)
{
    struct Walk* walk = data;
    const uintptr_t ip = (uintptr_t)_Unwind_GetIP(context);
    if (!ip)
        return _URC_END_OF_STACK;
    /* the call's own address: a return address may lie past the end of its function */
    const int kind = kindOf(ip - 1);
    if (kind == CODE_RUNTIME)
        return _URC_NO_REASON;
    walk->kind = kind;
    return _URC_END_OF_STACK;
}

/* Set on a thread while it walks its frames: an allocation of the unwinder's own (its first look
 * at frames registered at run time sorts them) is not walked again. */
static __thread int t_walking __attribute__((tls_model("initial-exec")));

/* Whether the allocation asked for at `caller` is counted: whether its first caller outside the
 * run-time is the named object's. */
static int counted(const void* caller)
{
    if (!g_in)
        return 1;
    const int kind = kindOf((uintptr_t)caller - 1);
    if (kind != CODE_RUNTIME)
        return kind == CODE_NAMED;
    if (t_walking)
        return 0;
    t_walking = 1;
    struct Walk walk = {CODE_OTHER};
    _Unwind_Backtrace(walkFrame, &walk);
    t_walking = 0;
    return walk.kind == CODE_NAMED;
}

/* Counts one allocation asked for at `caller` and answers whether it is refused. */
static int refuse(size_t bytes, const void* caller)
{
    if (!atomic_load_explicit(&g_counting, memory_order_relaxed))
        return 0;
    atomic_fetch_add_explicit(&g_total, 1, memory_order_relaxed);
    if (!counted(caller))
        return 0;
    const uint64_t index = atomic_fetch_add_explicit(&g_counted, 1, memory_order_relaxed) + 1;
    if (!g_failAt || (index != g_failAt && !(g_every && index > g_failAt)))
        return 0;
    if (g_report >= 0 && !atomic_exchange(&g_refusedOnce, 1)) {
        put("refused ");
        putNumber(index);
        put(" ");
        putNumber(bytes);
        put(atomic_load(&g_mainStarted) ? " main " : " before-main ");
        putNumber((uint64_t)syscall(SYS_gettid));
        put("\n");
        putFrames(2);
    }
    return 1;
}

void* malloc(size_t bytes)
{
    if (refuse(bytes, __builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(bytes);
}

void* calloc(size_t n, size_t size)
{
    if (refuse(n * size, __builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(n, size);
}

void* realloc(void* block, size_t bytes)
{
    if (bytes == 0) /* frees the block */
        return __libc_realloc(block, bytes);
    if (refuse(bytes, __builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(block, bytes);
}

int posix_memalign(void** block, size_t alignment, size_t bytes)
{
    /* as the C library's allocation under it does, errno tells too */
    if (refuse(bytes, __builtin_return_address(0))) {
        errno = ENOMEM;
        return ENOMEM;
    }
    void* made = __libc_memalign(alignment, bytes);
    if (!made)
        return ENOMEM;
    *block = made;
    return 0;
}

void* aligned_alloc(size_t alignment, size_t bytes)
{
    if (refuse(bytes, __builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, bytes);
}

void* memalign(size_t alignment, size_t bytes)
{
    if (refuse(bytes, __builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, bytes);
}

static void onFatalSignal(int signal)
{
    if (g_report >= 0 && !atomic_exchange(&g_inSignal, 1)) {
        put("signal ");
        putNumber((uint64_t)signal);
        put("\n");
        putFrames(1);
    }
    raise(signal); /* the handler was reset: the default action ends the process */
}

static void atExit(void)
{
    if (g_report < 0)
        return;
    put("count ");
    putNumber(atomic_load(&g_counted));
    put("\ntotal ");
    putNumber(atomic_load(&g_total));
    put("\n");
}

typedef int (*MainFunction)(int, char**, char**);
static MainFunction g_main;

static int startedMain(int argc, char** argv, char** env)
{
    atomic_store(&g_mainStarted, 1);
    if (g_fromMain)
        atomic_store(&g_counting, 1);
    return g_main(argc, argv, env);
}

/* main is reached through the C library's start, which is wrapped to tell when it begins. */
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd)
{
    typedef int (*Start)(MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
    const Start start = (Start)dlsym(RTLD_NEXT, "__libc_start_main");
    g_main = main;
    return start(startedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

__attribute__((constructor)) static void setUp(void)
{
    const char* at = getenv("KORVELIN_FAIL_MALLOC");
    const char* every = getenv("KORVELIN_FAIL_MALLOC_EVERY");
    const char* from = getenv("KORVELIN_FAIL_MALLOC_FROM");
    const char* report = getenv("KORVELIN_FAIL_MALLOC_REPORT");
    g_in = getenv("KORVELIN_FAIL_MALLOC_IN");
    if (g_in && !g_in[0])
        g_in = NULL;
    g_inLength = g_in ? strlen(g_in) : 0;
    Dl_info self;
    if (dladdr((const void*)&setUp, &self))
        g_selfBase = self.dli_fbase;
    g_failAt = at ? strtoull(at, NULL, 10) : 0;
    g_every = every && every[0] == '1';
    g_fromMain = from && strcmp(from, "main") == 0;
    /* backtrace loads its unwinder at its first call, and the unwinder readies itself at its
     * first walk: not where memory is refused */
    void* frames[2];
    backtrace(frames, 2);
    struct Walk walk = {CODE_OTHER};
    _Unwind_Backtrace(walkFrame, &walk);
    if (report && report[0]) {
        g_report = open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = onFatalSignal;
        action.sa_flags = (int)SA_RESETHAND;
        const int fatal[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP};
        for (size_t i = 0; i < sizeof fatal / sizeof fatal[0]; ++i)
            sigaction(fatal[i], &action, NULL);
        atexit(atExit);
    }
    /* The other programs a process starts (none here) would count afresh. */
    unsetenv("LD_PRELOAD");
    if (!g_fromMain)
        atomic_store(&g_counting, 1);
}
