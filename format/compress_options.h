// The compression settings of attached data: the ranges zstd and the
// launcher allow, the packer's defaults and how they are checked. The
// packer's command line reads them (--level, --threads, --window-log,
// --group-size, ...); the frame encoder (frame_encoder.h) and the record
// writer (record_writer.h) compress by them.
#pragma once

#include <cstdint>
#include <string>

#include "format/attached_format.h"

namespace format {

// The ranges zstd and the launcher allow, and the packer's defaults,
// chosen by measurement (docs/performance.md): small downloads at a pack
// time that stays reasonable, decoding speed being much the same at every
// level.
constexpr int kMinLevel = 1;  // zstd's levels without its experimental fast modes
constexpr int kMaxLevel = 22;
constexpr int kDefaultLevel = 19;
// Worker threads; zstd's own ceiling on 64-bit systems is higher, but more
// than this buys nothing for one archive.
constexpr int kMaxThreads = 64;
// Worker threads by default: every processor, up to this many (each worker
// holds its own match tables and a job of input: about 100 MiB at level 19).
constexpr int kDefaultMaxThreads = 8;
// Groups compressed at once: one per worker thread (--threads), at most
// this many. Each group in flight holds a compression context of its own
// (zstd's match state and the group's contents as its input) and its
// compressed bytes until every group before it is joined, so the packer's
// memory grows with this count (docs/performance.md).
constexpr int kMaxGroupsAtOnce = 8;
// Window: 2^N bytes. The smallest zstd takes, and at most the launcher's
// decoding limit.
constexpr int kMinWindowLog = 10;
// The largest window the launcher decodes. On programs and libraries it
// packs much smaller than level 19's own 8 MiB window (docs/performance.md);
// the price is the launcher's 128 MiB decoding buffer and a little
// decoding time. zstd still shrinks it to what a smaller archive needs.
constexpr int kDefaultWindowLog = kMaxWindowLog;

inline bool levelInRange(int level) { return level >= kMinLevel && level <= kMaxLevel; }
inline bool threadsInRange(int threads) { return threads >= 0 && threads <= kMaxThreads; }
inline bool windowLogInRange(int log) { return log >= kMinWindowLog && log <= kMaxWindowLog; }
// Why the window has its ceiling, for messages that state the range.
constexpr const char* kWindowCeilingReason = "the launcher decodes windows up to 128 MiB";

// Groups: the archive is cut at record boundaries into groups of about this
// many bytes of contents, each a frame with its record table ahead
// (record_table.h), so that a launcher can step over a frame whose files are
// all in place, and decode several frames at once on several processors. A
// record larger than a group is a group of its own. Cutting costs
// compression (a frame can't refer to the ones before it); ordering the
// files by kind (packer/app_tree.h) wins more than that back. The default is
// halved from larger sizes for as long as that makes decoding on 4 and on 8
// processors at least a tenth faster, with the archive no larger than the
// earlier default layout's by more than 2 % (docs/performance.md).
constexpr std::uint64_t kDefaultGroupBytes = 64ull << 20;

// The default worker count on a machine with `processors` processors (0 when
// the system cannot say).
inline int defaultThreads(unsigned processors) {
  if (processors == 0) return 1;
  return processors < static_cast<unsigned>(kDefaultMaxThreads) ? static_cast<int>(processors) : kDefaultMaxThreads;
}

// The packer's defaults, but for the threads: their default depends on the
// machine (defaultThreads), so the packer sets them, and fixtures and seeds
// compress without workers.
struct CompressOptions {
  int level = kDefaultLevel;
  // 0: single-threaded; N >= 1: N worker threads. With groups, up to
  // kMaxGroupsAtOnce of them compressed at once, each by N / that many of
  // zstd's workers; zstd's output is the same for every count of workers
  // from 1 on (though not for none), so the bytes are those of one group
  // after the other with N workers.
  int threads = 0;
  // Groups of about this many bytes of contents, each a frame with its
  // record table; 0: the solid layout, no tables.
  std::uint64_t groupBytes = kDefaultGroupBytes;
  // 0: frames as the groups say; else the solid layout cut into a new frame
  // every this many archive bytes, wherever that falls (groups unused).
  std::uint64_t frameBytes = 0;
  int windowLog = kDefaultWindowLog;  // 0: the level's own; never above kMaxWindowLog
  // zstd's content checksum in every frame, so that a launcher refuses an
  // archive damaged in a way that still decodes.
  bool checksum = true;
  bool trailer = true;  // the optional 14-byte trailer after the last frame
};

// Whether the options write groups with record tables.
inline bool writesGroups(const CompressOptions& options) { return options.groupBytes != 0 && options.frameBytes == 0; }

// Checks the options against zstd's and the launcher's limits; false with
// `error` saying which one is off.
bool checkCompressOptions(const CompressOptions& options, std::string* error);

}  // namespace format
