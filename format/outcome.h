// The one vocabulary of outcomes for everything in format/: every check,
// reader and writer here says how it went with a Code from the one enum
// below, and where there is more to say (which part of a record, which
// record or unit) with an Outcome around it. outcomeName gives each code its
// one wording, from one table; callers (the launcher, the packer, the fuzzer,
// the benchmarks) turn an outcome into their own words where they report
// it. Plain values, no allocation: the launcher's record loop returns them
// on every step.
#pragma once

#include <cstdint>

namespace format {

enum Code : unsigned char {
  kOk = 0,

  // Record names (name_rules.h).
  kNameEmpty,          // no units at all
  kNameTooLong,        // more than kMaxNameUnits units
  kNameHasNul,         // a 0 unit inside would end the name early
  kNameAbsolute,       // starts with a backslash
  kNameHasDrive,       // "X:" at the start
  kNameHasDotDot,      // a ".." part would leave the extraction directory
  kNameHasEmptyPart,   // two backslashes in a row, or a trailing one
  kNameHasBadChar,     // a control character (below U+0020) or one of
                       // < > : " / | ? * that no Windows file name holds
                       // (':' would also name a stream of a file, '/'
                       // would start a folder where the launcher makes none)
  kNameHasDroppedEnd,  // a part ends in a dot or a space ("a.", "a ",
                       // "...", "."): Windows drops them, so the file made
                       // is another one, or ".." once resolved again
  kNameIsDevice,       // a part Windows takes for a device: CON, PRN, AUX,
                       // NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (their
                       // superscript digits 1-3 included), alone or with an
                       // extension ("nul.txt"), in any case

  // Record tables (record_table.h).
  kTableNone,         // not a table: no skippable frame with the table's magics
  kTableCut,          // the frame's stated size passes the available bytes
  kTableBadVersion,   // a table of another version, or with flags this one doesn't know
  kTableBadLayout,    // entries that don't fill the payload exactly as the count says,
                      // an empty name or one with no end within kNameUnits units,
                      // more than kMaxTableRecords records, sizes past 2^64
  kTableBadChecksum,  // the payload's CRC-32 doesn't match

  // The data frame after a record table (record_table.h).
  kTableFrameMissing,       // no data frame follows (a skippable frame, other bytes, nothing)
  kTableFrameSizeWrong,     // its compressed size differs from the table's, or it is cut short
  kTableFrameContentWrong,  // it declares no content size, or one other than the table's

  // Extraction directory indexes (dir_index.h).
  kIndexNotIndex,     // too short for the header, or not "ORIX"
  kIndexBadVersion,   // another version, or flags this one doesn't know
  kIndexBadLayout,    // entries that don't fill the bytes exactly as the count says, a
                      // version identifier or count past its bound, a name that is
                      // empty, too long, or leaves the extraction directory
  kIndexTooLarge,     // more than kMaxIndexBytes bytes
  kIndexBadChecksum,  // the CRC-32 doesn't match

  // Extraction spec templates (spec_template.h).
  kSpecEmpty,       // nothing at all: files would land at the root of the current drive
  kSpecTooLong,     // more than kMaxSpecTemplateUnits units
  kSpecHasNul,      // a NUL unit would end the template early
  kSpecStrayClose,  // "}" with no placeholder open
  kSpecEmptyKey,    // "{}"
  kSpecUnknownKey,  // "{USER}" or a misspelt key

  // The extraction spec's slot in a launcher stub's bytes (spec_slot.h).
  kSlotMissing,    // no marker: not a launcher stub
  kSlotAmbiguous,  // more than one marker: which one the launcher reads is unknowable
  kSlotTruncated,  // the marker sits too close to the end for the slot's text

  // Reading records from attached data (record_reader.h, record_cursor.h,
  // attached_scan.h). kRecord and kEnd are no failures.
  kRecord,        // a record's name (and, for the cursor, its size and stored checksum) was read
  kEnd,           // the lone 0 unit of the end record was read
  kBadHeader,     // shorter than the header, or not "VOQ"
  kNoMemory,      // the stream's buffer or decompression context
  kDecodeFailed,  // the stream could not deliver the next bytes (the Part says of what)
  kNameOverflow,  // a name with no 0 unit within kNameUnits units; nothing stored past it
  kPastContents,  // more contents asked for than the record has left
  kLimitReached,  // the caller's bound on decoded bytes came first
  kStopped,       // a caller's function asked to stop

  // Why the stream could not deliver, after kDecodeFailed (cursorDecodeStop).
  kZstdError,         // zstd refused the data (stream.lastResult is the error)
  kNoInput,           // there is no compressed data after the header
  kEndedAfterFrame,   // the compressed data ended between frames
  kEndedInsideFrame,  // the compressed data ended inside a frame

  // Writing attached data (record_writer.h).
  kSourceUnreadable,  // the source could not give a record's contents
  kSourceChanged,     // a record's contents were not as long as announced
  kArchiveTooLarge,   // the attached data would pass the limit
  kCompressFailed,    // zstd refused, or memory ran out

  kCodeCount  // not a code: how many there are
};

// The part of the data an outcome concerns, where its code alone doesn't say.
enum Part : unsigned char {
  kPartWhole = 0,  // the data as a whole, or nothing more to say
  kPartName,       // a record's name (or the end record, which would stand there)
  kPartFields,     // a record's size and stored checksum
  kPartContents,   // a record's contents
};

// Eight bytes, so that it comes back in a register.
struct Outcome {
  Code code = kOk;
  Part part = kPartWhole;
  // What the code says it is, where it says (a record's index, 0 else).
  // Attached data lies in a resource, whose size is a 32-bit count, so any
  // index into it fits.
  std::uint32_t at = 0;
  bool ok() const { return code == kOk; }
};
static_assert(sizeof(Outcome) == 8, "an outcome fits a register");

// The code's wording, as messages end with it ("... cannot be packed:
// <wording>"); never null.
const char* outcomeName(Code code);

}  // namespace format
