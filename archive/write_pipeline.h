// The extraction's writer: the main thread decodes and hands the files to
// write, their contents in full pieces, to a writer thread through a small
// ring of slots; the writer makes each file's directories, creates the
// file, writes it, checks its CRC-32 against the record's stored checksum
// and hands the handle to the closing threads (closing_threads.h), in
// record order. Decoding, writing and closing overlap: a cold start then
// costs about the slower of decoding and writing rather than their sum.
//
// On one processor, or when the writer can't be made, the main thread does
// the writer's work itself as each slot fills, in the same order.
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

// The ring: slots of contents the writer takes whole. A slot is one
// WriteFile for a large file's piece, or the messages of many small files;
// together a few MiB, which the decoder may run ahead of the disk.
constexpr std::size_t kPipelineSlots = 8;
constexpr std::size_t kSlotBytes = 512 << 10;

// A new file for `path` (kPathUnits units at most, NUL included), to be
// created with its directories and to hold `size` bytes, handed next with
// pipelineContentsSpace and pipelineContentsFilled. Once they are all
// written, their CRC-32 must give `storedChecksum`, unless that is 0 (no
// checksum: a file always rewritten): otherwise the start ends with
// "Error, couldn't decode attached data.", as for damaged data.
void pipelineBeginFile(const wchar_t* path, std::uint64_t size, std::uint32_t storedChecksum);

// Where the current file's next contents go, and how many bytes may go
// there (at least one); then how many did.
unsigned char* pipelineContentsSpace(std::size_t* room);
void pipelineContentsFilled(std::size_t bytes);

// Hands what the current slot holds to the writer now: before the main
// thread spends time on something else (decoding a file that stays).
void pipelineFlush();

// Waits until every file handed over is written and closed. Called before
// the extraction lock is released and before the child starts.
void pipelineFinish();

}  // namespace launcher
