// The record tables of attached data, checked against the frames they
// describe: for `verify`, each table must be sound, be followed by a data
// frame of the size it states, and that frame, decoded on its own, must hold
// exactly the records the table lists (names, sizes, stored checksums, their
// count, and the end record when the table says the frame ends the archive).
// For `list`, the tables are only counted. Portable: no system calls.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

struct TableSummary {
  std::uint64_t frames = 0;  // data frames in the attached data
  std::uint64_t tables = 0;  // record tables among the skippable frames
};

// Walks the frames of `attached` (the whole resource: header, frames,
// anything after them) up to the first bytes that are no frame. With
// `decode`, checks every table as above; false with `problem` set at the
// first disagreement. Without, only counts.
bool checkRecordTables(const unsigned char* attached, std::uint64_t bytes, bool decode, TableSummary* summary,
                       std::string* problem);

}  // namespace pack
