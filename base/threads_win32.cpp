// The thread layer on the system's own threads, locks, condition variables
// and events (see threads.h): what the launcher links.
#include "base/threads.h"

#include <windows.h>

namespace launcher {

namespace {
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "a lock and a condition variable are one pointer, zero when free");

SRWLOCK* systemLock(Lock* lock) { return reinterpret_cast<SRWLOCK*>(&lock->system); }
CONDITION_VARIABLE* systemCondition(Condition* condition) {
  return reinterpret_cast<CONDITION_VARIABLE*>(&condition->system);
}

DWORD WINAPI runThread(void* parameter) {
  const Thread* thread = static_cast<const Thread*>(parameter);
  thread->entry(thread->context);
  return 0;
}
}  // namespace

bool startThread(Thread* thread, std::size_t stackBytes, void (*entry)(void* context), void* context) {
  thread->entry = entry;
  thread->context = context;
  thread->handle = CreateThread(nullptr, static_cast<SIZE_T>(stackBytes), runThread, thread,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return thread->handle != nullptr;
}

bool threadStarted(const Thread& thread) { return thread.handle != nullptr; }

void joinThread(Thread* thread) {
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  thread->handle = nullptr;
}

void detachThread(Thread* thread) {
  CloseHandle(thread->handle);
  thread->handle = nullptr;
}

void setThreadLow(Thread* thread, bool low) {
  SetThreadPriority(thread->handle, low ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_NORMAL);
}

std::uint64_t currentThreadId() { return GetCurrentThreadId(); }

void acquire(Lock* lock) { AcquireSRWLockExclusive(systemLock(lock)); }
void release(Lock* lock) { ReleaseSRWLockExclusive(systemLock(lock)); }

void waitOn(Condition* condition, Lock* lock) {
  SleepConditionVariableSRW(systemCondition(condition), systemLock(lock), INFINITE, 0);
}
void wakeOne(Condition* condition) { WakeConditionVariable(systemCondition(condition)); }
void wakeAll(Condition* condition) { WakeAllConditionVariable(systemCondition(condition)); }

bool makeEvent(Event* event) {
  event->handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event->handle != nullptr;
}
bool eventMade(const Event& event) { return event.handle != nullptr; }
void setEvent(Event* event) { SetEvent(event->handle); }
void waitForEvent(Event* event) { WaitForSingleObject(event->handle, INFINITE); }
bool waitForEventFor(Event* event, std::uint32_t ms) { return WaitForSingleObject(event->handle, ms) == WAIT_OBJECT_0; }
void* eventSystemHandle(const Event& event) { return event.handle; }

void pauseProcessor() { YieldProcessor(); }
void yieldThread() { SwitchToThread(); }

}  // namespace launcher
