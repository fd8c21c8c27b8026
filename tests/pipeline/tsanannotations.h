#pragma once

// Under ThreadSanitizer, tells it what QMutex, QSemaphore, QWaitCondition,
// QThread::wait and QThreadPool do. Debian's Qt is not built with ThreadSanitizer and synchronises them with
// futexes, which it cannot see, so every list guarded by a QMutex would be
// reported as a race, and so would deleting a thread object after wait().
// Suppressing those reports would hide real races in the same code (a
// forgotten lock); instead this test executable wraps the calls our code
// makes into Qt and marks lock and acquire as acquiring, unlock and release
// as releasing, and a wait() that saw the thread end as acquiring what the
// thread did up to its finished() signal, a function given to a thread pool
// as acquiring what its starter did, and the pool's waitForDone() as
// acquiring what its functions did: exactly their contracts. Calls Qt
// makes inside its own library are bound there and stay unseen.
//
// Include in exactly one source file of a test executable.

#if defined(__SANITIZE_THREAD__)
#define LUMAREAD_TSAN_ANNOTATE_QT 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMAREAD_TSAN_ANNOTATE_QT 1
#endif
#endif

#ifdef LUMAREAD_TSAN_ANNOTATE_QT

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <dlfcn.h>
#include <functional>
#include <utility>
#include <sanitizer/tsan_interface.h>

namespace tsanannotations {

// Qt's own definition of symbol, the one this executable's definition hides.
template<typename Function>
Function qtFunction(const char* symbol)
{
    void* function = dlsym(RTLD_NEXT, symbol);
    if (!function)
        qFatal("%s not found in Qt", symbol);
    return reinterpret_cast<Function>(function);
}

} // namespace tsanannotations

// The same blindness makes the memory operations Qt performs inside its own
// library look unordered: the last holder of an implicitly shared string may
// be Qt (a QTemporaryFile's file name), whose reference count drops with an
// atomic ThreadSanitizer cannot see, and the free that follows then seems to
// race with the worker thread that dropped its copy before. This option makes
// interceptors (free, memcpy, pthread_cond_destroy, ...) check memory only
// when called from instrumented code, ours; every access our code makes is
// still checked. TSAN_OPTIONS given at run time add to it.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = tsanannotations::qtFunction<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = tsanannotations::qtFunction<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = tsanannotations::qtFunction<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

void QSemaphore::acquire(int n)
{
    static const auto real = tsanannotations::qtFunction<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto real =
        tsanannotations::qtFunction<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = real(this, n);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto real =
        tsanannotations::qtFunction<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = real(this, n, timeout);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

void QSemaphore::release(int n)
{
    static const auto real = tsanannotations::qtFunction<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

// A wait unlocks the mutex while it sleeps and locks it again inside Qt.
bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto real = tsanannotations::qtFunction<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto real = tsanannotations::qtFunction<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    return woken;
}

void QThread::start(Priority priority)
{
    static const auto real =
        tsanannotations::qtFunction<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    static const char* const annotated = "lumaread_tsan_finished";
    if (!property(annotated).toBool()) {
        setProperty(annotated, true);
        // finished() is emitted on the ending thread after run() returned.
        connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real =
        tsanannotations::qtFunction<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// ThreadSanitizer runs on Qt 5 only; Qt 6 takes the function as a template.

namespace tsanannotations {

// A function started on a thread pool. Its own address is the token the
// starter releases and the pool thread acquires, before the pool thread
// reads anything of it: the function, written by the starter, is read by
// code of ours on the other side.
class PoolFunction
{
public:
    PoolFunction(QThreadPool* pool, std::function<void()> function)
        : pool(pool)
        , function(std::move(function))
    {
    }
    void operator()()
    {
        __tsan_acquire(this);
        function();
        __tsan_release(pool);
    }

private:
    QThreadPool* pool;
    std::function<void()> function;
};

} // namespace tsanannotations

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto real = tsanannotations::qtFunction<void (*)(QThreadPool*, std::function<void()>, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    if (!functionToRun)
        return real(this, std::move(functionToRun), priority);
    // Too large to be kept inside std::function: it stays where it is made
    // while the std::function moves into Qt.
    std::function<void()> wrapped = tsanannotations::PoolFunction(this, std::move(functionToRun));
    __tsan_release(wrapped.target<tsanannotations::PoolFunction>());
    real(this, std::move(wrapped), priority);
}

bool QThreadPool::waitForDone(int msecs)
{
    static const auto real =
        tsanannotations::qtFunction<bool (*)(QThreadPool*, int)>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = real(this, msecs);
    if (done)
        __tsan_acquire(this);
    return done;
}

#endif // Qt 5

#endif // LUMAREAD_TSAN_ANNOTATE_QT
