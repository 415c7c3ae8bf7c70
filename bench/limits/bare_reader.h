// What the decoding limit programs share: the launcher's attached data,
// loaded the way the system loads the launcher itself, and a bare reader of
// its decoded records that hands out contents straight from zstd's output
// buffer, with no copy of its own. The limits measure how fast this machine
// can decode (and read or write) the tree at all with zstd's streaming
// decoder, as any reader would: it decodes into a window of its own and
// copies each block out to its caller. (The launcher decodes into its own
// window through zstd's bufferless calls and writes from there, which
// spares that copy, a few percent of the decoding time: docs/performance.md.) The archive dump,
// which is no limit, reads through the format's record cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <zstd.h>

namespace limits {

// The attached data (resource 27, header included) of the exe at `path`,
// mapped as an image (as when the exe runs). Null on failure, with a message
// on stderr.
const unsigned char* loadAttachedData(const wchar_t* path, std::uint64_t* attachedBytes);

struct BareReader {
  ZSTD_inBuffer in;
  ZSTD_DCtx* context;
  unsigned char* buffer;  // kOutputBytes: zstd hands out a block at a time
  std::size_t valid;      // decoded bytes in the buffer
  std::size_t cursor;     // next byte to hand out
  bool filled;            // the last decode filled the whole buffer
};

// Loads the attached data of the launcher at `path` and opens the reader
// over its compressed span. False on failure.
bool openReader(BareReader& r, const wchar_t* path);

// Decodes the next buffer-full; false at the end of the data or on an error.
bool refill(BareReader& r);

// One record's header: false at the end record or on a decoding error
// (`*ended` tells which).
bool nextRecord(BareReader& r, std::u16string* name, std::uint64_t* size, std::uint32_t* checksum, bool* ended);

// Up to `most` of the current record's content bytes, in place in the output
// buffer; 0 only on a decoding error.
std::size_t nextContents(BareReader& r, std::size_t most, const unsigned char** bytes);

// Seconds since an earlier stamp() (QueryPerformanceCounter).
std::int64_t stamp();
double secondsSince(std::int64_t start);

}  // namespace limits
