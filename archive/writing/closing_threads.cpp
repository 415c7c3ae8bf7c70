// Closing written files on a few threads (see closing_threads.h).
#include "archive/writing/closing_threads.h"

namespace launcher {

namespace {
// A closing thread needs little stack: it only closes handles.
constexpr std::size_t kCloserStackBytes = 64 << 10;

void closeQueued(void* context) {
  Closers* const c = static_cast<Closers*>(context);
  acquire(&c->lock);
  for (;;) {
    while (c->head == c->tail) waitOn(&c->queued, &c->lock);
    const FileHandle file = c->queue[c->head % kCloseQueueEntries];
    ++c->head;
    wakeOne(&c->taken);
    release(&c->lock);
    closeFile(file);
    acquire(&c->lock);
    if (--c->pending == 0) wakeAll(&c->closed);
  }
}
}  // namespace

bool startClosingThreads(Closers* c) {
  for (int i = 0; i < kClosingThreads; ++i) {
    if (!startThread(&c->threads[i], kCloserStackBytes, closeQueued, c)) break;
    detachThread(&c->threads[i]);  // it runs until the process ends
    c->running = true;
  }
  return c->running;
}

void closeWrittenFile(Closers* c, FileHandle file) {
  if (!c->running) {
    closeFile(file);
    return;
  }
  acquire(&c->lock);
  while (c->tail - c->head == static_cast<unsigned>(kCloseQueueEntries)) waitOn(&c->taken, &c->lock);
  c->queue[c->tail % kCloseQueueEntries] = file;
  ++c->tail;
  ++c->pending;
  release(&c->lock);
  wakeOne(&c->queued);
}

void waitForCloses(Closers* c) {
  if (!c->running) return;
  acquire(&c->lock);
  while (c->pending != 0) waitOn(&c->closed, &c->lock);
  release(&c->lock);
}

}  // namespace launcher
