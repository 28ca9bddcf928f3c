/* Preloaded into a program run as a child process (LD_PRELOAD): the n-th thread start that the
 * program's own code asks for (KORVELIN_REFUSED_THREAD_START=n, counted from 1; starts asked by
 * shared libraries are neither counted nor refused) answers EAGAIN, as the system does when it
 * has no room for a thread, and the line "refused thread start" goes to standard error. Under the
 * address sanitizer the run needs verify_asan_link_order=0: this library comes before its runtime. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*CreateThread)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static atomic_long g_starts;

struct Lookup {
    uintptr_t address;
    int inProgram;
};

static int LookInProgram(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    struct Lookup* lookup = data;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* header = &info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + header->p_vaddr;
        if (header->p_type == PT_LOAD && lookup->address >= start && lookup->address < start + header->p_memsz)
            lookup->inProgram = 1;
    }
    return 1; /* the program is the first object: none after it */
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    static CreateThread next;
    if (!next)
        next = (CreateThread)dlsym(RTLD_NEXT, "pthread_create");
    const char* refused = getenv("KORVELIN_REFUSED_THREAD_START");
    if (refused) {
        struct Lookup lookup = {(uintptr_t)__builtin_return_address(0), 0};
        dl_iterate_phdr(LookInProgram, &lookup);
        if (lookup.inProgram && atomic_fetch_add(&g_starts, 1) + 1 == atol(refused)) {
            static const char line[] = "refused thread start\n";
            if (write(2, line, sizeof line - 1) < 0) {
                /* the refusal stands whether or not it was said */
            }
            return EAGAIN;
        }
    }
    return next(thread, attributes, start, argument);
}
