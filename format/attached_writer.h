// Writing attached data: the compression settings, the streaming frame
// encoder, groups and their record tables, and the pieces a fixture needs to
// build a damaged archive by hand (the decoded archive, its solid frames,
// the header and trailer around them). Records go in through the one record
// writer, archive_writer.h, which the packer, the tests and the fuzzer share.
//
// The frame encoder streams: archive bytes go in as they are produced (a
// record header, a piece of a file) and compressed bytes come out at the end
// of a caller's buffer, so no decoded archive is ever held whole. Every frame
// is announced with its exact decoded size, which zstd writes into the frame
// header and uses to keep the window no larger than the frame needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zstd.h>

#include "format/attached_format.h"
#include "format/record_table.h"

namespace format {

struct Record {
  std::u16string name;   // relative, backslash-separated
  std::string contents;  // the file's bytes
};

// Compression settings: the ranges zstd and the launcher allow, and the
// packer's defaults, chosen by measurement (docs/performance.md): small downloads
// at a pack time that stays reasonable, decoding speed being much the same
// at every level.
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
  return processors < static_cast<unsigned>(kDefaultMaxThreads) ? static_cast<int>(processors)
                                                                : kDefaultMaxThreads;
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
  bool trailer = true;                // the optional 14-byte trailer after the last frame
};

// Whether the options write groups with record tables.
inline bool writesGroups(const CompressOptions& options) {
  return options.groupBytes != 0 && options.frameBytes == 0;
}

// Checks the options against zstd's and the launcher's limits; false with
// `error` saying which one is off.
bool checkCompressOptions(const CompressOptions& options, std::string* error);

// The streaming encoder. Fields are owned by the functions below.
struct FrameEncoder {
  ZSTD_CCtx* context = nullptr;
  std::string* out = nullptr;        // compressed bytes are appended here
  std::uint64_t limitBytes = 0;      // `out` may not grow beyond this
  std::uint64_t archiveBytes = 0;    // decoded bytes announced in total
  std::uint64_t taken = 0;           // decoded bytes taken so far
  std::uint64_t frameBytes = 0;      // decoded bytes per frame (the last may be shorter)
  std::uint64_t frameLeft = 0;       // decoded bytes still due in the current frame
  std::string staging;               // ZSTD_CStreamOutSize() bytes between zstd and `out`
  bool tooLarge = false;             // set when `out` would pass limitBytes
};

// Prepares to compress exactly `archiveBytes` decoded bytes into `out`
// (appended after whatever it holds). A write that would make `out` longer
// than `limitBytes` fails with `tooLarge` set.
bool beginFrames(FrameEncoder& e, const CompressOptions& options, std::uint64_t archiveBytes,
                 std::string* out, std::uint64_t limitBytes, std::string* error);
// Takes the next decoded bytes; frames are ended and begun as they fill.
bool writeFrames(FrameEncoder& e, const void* data, std::uint64_t bytes, std::string* error);
// Checks that every announced byte came. The last frame ended with it.
bool finishFrames(FrameEncoder& e, std::string* error);
// Frees the context (whatever happened before).
void releaseFrames(FrameEncoder& e);
// Prepares an encoder that beginFrames set up for `archiveBytes` more
// decoded bytes into `out`, keeping its context and settings: a context
// compresses group after group, each into bytes of its own.
void retargetFrames(FrameEncoder& e, std::uint64_t archiveBytes, std::string* out, std::uint64_t limitBytes);

// Where the groups of records end (each index one past a group's last
// record), for records with these content sizes in order: a new group
// begins where the next record would take a group's contents past
// `groupBytes`, or a group would list more than kMaxTableRecords records.
// No records make one empty group (it holds the end record alone).
std::vector<std::size_t> groupEnds(const std::vector<std::uint64_t>& contentSizes, std::uint64_t groupBytes);

// A group's record table in the output, written ahead of its frame.
struct GroupTable {
  std::size_t at = 0;     // where it starts in the encoder's output
  std::size_t bytes = 0;  // its length
};
// Appends the group's record table (its frame's compressed size still to
// come) and announces the next frame as exactly the group's archive bytes:
// its records, and the end record when `endsArchive`. Only between frames.
bool beginGroup(FrameEncoder& e, const std::vector<TableRecord>& records, bool endsArchive, GroupTable* table,
                std::string* error);
// After the group's last archive byte, which ended its frame: writes the
// frame's compressed size into the table.
void endGroup(FrameEncoder& e, const GroupTable& table);

// Decoded size of one record whose name has `nameUnits` UTF-16 units and
// whose contents have `contentBytes` bytes; an archive adds kEndRecordBytes
// for its end record.
std::uint64_t recordBytes(std::size_t nameUnits, std::uint64_t contentBytes);
constexpr std::uint64_t kEndRecordBytes = 2;

// The decoded archive: every record, then the end record. Names are not
// checked here (fixtures need bad ones too): see format/name_rules.h.
std::string buildArchive(const std::vector<Record>& records);

// zstd frames of `archive` as the options say, in the solid layout: an
// archive given as bytes has no records to group. False with `error` set
// when zstd refuses the parameters.
bool compressArchive(const std::string& archive, const CompressOptions& options, std::string* frames,
                     std::string* error);

// "VOQ" + frames [+ trailer].
std::string wrapAttachedData(const std::string& frames, bool trailer);

// Appends the trailer to `attached`, which holds everything before it (the
// header and the frames): its count is what the resource then holds before
// the count itself.
void appendTrailerTo(std::string& attached);

}  // namespace format
