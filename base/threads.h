// The launcher's threads behind one small layer: a thread, a lock, a
// condition variable, an auto-reset event, a processor pause and atomic
// load, store, add, swap and compare-and-swap. Every protocol between the
// extraction's threads (the message ring, the window's lending, the reuse
// check's and the prefault's claims, the closers' queue, the progress
// window's state) is written against this header alone, so that the same
// code runs in the launcher and, built for the host, under a race detector.
//
// Two implementations with one meaning: threads_win32.cpp, which the
// launcher links (the system's threads, slim reader/writer locks, condition
// variables and events; nothing the image did not import before), and
// threads_std.cpp, the standard C++ library's, for host builds. The atomics
// are the language's own in both: on x64 they compile to the same locked
// instructions as the system's Interlocked calls, and a race detector
// understands them. Each type is ready when all zero and has no constructor
// of its own in the launcher's build: protocol state lies in static storage
// (or is value-initialized), and no code runs to set it up before main.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace launcher {

#if defined(_WIN32)
// A slim reader/writer lock and a condition variable: one pointer each,
// zero when free.
struct Lock {
  void* system;
};
struct Condition {
  void* system;
};
// An auto-reset event (a system handle once made).
struct Event {
  void* handle;
};
struct Thread {
  void* handle;
  void (*entry)(void* context);
  void* context;
};
#else
struct Lock {
  std::mutex mutex;
};
struct Condition {
  std::condition_variable variable;
};
struct Event {
  std::mutex mutex;
  std::condition_variable variable;
  bool made;
  bool set;
};
struct Thread {
  std::thread thread;
  void (*entry)(void* context);
  void* context;
};
#endif

// Starts `entry(context)` on a new thread with `stackBytes` of stack
// reserved (the standard library's threads take its default). False when
// the thread can't be had; `thread` is then as before.
bool startThread(Thread* thread, std::size_t stackBytes, void (*entry)(void* context), void* context);
// Whether startThread made `thread` and it was not joined or let go since.
bool threadStarted(const Thread& thread);
// Waits until the thread has ended, then frees it.
void joinThread(Thread* thread);
// Lets the thread run until the process ends; nobody joins it. (A host
// program whose threads still run or wait at its end, as the launcher's
// do, ends with std::_Exit: the standard library can't destroy a
// condition variable that has waiters, nor a thread not joined.)
void detachThread(Thread* thread);
// Runs `thread` below every thread of normal priority (`low`), for
// housekeeping that must take nothing from the work that matters, or back
// at normal priority. (The standard library's threads have no priority:
// nothing changes there.)
void setThreadLow(Thread* thread, bool low);
// The calling thread's identity, unique among the threads that run.
std::uint64_t currentThreadId();

void acquire(Lock* lock);
void release(Lock* lock);

// Releases `lock` (held by the caller), sleeps until woken, and holds it
// again. A wait may also end without a wake: callers wait in a loop over
// their own condition.
void waitOn(Condition* condition, Lock* lock);
void wakeOne(Condition* condition);
void wakeAll(Condition* condition);

// An auto-reset event: a set wakes one waiter, or the next one to wait.
// False when it can't be made.
bool makeEvent(Event* event);
bool eventMade(const Event& event);
void setEvent(Event* event);
void waitForEvent(Event* event);
// The same, at most `ms` milliseconds; false when the time ran out.
bool waitForEventFor(Event* event, std::uint32_t ms);
#if defined(_WIN32)
// The event's system handle, for a wait that watches windows' messages too.
void* eventSystemHandle(const Event& event);
#endif

// A spin's step: a hint to the processor, then, after many, the rest of the
// thread's time slice to whoever waits for it.
void pauseProcessor();
void yieldThread();

// A value several threads read and write. Every operation is sequentially
// consistent: what a thread wrote before a store or a swap is seen by the
// thread that loads the stored value.
template <typename T>
struct Atomic {
  std::atomic<T> value;
};

template <typename T>
T atomicLoad(const Atomic<T>& a) {
  return a.value.load();
}
template <typename T>
void atomicStore(Atomic<T>& a, T to) {
  a.value.store(to);
}
// Adds `by` and returns the value before.
template <typename T>
T atomicAdd(Atomic<T>& a, T by) {
  return a.value.fetch_add(by);
}
// Stores `to` and returns the value before.
template <typename T>
T atomicSwap(Atomic<T>& a, T to) {
  return a.value.exchange(to);
}
// Stores `to` if the value is `expected`; returns the value found, which is
// `expected` when the store was made.
template <typename T>
T atomicCompareSwap(Atomic<T>& a, T expected, T to) {
  a.value.compare_exchange_strong(expected, to);
  return expected;
}

}  // namespace launcher
