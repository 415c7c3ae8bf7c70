// The extraction directory's index (format/dir_index.h) over one start: the
// one owner of its state. At the start it reads the index the folder holds;
// with the stamp check (ReuseCheck::kStamp) and an index that is sound, of
// this application and archive, and complete, it lists each folder of the
// tree once and vouches for every file whose size and stamp are the
// index's and whose times lie far enough before the index's own writing;
// the reuse check takes a vouched file as in place without opening it
// (indexVouches), and checks every other file by its contents. Before the
// start writes its first file, an index found there is replaced by one
// marked incomplete, which vouches for nothing, so that a start cut short
// can't leave an index describing files it has since changed. Once every
// file is written and closed, a start that wrote a file, found no index of
// its own, or checked any file by its contents writes the index anew: the
// archive's records (read by the extraction loop, or from the record tables
// of the frames it passed over) with the stamps a listing of their folders
// gives now.
//
// A launcher without identities (a stub built with CMake alone) keeps no
// index. Failures of the index are never the start's: a start that can't
// read, list or write it checks contents, and the next start does again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/launcher_settings.h"

namespace launcher {

// A file whose last-write or change time lies within this many 100-ns
// units before the index's own last-write time (or after it) is not
// vouched for: a change made within the same tick of the file system's
// clock as the stamp was taken (2 s on FAT, a scheduler tick on NTFS) would
// leave the stamp as it was.
constexpr std::uint64_t kRacyStampTicks = 30000000;  // 3 s

// At the start, under the extraction lock, before anything is checked or
// written; `directory` and `attached` (the whole attached data, `attachedSize`
// bytes) stay as they are until finishExtractionIndex.
void beginExtractionIndex(const wchar_t* directory, const format::LauncherSettings& settings,
                          const unsigned char* attached, std::uint64_t attachedSize);

// Whether the index vouches for record `record`'s file (its archive index,
// name and size as the record or its table entry gives them): then
// `*checksum` is the stored checksum the index holds for it. Any thread.
bool indexVouches(std::uint64_t record, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                  std::uint32_t* checksum);

// Every record the extraction loop reads, in order (main thread).
void indexNoteRecord(std::uint64_t record, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                     std::uint32_t storedChecksum);

// Before the start hands its first file to be written, and before each
// after (main thread).
void indexBeforeWrite();

// Once every file is written and closed, still under the lock.
// `everyRecordRead`: the extraction loop read every record of the archive
// (it passed over no frame).
void finishExtractionIndex(bool everyRecordRead);

}  // namespace launcher
