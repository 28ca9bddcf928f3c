// The program's own malloc, calloc and realloc go through here when korvelin_failing_new(<test>
// MALLOC) wraps them (the same rule and count as `new`): a refused one answers null with errno
// ENOMEM, as the C library's does when memory runs out. What shared libraries allocate is not
// seen.
#include "support/FailingNew.h"

#include <cerrno>
#include <cstddef>

extern "C" {

void* __real_malloc(size_t bytes);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t bytes);

void* __wrap_malloc(size_t bytes)
{
    if (testsupport::RefuseAllocation(bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(bytes);
}

void* __wrap_calloc(size_t count, size_t size)
{
    if (testsupport::RefuseAllocation(count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t bytes)
{
    // realloc to 0 frees the block: nothing to refuse.
    if (bytes && testsupport::RefuseAllocation(bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_realloc(block, bytes);
}

}  // extern "C"
