// The stamps of named files below the extraction directory, each folder
// listed once: a listing returns every entry's size, times and file id for
// a small part of what opening the file would cost (under Wine; far more on
// Windows where a scanner looks at each open; docs/performance.md). A
// folder is listed with GetFileInformationByHandleEx(FileIdBothDirectoryInfo)
// on its handle, which gives the change time and the file id too (a
// FindFirstFileExW listing has neither); GetFileInformationByHandle is
// never used, since under Wine one call costs more than listing a whole
// folder of entries (bench/results/). On two
// processors or more a helper thread lists folders beside the main thread,
// each folder by whichever takes it first: a listing's cost under Wine lies
// mostly in the calls each entry's fields take, which two threads make side
// by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "base/threads.h"
#include "format/dir_index.h"

namespace launcher {

// One listing call fills this much; a folder of more entries takes more
// calls.
constexpr std::size_t kListingBytes = 64 << 10;

// One thread's buffers for listing folders.
struct FolderLister {
  alignas(8) unsigned char entries[kListingBytes];
  wchar_t path[kPathUnits];  // the folder being listed
};

struct StampedFile;

// The listings of many folders (the index's, in the extraction): the
// folders (runs of `order` whose files share one) handed out one at a time
// to whichever thread asks first, and each thread's buffers. The main
// thread's until listFolderStamps returns; the helper takes folders only
// through `next`. Its fields are folder_stamps.cpp's.
struct FolderListing {
  const wchar_t* directory;
  std::size_t directoryUnits;
  StampedFile* files;
  const std::uint32_t* order;
  const std::size_t* folderStarts;  // folders + 1 entries: where each folder's run begins in `order`
  std::size_t folders;
  Atomic<std::uint32_t> next;
  Thread helper;
  FolderLister main;
  FolderLister second;
};

// A file below the directory: its relative name (backslashes between its
// parts), and what a listing found of it.
struct StampedFile {
  const char16_t* name;
  std::size_t nameUnits;
  bool found;  // listed as a plain file: neither a folder nor a link
  std::uint64_t size;
  format::FileStamp stamp;
};

// Sets `found`, `size` and `stamp` of every one of `files` below
// `directory`. A folder that is missing or can't be listed leaves its files
// not found. Names are matched unit for unit, as the archive holds them.
// False, every file not found, when the working memory can't be had.
bool listFolderStamps(FolderListing* listing, const wchar_t* directory, StampedFile* files, std::size_t count);

}  // namespace launcher
