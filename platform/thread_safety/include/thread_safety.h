/* Lock rules the compiler checks. A Clang build with -Wthread-safety (scripts/build clang) reports
 * a guarded field touched without its lock, or a function called without the lock it needs, as an
 * error; for other compilers these macros are empty.
 *
 *   CAPABILITY("mutex")   on a lock type             GUARDED_BY(lock)    on a field the lock guards
 *   ACQUIRE(...)/RELEASE(...) on lock/unlock calls   REQUIRES(lock)      caller must hold the lock
 *   SCOPED_CAPABILITY     on an RAII holder          EXCLUDES(lock)      caller must not hold it
 *   ACQUIRED_AFTER(lock)  lock order                 NO_THREAD_SAFETY_ANALYSIS  opt a function out
 *
 * Usable from C and C++. */
#ifndef THREAD_SAFETY_H
#define THREAD_SAFETY_H

#if defined(__clang__)
#define THREAD_SAFETY_ATTRIBUTE(x) __attribute__((x))
#else
#define THREAD_SAFETY_ATTRIBUTE(x)
#endif

#define CAPABILITY(name) THREAD_SAFETY_ATTRIBUTE(capability(name))
#define SCOPED_CAPABILITY THREAD_SAFETY_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(lock) THREAD_SAFETY_ATTRIBUTE(guarded_by(lock))
#define PT_GUARDED_BY(lock) THREAD_SAFETY_ATTRIBUTE(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) THREAD_SAFETY_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) THREAD_SAFETY_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define REQUIRES(...) THREAD_SAFETY_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) THREAD_SAFETY_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_SAFETY_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) THREAD_SAFETY_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) THREAD_SAFETY_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) THREAD_SAFETY_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS THREAD_SAFETY_ATTRIBUTE(no_thread_safety_analysis)

#endif /* THREAD_SAFETY_H */
