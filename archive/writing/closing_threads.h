// Closing written files off the writer's path. On Windows a virus scanner
// looks at a new file when its last handle is closed, and CloseHandle
// blocks until it has: milliseconds a file, which would stall the writer
// (and through it the decoder) once per file. A few closing threads take
// the handles instead, so that several scans run at once while the writer
// goes on with the next file. Under Wine, where nothing scans, a close
// costs about what the hand-over does.
//
// How it is driven: one thread (the writer) calls closeWrittenFile for each
// file in turn and finally waitForCloses; startClosingThreads comes first,
// on the thread that made the Closers. The closes are the file calls'
// closeFile (file_calls.h). The queue holds at most kCloseQueueEntries: the
// writer waits there while the closers are behind.
#pragma once

#include "archive/writing/file_calls.h"
#include "base/threads.h"

namespace launcher {

// Closing threads: a few, since a scan mostly waits (on the disk, on the
// scanner's own process) rather than computes.
constexpr int kClosingThreads = 3;
// Handles waiting to be closed: the writer waits when this many are queued.
constexpr int kCloseQueueEntries = 64;

// The closers' queue, for one extraction; all zero before
// startClosingThreads. Its fields are closing_threads.cpp's.
struct Closers {
  Lock lock;         // over all below; no thread holds it across a close
  Condition queued;  // a handle was queued
  Condition taken;   // a queue entry came free
  Condition closed;  // the last pending close is done
  FileHandle queue[kCloseQueueEntries];
  unsigned head;     // the next handle to take
  unsigned tail;     // where the next handle goes
  unsigned pending;  // queued or being closed
  bool running;      // closing threads run
  Thread threads[kClosingThreads];
};

// Starts the closing threads; false when none could be made (every close is
// then made at once by closeWrittenFile itself). They run until the process
// ends.
bool startClosingThreads(Closers* closers);

// Closes `file`, whose writes are all done, now or on a closing thread.
void closeWrittenFile(Closers* closers, FileHandle file);

// Waits until every file handed to closeWrittenFile is closed.
void waitForCloses(Closers* closers);

}  // namespace launcher
