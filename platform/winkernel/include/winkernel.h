// The few Windows kernel services the tracker and the viewer are written against, with their Windows
// names and semantics, implemented on POSIX threads and dlopen.
//
// Handles are opaque; every call validates its handle, so a null, closed or made-up handle makes the
// call fail (WAIT_FAILED or FALSE) instead of crashing. Waits, events and thread ends meet on one
// process-wide condition variable: cheap enough for the handful of objects a process here uses.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "thread_safety.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HANDLE;
typedef void* HMODULE;
typedef int BOOL;
typedef uint32_t DWORD;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef const wchar_t* LPCWSTR;
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef void (*FARPROC)(void);  // cast to the real signature before calling

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INFINITE ((DWORD)0xFFFFFFFFu)
#define WAIT_OBJECT_0 ((DWORD)0x00000000u)
#define WAIT_TIMEOUT ((DWORD)0x00000102u)
#define WAIT_FAILED ((DWORD)0xFFFFFFFFu)
#define MAXIMUM_WAIT_OBJECTS 64

// Starts `start(parameter)` on a new thread. The handle becomes signalled when the thread ends.
// Security attributes, stack size and flags are accepted and ignored (default stack, runs at once).
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* threadId);

// An unnamed event. A manual-reset event stays signalled, releasing every waiter, until reset; an
// auto-reset event releases one waiter and resets itself. Named events are not supported (null result).
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Results: WAIT_OBJECT_0 + i for the (first) signalled object i, WAIT_TIMEOUT, or WAIT_FAILED for a
// bad handle or count. Timeouts are in milliseconds; INFINITE waits for ever.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

void Sleep(DWORD milliseconds);

// Closes a thread or event handle. Closing the handle of a thread that has ended also reclaims the
// thread; a thread still running goes on and cleans up after itself.
BOOL CloseHandle(HANDLE object);

// A recursive lock, as on Windows: the owning thread may enter it again and must leave it as often.
// A capability for Clang's lock checking: fields may be GUARDED_BY a critical section.
typedef struct CAPABILITY("mutex") CRITICAL_SECTION {
  pthread_mutex_t mutex;
} CRITICAL_SECTION;

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section) ACQUIRE(section);
void LeaveCriticalSection(CRITICAL_SECTION* section) RELEASE(section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// A slim lock, exclusive use only (the shared mode is not provided). Initialised statically with
// SRWLOCK_INIT and never destroyed, so it works at any time, static construction and process exit
// included.
typedef struct CAPABILITY("mutex") SRWLOCK {
  pthread_mutex_t mutex;
} SRWLOCK;
#define SRWLOCK_INIT \
  { PTHREAD_MUTEX_INITIALIZER }

void AcquireSRWLockExclusive(SRWLOCK* lock) ACQUIRE(lock);
void ReleaseSRWLockExclusive(SRWLOCK* lock) RELEASE(lock);

// Run-time loading. The wide file name is converted to UTF-8 and searched as dlopen searches; a name
// without a slash is never looked for in the current directory unless the search path says so.
HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// The running program's own file (module must be null: other modules are not supported), as an
// absolute path with symbolic links resolved. Returns the path's length without the terminator; when
// the buffer is too small it holds the truncated path and size is returned; 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, wchar_t* fileName, DWORD size);

// The shared object that holds an address, with a new reference to it that FreeLibrary drops:
// while the reference is held the shared object stays loaded. Only the from-address form is
// supported: flags must be GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS and moduleName the address, cast.
// FALSE, with *module null, for other flags or an address in no shared object (the program itself
// included: it is never unloaded).
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS ((DWORD)0x00000004u)
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);

// Process exit and unloading, as a DLL sees them in DllMain (these two have no Windows names).
//
// Runs function(argument) at process exit, or when the shared object this layer is linked into is
// unloaded, whichever comes first. Exit runs the registrations and the static objects' destructors
// of every shared object together, newest first. FALSE if it cannot register.
BOOL RegisterAtExitOrUnload(void (*function)(void*), void* argument);
// How many shared objects the process has loaded so far (the loader's count: it only grows, and a
// change means something was loaded since it was last read).
unsigned long long GetLoadCount(void);

#ifdef __cplusplus
}
#endif
