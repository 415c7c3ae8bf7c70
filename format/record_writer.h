// The one writer of records into attached data. It pulls the records from a
// source: their names and sizes up front, then each record's contents in
// pieces, twice (once for the checksum that the record header and the
// record table carry ahead of the contents, once into the compressor), so
// no record and no decoded archive is ever held whole; only the compressed
// result is. The packer's source reads files (packer/file_source.cpp);
// the tests' and the fuzzer's source serves strings (buildAttachedData), so
// every fixture and seed is laid out as the packer lays out a user's
// launcher: the same groups, tables, frames, levels and workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/frame_encoder.h"
#include "format/outcome.h"

namespace format {

// A record held whole, as the tests and the fuzzer give them
// (buildAttachedData, hand_made_archive.h).
struct Record {
  std::u16string name;   // relative, backslash-separated
  std::string contents;  // the file's bytes
};

// A record as its source announces it, before any contents are read.
struct SourceRecord {
  std::u16string name;  // relative, backslash-separated; not checked here (see name_rules.h)
  std::uint64_t size = 0;
};

// Takes the next piece of a record's contents; false stops the writing.
using PieceTake = std::function<bool(const unsigned char* bytes, std::size_t count)>;

struct RecordSource {
  std::vector<SourceRecord> records;  // in archive order
  // Hands record `index`'s contents to `take` in pieces, in order, to their
  // end or until `take` returns false. False only when the contents could
  // not be read, with `error` saying so. Called twice per record; when
  // groups are compressed at once (groupsAtOnce), from that many threads
  // at once, each for records of its own group.
  std::function<bool(std::size_t index, const PieceTake& take, std::string* error)> readPiece;
  // Optional: the same for `count` bytes of the contents from `offset` (a
  // piece of a record larger than a group), all of which must be there;
  // without it, readPiece is called and the rest passed over.
  std::function<bool(std::size_t index, std::uint64_t offset, std::uint64_t count, const PieceTake& take,
                     std::string* error)>
      readPart;
  // Optional, and only ever called on the thread that called the writer:
  // the contents bytes compressed so far and the records begun there (after
  // every piece when groups go one after the other, now and then while
  // several are compressed at once).
  std::function<void(std::uint64_t doneBytes, std::size_t doneRecords)> progress;
};

// How many groups the writer compresses at once with these options: one
// per worker thread, at most kMaxGroupsAtOnce; 1 without workers or
// groups. Each holds a context and its group's bytes (frame_encoder.h).
std::size_t groupsAtOnce(const CompressOptions& options);

// The decoded size of the archive of `records`, end record included.
std::uint64_t archiveBytesOf(const std::vector<SourceRecord>& records);

// "VOQ" + frames [+ trailer] of the source's records into `attached`: in
// groups, each a frame with its record table, when the options say so, else
// the solid layout (frames cut every options.frameBytes, or one frame).
// Groups compressed at once give the same bytes as one after the other,
// and the same outcome: the first group that fails, in archive order.
// `limitBytes` bounds the whole attached data. kOk, or kSourceUnreadable
// (`error` is the source's message), kSourceChanged, kArchiveTooLarge or
// kCompressFailed (outcome.h). `failedRecord`, when given, receives the
// record at fault for kSourceUnreadable and kSourceChanged.
Code writeAttachedData(const RecordSource& source, const CompressOptions& options, std::uint64_t limitBytes,
                       std::string* attached, std::string* error, std::size_t* failedRecord = nullptr);

// The writer over records held as strings, without a limit.
bool buildAttachedData(const std::vector<Record>& records, const CompressOptions& options, std::string* attached,
                       std::string* error);

}  // namespace format
