// Threads: CreateThread with suspended start, ResumeThread, priorities, thread ids.
//
// A thread's handle is a waitable kernel object that becomes signalled when the thread has ended:
// its routine has returned and the thread has finished its own clean-up (thread-local objects). Thread ids are the process's own numbers (never 0), handed out when a thread is
// created here or first asks for its id.
#pragma once

#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Types.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// Answers the previous suspend count, or (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
// The priority is recorded (GetThreadPriority answers it) and passed on to the system's scheduler
// as a nice value where the system allows it (lowering always works; raising needs privileges).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
DWORD GetCurrentThreadId();
// There are no per-thread module notifications here; accepted for the module handle of the program.
BOOL DisableThreadLibraryCalls(HMODULE module);
