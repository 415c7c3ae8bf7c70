// The extraction's writer: the main thread decodes and hands the files to
// write to a writer thread, through a ring of messages: each file's path,
// size and stored checksum, then its contents as pieces lent from the
// decoder's window where they were decoded (format::streamLend). The writer
// makes each file's directories, creates the file, writes its contents
// straight from the window, checks their CRC-32 against the record's stored
// checksum and hands the handle to the closing threads (closing_threads.h),
// in record order. No decoded byte is copied before it reaches the disk.
//
// The decoder writes over lent bytes only once the writer is done with them
// (pipelineAwaitRelease), so the writer may lag behind by nearly a whole
// window (2^27 bytes at the packer's default) before the decoder waits:
// enough to take in a slow start of the writer (its first directory asks
// the system for the profile folder, which loads shell32) or a slow spell
// of the disk. Decoding, writing and closing overlap: a cold start then
// costs about the slower of decoding and writing rather than their sum.
//
// On one processor, or when the writer can't be made, the main thread does
// the writer's work itself as it hands the messages over, in the same order.
//
// Failures keep the order of a single-threaded extraction: the writer stops
// at its first failure and reports it; a failure the main thread finds is
// reported only after the writer has finished every file handed before it
// (through the fatal reporters' prelude), so the first record that fails is
// the one reported, and nothing after it is started.
//
// How it is driven: one thread, the decoder's (the "main thread"), makes the
// calls below, in order: files and their pieces, flushes and the decoder's
// waits (pipelineAwaitRelease, through the stream's lender), then
// pipelineFinish. The Writer's maker sets `threads`, `closers`,
// `directories`, `progress` and `created` first.
// The files are made through the directory walk (directories.h) and the
// file calls (file_calls.h); a failure is reported through the fatal
// reporters (base/fatal.h), on whichever thread meets it, after the fatal
// prelude this sets up: a failure on the main thread waits there for the
// writer to finish every file handed before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/writing/closing_threads.h"
#include "archive/writing/directories.h"
#include "archive/writing/file_calls.h"
#include "base/bounded_text.h"
#include "base/extraction_progress.h"
#include "base/threads.h"

namespace launcher {

// The ring of messages: a new file's (its path, up to kPathUnits units, and
// a few fields) or a piece's (where it lies, 24 bytes). Its size bounds the
// files the writer may lag behind by (some thousands), not the bytes.
constexpr std::size_t kMessageRingBytes = 1 << 20;
// Every message head in the ring is aligned to this.
constexpr std::size_t kMessageAlign = 8;

// Pieces are handed to the writer in batches of at least this many bytes
// (or of kBatchFiles files, whichever comes first), so that the writer is
// woken once a batch; pieces that lie one after the other in the window go
// to the disk in one write.
constexpr std::size_t kBatchBytes = 512 << 10;
constexpr std::uint32_t kBatchFiles = 64;

// The writer of one extraction, all zero until its maker sets `threads`
// (whether a writer thread may run: more than one processor), `closers`
// (who closes the written files), `directories` (the cache its files'
// folders are made through), `progress` (the counters it adds what it
// wrote to) and `created` (what its files are created with). The ring is static like the launcher's
// other buffers (the writer lies in static storage): only the pages its
// messages reach count towards the working set. Its other fields are
// write_pipeline.cpp's.
struct Writer {
  bool threads;
  Closers* closers;
  DirectoryCache* directories;
  ExtractionProgress* progress;
  CreatedObjects* created;

  alignas(kMessageAlign) unsigned char ring[kMessageRingBytes];
  // Ring positions count bytes since the start; a position's place in the
  // ring is the count modulo its size. Under `ringLock` when the writer
  // runs. The two the writer moves are also read without the lock: they
  // only grow, so a value read late only makes the main thread look again.
  Lock ringLock;
  Condition publishedMore;
  Condition consumedMore;
  std::uint64_t published;               // ring bytes handed to the writer
  Atomic<std::uint64_t> consumed;        // ring bytes the writer is done with
  Atomic<std::uint64_t> writtenThrough;  // the stream position after the last piece written
  bool writerWaits;                      // the writer sleeps on publishedMore
  bool mainWaits;                        // the main thread sleeps on consumedMore

  // Main thread only.
  bool started;   // the first file was begun: the writer is decided
  bool threaded;  // a writer thread runs
  bool writing;   // without a writer thread: the main thread is writing the messages handed over
  std::uint64_t mainThread;
  std::uint64_t filled;       // ring bytes the main thread has written (from `published` on: not handed yet)
  std::uint64_t lentThrough;  // the stream position after the last piece handed over
  std::size_t batchBytes;     // piece bytes since the last hand-over
  std::uint32_t batchFiles;   // files since the last hand-over
  bool pieceOpen;             // the last piece may still grow:
  std::uint64_t lastPiece;    // its ring position
  Thread thread;

  // The writer's (the main thread's when there is no writer thread).
  FileHandle file;
  wchar_t filePath[kPathUnits];
  std::uint64_t fileLeft;
  std::uint32_t fileStored;
  std::uint32_t fileCrc;
};

// A new file for `path` (kPathUnits units at most, NUL included), to be
// created with its directories and to hold `size` bytes, handed next with
// pipelineContents. Once they are all written, their CRC-32 must give
// `storedChecksum`, unless that is 0 (no checksum: a file always
// rewritten): otherwise the start ends with "Error, couldn't decode
// attached data.", as for damaged data.
void pipelineBeginFile(Writer* w, const wchar_t* path, std::uint64_t size, std::uint32_t storedChecksum);

// The current file's next `count` bytes, lent by the decoder at stream
// position `position` (archive_reader.h): the writer writes them from
// there. Pieces follow each other in stream order.
void pipelineContents(Writer* w, const unsigned char* bytes, std::size_t count, std::uint64_t position);

// Hands what was given so far to the writer now: before the main thread
// spends time on something else (decoding a file that stays).
void pipelineFlush(Writer* w);

// The decoder's wait before it decodes over bytes it lent: returns once the
// writer is done with every piece before stream position `through`.
void pipelineAwaitRelease(Writer* w, std::uint64_t through);

// Whether that wait would return at once: the writer is done with every
// piece before `through` that it was handed (a look, no wait).
bool pipelineReleased(Writer* w, std::uint64_t through);

// Waits until every file handed over is written and closed. Called before
// the extraction lock is released and before the child starts.
void pipelineFinish(Writer* w);

}  // namespace launcher
