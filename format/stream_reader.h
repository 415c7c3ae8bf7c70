// The decompressing reader over a compressed span: hands out the archive's
// decoded bytes in exact amounts, decoding only when no decoded byte is left.
//
// Errors are values here so that the launcher, the packer and the fuzzer
// read through the same record cursor (record_cursor.h); the launcher's
// archive/archive_reader.cpp turns its outcomes into the fatal messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zstd.h>

namespace format {

struct ArchiveStream {
  ZSTD_inBuffer in;         // the compressed span and how much zstd consumed
  ZSTD_outBuffer out;       // after a call: size = valid bytes, pos = read cursor
  unsigned char* buffer;    // kOutputBytes decoded bytes (heap)
  ZSTD_DCtx* context;       // library defaults: window <= 2^27 + 1, no dictionary
  std::size_t lastResult;   // what the last ZSTD_decompressStream call returned: an
                            // error, 0 at the end of a frame, else more is due
                            // (kept so that a reader can say why a read failed)
};

enum StreamOpen { kStreamOpened = 0, kStreamNoMemory };

// Allocates the output buffer, then the decompression context, and points
// the input at the span. On kStreamNoMemory nothing needs releasing.
StreamOpen streamOpen(ArchiveStream& s, const void* span, std::uint64_t spanBytes);

// Copies exactly `count` next decoded bytes to `dest`, or returns false when
// they cannot be had (a zstd error, or input used up while more is wanted).
// A request for 0 bytes returns true and calls nothing.
bool streamRead(ArchiveStream& s, void* dest, std::uint64_t count);

// Passes over exactly `count` next decoded bytes without copying them; with
// `crc` given, their CRC-32 is carried on from its value. False as for
// streamRead.
bool streamSkip(ArchiveStream& s, std::uint64_t count, std::uint32_t* crc);

// Frees the context, then the buffer.
void streamClose(ArchiveStream& s);

}  // namespace format
