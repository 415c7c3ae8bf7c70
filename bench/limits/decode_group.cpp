// ormix-limit-group LAUNCHER OUT NAME: the floor under the extra cost of a
// start after one file changed: decoding and writing the group of records
// that holds NAME (its name as stored, '\' between parts), into OUT.
//
// A group is one data frame of an archive cut into groups, where the packer
// puts a skippable frame (its record table) ahead of each data frame and
// every data frame holds whole records. An archive without skippable frames,
// or whose frames do not all end at record boundaries, is one group: the
// whole archive. Finding the group (decoding each frame to nowhere) is not
// timed; decoding its frame from a fresh decoder state and writing its
// records is.
//
// Prints "group=S files=N frames=K/M compressed=B" (K data frames decoded
// of M); exits 3 when no record is called NAME.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/limits/bare_reader.h"
#include "bench/limits/frames.h"
#include "bench/limits/tree_writer.h"
#include "format/attached_format.h"

namespace {

// Points the reader at a new span, as at the start of a frame.
void restart(limits::BareReader& r, const unsigned char* span, std::uint64_t bytes) {
  r.in = {span, static_cast<std::size_t>(bytes), 0};
  ZSTD_DCtx_reset(r.context, ZSTD_reset_session_only);
  r.valid = r.cursor = 0;
  r.filled = false;
}

enum class Holds { kName, kOther, kNotWhole };

// Walks one data frame's records to nowhere: does it hold `wanted`, and do
// its records end with it?
Holds frameHolds(limits::BareReader& r, const unsigned char* frame, std::uint64_t bytes, const std::u16string& wanted) {
  restart(r, frame, bytes);
  std::u16string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;
  bool ended = false, found = false;
  while (limits::nextRecord(r, &name, &size, &checksum, &ended)) {
    found = found || name == wanted;
    while (size > 0) {
      const unsigned char* ignored = nullptr;
      const std::size_t got = limits::nextContents(
          r, size < format::kOutputBytes ? static_cast<std::size_t>(size) : format::kOutputBytes, &ignored);
      if (got == 0) return Holds::kNotWhole;
      size -= got;
    }
  }
  if (!ended && !(name.empty() && r.in.pos >= r.in.size)) return Holds::kNotWhole;
  return found ? Holds::kName : Holds::kOther;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ormix-limit-group LAUNCHER OUT NAME\n");
    return 64;
  }
  limits::BareReader reader;
  if (!limits::openReader(reader, argv[1])) return 1;
  // The reader starts out over the whole compressed span.
  const unsigned char* span = static_cast<const unsigned char*>(reader.in.src);
  const std::uint64_t spanBytes = reader.in.size;
  const std::wstring wideName = argv[3];
  const std::u16string wanted(wideName.begin(), wideName.end());

  std::vector<limits::Frame> data;
  bool grouped = false;
  for (const limits::Frame& f : limits::listFrames(span, spanBytes)) {
    if (f.skippable) grouped = true;
    else data.push_back(f);
  }
  if (data.empty()) {
    std::fprintf(stderr, "no zstd frame in the attached data of %ls\n", argv[1]);
    return 1;
  }
  // The whole archive unless one data frame of a grouped archive holds NAME.
  std::uint64_t from = 0, bytes = spanBytes;
  std::size_t frames = data.size();
  bool whole = !grouped;
  for (std::size_t i = 0; !whole && frames != 1 && i < data.size(); ++i) {
    const Holds holds = frameHolds(reader, span + data[i].offset, data[i].bytes, wanted);
    if (holds == Holds::kNotWhole) whole = true;
    if (holds == Holds::kName) {
      from = data[i].offset;
      bytes = data[i].bytes;
      frames = 1;
    }
  }
  if (!whole && frames != 1) {
    std::fprintf(stderr, "no record called %ls\n", argv[3]);
    return 3;
  }

  const std::int64_t start = limits::stamp();
  restart(reader, span + from, bytes);
  std::size_t files = 0;
  bool ended = false;
  if (!limits::writeRecords(reader, argv[2], &files, &ended)) return 1;
  const double seconds = limits::secondsSince(start);
  std::printf("group=%.3f files=%zu frames=%zu/%zu compressed=%llu\n", seconds, files, frames, data.size(),
              static_cast<unsigned long long>(bytes));
  return 0;
}
