// The launcher's one pass over the archive: the format's record cursor
// (format/record_cursor.h) with every outcome other than a record, the end
// record or the contents asked for turned into its fatal report, and the
// compressed pages the decoder has taken handed back to the system behind
// it (page_release.h), and its window faulted in ahead of it
// (window_prefault.h). Opened after the console handler is registered,
// read by the extraction loop, closed after the child has started; all on
// the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/reading/frames_ahead.h"
#include "archive/reading/window_prefault.h"
#include "format/record_cursor.h"

namespace launcher {

// The pass of one start (in the extraction, in static storage). Its fields
// are archive_reader.cpp's; the current record is asked of the cursor
// through the format's functions (currentRecord).
struct ArchiveReader {
  format::RecordCursor cursor;
  // The first compressed byte whose page is still in the working set.
  const unsigned char* unreleased;
};

// Checks the header of the attached data (`bytes` may be null for none) and
// opens the stream over its frames, its window prepared by `prefault`.
// "Error, couldn't find attached data header." for a missing, short or
// wrong header; "Error, couldn't allocate memory." when the stream's buffer
// or context can't be had.
void openArchive(ArchiveReader* r, Prefault* prefault, const unsigned char* bytes, std::uint64_t size);

// From here on, data frames whose record table and existing files all hold
// are stepped over without decoding (format/frame_step.h); `files` gives the
// checksum of the existing file for a record.
void setExistingFiles(ArchiveReader* r, const format::ExistingFiles& files);

// Reads the next record's name, size and stored checksum: false at the end
// record; "Error, couldn't decode attached data." when they can't be read.
bool nextRecord(ArchiveReader* r);

// The record nextRecord read, for the format's cursor functions
// (format::cursorName, cursorSize, ...).
inline const format::RecordCursor& currentRecord(const ArchiveReader* r) { return r->cursor; }

// Whether the current record's existing file has its stored checksum (see
// format::cursorExistingMatches), after setExistingFiles.
bool existingFileMatches(const ArchiveReader* r);

// The next of the current record's contents, lent where the decoder put
// them (format::cursorLend): at least one byte and at most `most` (not 0,
// not more than the record has left), at stream position `*position`; or
// "Error, couldn't decode attached data.".
std::size_t lendContents(ArchiveReader* r, std::uint64_t most, const unsigned char** bytes, std::uint64_t* position);

// From here on, before the decoder writes over bytes it lent, it calls
// `borrower`'s wait with the stream position up to which it needs them back
// (see format::StreamLender).
void lendDecodedBytesTo(ArchiveReader* r, const format::StreamLender& borrower);

// From here on, on `processors` processors, the frames that record tables
// announce are decoded side by side by threads of their own
// (frames_ahead.h), whose state `ahead` holds; `release` tells when the
// writer is done with lent bytes; `verdicts` (null on a first start) which
// frames an update decodes and up to where. Nothing changes on one
// processor.
void decodeFramesSideBySide(ArchiveReader* r, FramesAhead* ahead, unsigned processors, const AheadRelease& release,
                            const AheadVerdicts& verdicts);

// The compressed span of the archive's frames (after the attached data's
// header), `*bytes` long, as the record tables' walks take it.
const unsigned char* archiveFrames(const ArchiveReader* r, std::uint64_t* bytes);

// The archive's first record's name and its length (see
// format::cursorFirstName), or null when no record was met.
const char16_t* firstRecordName(const ArchiveReader* r, std::size_t* units);

// Whether the pass read every record of the archive: it stepped over no
// frame and stopped decoding none before its end.
bool everyRecordRead(const ArchiveReader* r);

void closeArchive(ArchiveReader* r);

}  // namespace launcher
