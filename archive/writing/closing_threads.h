// Closing written files off the writer's path. On Windows a virus scanner
// looks at a new file when its last handle is closed, and CloseHandle
// blocks until it has: milliseconds a file, which would stall the writer
// (and through it the decoder) once per file. A few closing threads take
// the handles instead, so that several scans run at once while the writer
// goes on with the next file. Under Wine, where nothing scans, a close
// costs about what the hand-over does.
#pragma once

#include <windows.h>

namespace launcher {

// Closing threads: a few, since a scan mostly waits (on the disk, on the
// scanner's own process) rather than computes.
constexpr int kClosingThreads = 3;
// Handles waiting to be closed: the writer waits when this many are queued.
constexpr int kCloseQueueEntries = 64;

// Starts the closing threads; false when none could be made (every close is
// then made at once by closeWrittenFile itself).
bool startClosingThreads();

// Closes `file`, whose writes are all done, now or on a closing thread.
void closeWrittenFile(HANDLE file);

// Waits until every file handed to closeWrittenFile is closed.
void waitForCloses();

}  // namespace launcher
