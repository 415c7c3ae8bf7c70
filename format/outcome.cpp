// The wording of every outcome code (see outcome.h): one table, in the
// order of the enum.
#include "format/outcome.h"

namespace format {

namespace {
constexpr const char* kNames[] = {
    "ok",
    // Record names.
    "the name is empty",
    "the name is longer than 1023 UTF-16 units",
    "the name holds a NUL character",
    "the name is absolute (starts with a backslash)",
    "the name starts with a drive",
    "the name has a '..' component",
    "the name has an empty component (doubled or trailing backslash)",
    "the name holds a character that Windows file names cannot hold",
    "a part of the name ends in a dot or a space, which Windows drops",
    "a part of the name is a device name on Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9)",
    // Record tables.
    "not a record table",
    "the record table is cut short",
    "the record table is of an unknown version",
    "the record table's entries are malformed",
    "the record table's checksum does not match",
    // The data frame after a record table.
    "no data frame follows the record table",
    "the data frame's compressed size differs from its record table's",
    "the data frame's decoded size differs from its record table's",
    // Extraction directory indexes.
    "not an index",
    "an index of another version",
    "an index whose entries don't hold together",
    "an index larger than any this launcher writes",
    "an index whose checksum fails",
    // Extraction spec templates.
    "the extraction spec is empty",
    "the extraction spec is longer than 4095 UTF-16 units",
    "the extraction spec holds a NUL character",
    "a '}' closes no placeholder",
    "a placeholder has no key ('{}')",
    ("a placeholder names no known key (known: TEMP, PROGRAM, PROGRAM_BASE, PROGRAM_DIR, PID, HOME, CACHE_DIR, "
     "TIME)"),
    // The extraction spec's slot in a launcher stub's bytes.
    "it holds no extraction-spec slot: not a launcher stub",
    "it holds more than one extraction-spec slot marker",
    "its extraction-spec slot is cut short by the end of the file",
    // Reading records from attached data.
    "a record was read",
    "the end record was read",
    "no attached data header",
    "out of memory",
    "the attached data can't be decoded",
    "a name has no end within 1024 UTF-16 units",
    "read past the end of its contents",
    "more decoded bytes than allowed",
    "stopped",
    // Why the stream could not deliver.
    "the compressed data cannot be decoded",
    "there is no compressed data after the header",
    "the compressed data ends before the archive's end record",
    "the compressed data is cut short inside a frame",
    // Writing attached data.
    "a record's contents could not be read",
    "a record's contents were not as long as announced",
    "the attached data would pass its limit",
    "the compressor refused, or memory ran out",
};
static_assert(sizeof kNames / sizeof kNames[0] == kCodeCount, "one wording per code, in the enum's order");
}  // namespace

const char* outcomeName(Code code) { return code < kCodeCount ? kNames[code] : "an unknown outcome"; }

}  // namespace format
