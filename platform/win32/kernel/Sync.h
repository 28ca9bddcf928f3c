// Critical sections and events.
//
// A critical section is recursive for its owning thread, as on Windows; with a spin count, a
// thread that finds it taken tries that many times before it blocks. Leaving a section that the
// calling thread does not own is ignored.
//
// Events are waitable kernel objects (see Wait.h). A manual-reset event stays signalled until
// ResetEvent; an auto-reset event releases exactly one satisfied wait and is reset by it.
#pragma once

#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Types.h"

#include <pthread.h>

struct CRITICAL_SECTION {
    pthread_mutex_t Mutex;
    DWORD OwningThread;  // GetCurrentThreadId of the owner; 0 when free
    LONG RecursionCount;
    DWORD SpinCount;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
typedef CRITICAL_SECTION* PCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Named events are not supported (nothing here shares events between processes): a name fails
// with ERROR_NOT_SUPPORTED.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
