// Windows-style calls answer memory that runs short as their interface does: their failure value
// with ERROR_NOT_ENOUGH_MEMORY as the last error; nothing is thrown through them.
#pragma once

#include "win32/kernel/LastError.h"

#include <new>

namespace korvelin {

// The call's answer, or `failure` with ERROR_NOT_ENOUGH_MEMORY where it threw std::bad_alloc. The
// call changes what it answers for only once everything it needs is had.
template <class Result, class Call>
Result AnswerNotEnoughMemory(Result failure, Call&& call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

}  // namespace korvelin
