// The thread layer on the standard C++ library (see threads.h): what host
// builds link, so that the launcher's thread protocols run under a race
// detector. The stack size is the library's own.
#include "base/threads.h"

#include <chrono>
#include <functional>

namespace launcher {

bool startThread(Thread* thread, std::size_t, void (*entry)(void* context), void* context) {
  thread->entry = entry;
  thread->context = context;
  thread->thread = std::thread(entry, context);
  return true;
}

bool threadStarted(const Thread& thread) { return thread.thread.joinable(); }

void joinThread(Thread* thread) { thread->thread.join(); }

void detachThread(Thread* thread) { thread->thread.detach(); }

void setThreadLow(Thread*, bool) {}

std::uint64_t currentThreadId() { return std::hash<std::thread::id>()(std::this_thread::get_id()); }

void acquire(Lock* lock) { lock->mutex.lock(); }
void release(Lock* lock) { lock->mutex.unlock(); }

void waitOn(Condition* condition, Lock* lock) {
  std::unique_lock<std::mutex> held(lock->mutex, std::adopt_lock);
  condition->variable.wait(held);
  held.release();  // still held, by the caller
}
void wakeOne(Condition* condition) { condition->variable.notify_one(); }
void wakeAll(Condition* condition) { condition->variable.notify_all(); }

bool makeEvent(Event* event) {
  event->made = true;
  return true;
}
bool eventMade(const Event& event) { return event.made; }

void setEvent(Event* event) {
  {
    std::lock_guard<std::mutex> held(event->mutex);
    event->set = true;
  }
  event->variable.notify_one();
}

void waitForEvent(Event* event) {
  std::unique_lock<std::mutex> held(event->mutex);
  event->variable.wait(held, [event] { return event->set; });
  event->set = false;
}

bool waitForEventFor(Event* event, std::uint32_t ms) {
  std::unique_lock<std::mutex> held(event->mutex);
  if (!event->variable.wait_for(held, std::chrono::milliseconds(ms), [event] { return event->set; })) return false;
  event->set = false;
  return true;
}

void pauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
void yieldThread() { std::this_thread::yield(); }

}  // namespace launcher
