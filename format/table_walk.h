// The records a reader has yet to meet, as far as the record tables tell
// them without decoding anything: the rest of the table it stands in, and
// every table after it, each hopped to over its data frame (whose blocks are
// never read). The launcher adds up the bytes a start may still write from
// them before it writes the first, and lists the records of the frames it
// passed over in its extraction directory's index. Portable C++.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/record_table.h"

namespace format {

// Gets each entry's name (NUL-terminated, `nameUnits` long), size and stored
// checksum; false stops the walk.
using EntryVisit = bool (*)(void* context, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                            std::uint32_t storedChecksum);

// The entries of `table` from `offset` (as readTableEntry moves it) on, into
// `name` (kNameUnits units). False when `visit` stopped the walk or an entry
// could no longer be read.
bool visitEntriesFrom(const RecordTable& table, std::uint64_t offset, char16_t* name, EntryVisit visit, void* context);

// The decoded bytes of `table`'s records from its first entry through entry
// `last` (each record's name with its NUL, its size and stored checksum
// fields, its contents), into `*bytes`: where the table's data frame may
// stop being decoded once that entry's file is the last to write. False
// when an entry can't be read.
bool recordBytesThrough(const RecordTable& table, std::uint32_t last, std::uint64_t* bytes);

// The entries of every record table from `at` on (`available` bytes may be
// read there): a table, then the data frame of its stated size, again and
// again, until something else stands there (a frame without a table, the
// trailer, the end of the bytes). Returns whether the walk reached the table
// whose frame ends the archive: only then did it meet every record left.
bool visitLaterTables(const unsigned char* at, std::uint64_t available, char16_t* name, EntryVisit visit,
                      void* context);

}  // namespace format
