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
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

// The ring of messages: a new file's (its path, up to kPathUnits units, and
// a few fields) or a piece's (where it lies, 24 bytes). Its size bounds the
// files the writer may lag behind by (some thousands), not the bytes.
constexpr std::size_t kMessageRingBytes = 1 << 20;

// Pieces are handed to the writer in batches of at least this many bytes
// (or of kBatchFiles files, whichever comes first), so that the writer is
// woken once a batch; pieces that lie one after the other in the window go
// to the disk in one write.
constexpr std::size_t kBatchBytes = 512 << 10;
constexpr std::uint32_t kBatchFiles = 64;

// A new file for `path` (kPathUnits units at most, NUL included), to be
// created with its directories and to hold `size` bytes, handed next with
// pipelineContents. Once they are all written, their CRC-32 must give
// `storedChecksum`, unless that is 0 (no checksum: a file always
// rewritten): otherwise the start ends with "Error, couldn't decode
// attached data.", as for damaged data.
void pipelineBeginFile(const wchar_t* path, std::uint64_t size, std::uint32_t storedChecksum);

// The current file's next `count` bytes, lent by the decoder at stream
// position `position` (archive_reader.h): the writer writes them from
// there. Pieces follow each other in stream order.
void pipelineContents(const unsigned char* bytes, std::size_t count, std::uint64_t position);

// Hands what was given so far to the writer now: before the main thread
// spends time on something else (decoding a file that stays).
void pipelineFlush();

// The decoder's wait before it decodes over bytes it lent: returns once the
// writer is done with every piece before stream position `through`.
void pipelineAwaitRelease(std::uint64_t through);

// Waits until every file handed over is written and closed. Called before
// the extraction lock is released and before the child starts.
void pipelineFinish();

}  // namespace launcher
