// The streaming frame encoder of attached data, and the groups it cuts
// the archive into, each a frame with its record table ahead. Records go in
// through the one record writer, record_writer.h, which the packer, the
// tests and the fuzzer share; the settings it compresses by are
// compress_options.h's, and the pieces of an archive made by hand for a
// fixture are hand_made_archive.h's.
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
#include "format/compress_options.h"
#include "format/record_table.h"

namespace format {

// The streaming encoder. Fields are owned by the functions below.
struct FrameEncoder {
  ZSTD_CCtx* context = nullptr;
  std::string* out = nullptr;      // compressed bytes are appended here
  std::uint64_t limitBytes = 0;    // `out` may not grow beyond this
  std::uint64_t archiveBytes = 0;  // decoded bytes announced in total
  std::uint64_t taken = 0;         // decoded bytes taken so far
  std::uint64_t frameBytes = 0;    // decoded bytes per frame (the last may be shorter)
  std::uint64_t frameLeft = 0;     // decoded bytes still due in the current frame
  std::string staging;             // ZSTD_CStreamOutSize() bytes between zstd and `out`
  bool tooLarge = false;           // set when `out` would pass limitBytes
};

// Prepares to compress exactly `archiveBytes` decoded bytes into `out`
// (appended after whatever it holds). A write that would make `out` longer
// than `limitBytes` fails with `tooLarge` set.
bool beginFrames(FrameEncoder& e, const CompressOptions& options, std::uint64_t archiveBytes, std::string* out,
                 std::uint64_t limitBytes, std::string* error);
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

// Appends the trailer to `attached`, which holds everything before it (the
// header and the frames): its count is what the resource then holds before
// the count itself.
void appendTrailerTo(std::string& attached);

}  // namespace format
