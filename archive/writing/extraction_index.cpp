// The extraction directory's index over one start (see extraction_index.h).
#include "archive/writing/extraction_index.h"

#include <cstdlib>
#include <cstring>

#include "archive/writing/folder_stamps.h"
#include "archive/writing/index_file.h"
#include "base/bounded_text.h"
#include "base/fatal.h"
#include "base/growing_array.h"
#include "format/dir_index.h"
#include "format/table_walk.h"

namespace launcher {

namespace {
void add(RecordList& list, std::uint64_t record, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
         std::uint32_t storedChecksum) {
  if (list.failed) return;
  if (list.count >= format::kMaxIndexRecords ||
      !growArray(reinterpret_cast<void**>(&list.items), &list.capacity, list.count + 1, sizeof(Listed)) ||
      !growArray(reinterpret_cast<void**>(&list.names), &list.nameCapacity, list.nameUnits + nameUnits,
                 sizeof(char16_t))) {
    list.failed = true;
    return;
  }
  std::memcpy(list.names + list.nameUnits, name, nameUnits * sizeof(char16_t));
  list.items[list.count++] = {record, list.nameUnits, nameUnits, size, storedChecksum, false};
  list.nameUnits += nameUnits;
}

void release(RecordList& list) {
  std::free(list.items);
  std::free(list.names);
  list = RecordList();
}

bool sameUnits(const char16_t* a, const char16_t* b, std::size_t units) {
  return std::memcmp(a, b, units * sizeof(char16_t)) == 0;
}

bool racy(const format::FileStamp& stamp, std::uint64_t indexWritten) {
  if (indexWritten < kRacyStampTicks) return true;
  const std::uint64_t trusted = indexWritten - kRacyStampTicks;
  return stamp.lastWriteTime >= trusted || stamp.changeTime >= trusted;
}

// The entries of the index `view` (one of this launcher's, complete) and
// which of their files a listing shows as the index has them.
void vouchFromListing(ExtractionIndex* x, const format::IndexView& view, std::uint64_t indexWritten) {
  RecordList& list = x->vouched;
  format::FileStamp* stamps =
      static_cast<format::FileStamp*>(std::malloc((view.header.count + 1) * sizeof(format::FileStamp)));
  if (stamps == nullptr) return;
  std::uint64_t offset = 0;
  char16_t name[format::kNameUnits];
  for (std::uint32_t i = 0; i < view.header.count && !list.failed; ++i) {
    format::IndexEntry entry;
    if (!format::readIndexEntry(view, &offset, name, &entry)) {
      list.failed = true;
      break;
    }
    add(list, i, name, entry.nameUnits, entry.size, entry.storedChecksum);
    stamps[i] = entry.stamp;
  }
  StampedFile* files =
      list.failed ? nullptr : static_cast<StampedFile*>(std::malloc((list.count + 1) * sizeof(StampedFile)));
  if (files == nullptr) {
    std::free(stamps);
    release(list);
    return;
  }
  for (std::size_t i = 0; i < list.count; ++i) {
    files[i] = {list.names + list.items[i].nameAt, list.items[i].nameUnits, false, 0, {}};
  }
  // The temporary file of a start cut short while writing the index, looked
  // for in the same listing.
  const std::size_t temporaryUnits = sizeof format::kIndexTemporaryName / sizeof(char16_t) - 1;
  files[list.count] = {format::kIndexTemporaryName, temporaryUnits, false, 0, {}};
  bool every = listFolderStamps(&x->listing, x->directory, files, list.count + 1);
  for (std::size_t i = 0; i < list.count; ++i) {
    Listed& item = list.items[i];
    const StampedFile& f = files[i];
    item.vouched = stampHolds(f, item.size, stamps[i], indexWritten);
    every = every && item.vouched;
  }
  if (files[list.count].found) removeIndexTemporary(x->directory);
  x->allVouched = every;
  std::free(files);
  std::free(stamps);
}

// The archive's records for the index: from the record tables, each taken
// from what the extraction loop read where it read it; or, when the tables
// don't cover the archive, what the loop read, if that was every record.

// A table's entry, or the record the loop read in its place. A record read
// under another name or size than its table's entry says the tables don't
// tell this archive's records (one miscounts them): the walk stops.
bool takeFromTable(void* context, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                   std::uint32_t storedChecksum) {
  IndexMerge& merge = *static_cast<IndexMerge*>(context);
  const RecordList& read = *merge.read;
  const std::uint64_t record = merge.record++;
  while (merge.nextRead < read.count && read.items[merge.nextRead].record < record) ++merge.nextRead;
  if (merge.nextRead < read.count && read.items[merge.nextRead].record == record) {
    const Listed& r = read.items[merge.nextRead];
    if (r.nameUnits != nameUnits || r.size != size || !sameUnits(read.names + r.nameAt, name, nameUnits)) {
      return false;
    }
    add(*merge.out, record, read.names + r.nameAt, r.nameUnits, r.size, r.storedChecksum);
  } else {
    add(*merge.out, record, name, nameUnits, size, storedChecksum);
  }
  return !merge.out->failed;
}

bool archiveRecords(ExtractionIndex* x, bool everyRecordRead, RecordList* out) {
  IndexMerge& merge = x->merge;
  merge.read = &x->read;
  merge.out = out;
  merge.record = 0;
  merge.nextRead = 0;
  if (!x->read.failed && x->attached != nullptr && x->attachedSize > format::kHeaderBytes &&
      format::visitLaterTables(x->attached + format::kHeaderBytes, x->attachedSize - format::kHeaderBytes, merge.name,
                               takeFromTable, &merge)) {
    return true;
  }
  release(*out);
  if (!everyRecordRead || x->read.failed) return false;
  const RecordList& read = x->read;
  for (std::size_t i = 0; i < read.count; ++i) {
    if (read.items[i].record != i) return false;
    add(*out, i, read.names + read.items[i].nameAt, read.items[i].nameUnits, read.items[i].size,
        read.items[i].storedChecksum);
  }
  return !out->failed;
}

format::IndexHeader headerFor(const ExtractionIndex* x, bool complete, std::uint32_t count) {
  format::IndexHeader h;
  h.complete = complete;
  h.application = x->settings.application;
  h.archive = x->settings.archive;
  const std::u16string version = format::versionIdentifier(x->settings.archive);
  for (std::size_t i = 0; i < version.size() && i < format::kMaxVersionUnits; ++i) h.version[i] = version[i];
  h.versionUnits = version.size() < format::kMaxVersionUnits ? version.size() : format::kMaxVersionUnits;
  h.count = count;
  return h;
}

// The index of `records` with the stamps in `files` (one each), or an
// incomplete one without records, sealed, in a buffer the caller frees;
// null when it would be too large or memory can't be had.
unsigned char* encodeIndexOf(const ExtractionIndex* x, const RecordList* records, const StampedFile* files,
                             std::size_t* size) {
  const std::uint32_t count = records != nullptr ? static_cast<std::uint32_t>(records->count) : 0;
  const format::IndexHeader header = headerFor(x, records != nullptr, count);
  std::uint64_t bytes = format::indexHeaderBytes(header) + format::kIndexChecksumBytes;
  for (std::uint32_t i = 0; i < count; ++i) bytes += format::indexEntryBytes(records->items[i].nameUnits);
  if (bytes > format::kMaxIndexBytes) return nullptr;
  auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(bytes)));
  if (buffer == nullptr) return nullptr;
  unsigned char* at = format::putIndexHeader(buffer, header);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Listed& r = records->items[i];
    format::IndexEntry entry;
    entry.nameUnits = r.nameUnits;
    entry.size = r.size;
    entry.storedChecksum = r.storedChecksum;
    // A file the listing did not show as the record has it has no stamp:
    // the index does not count it as the launcher's own.
    if (files[i].found && files[i].size == r.size) entry.stamp = files[i].stamp;
    at = format::putIndexEntry(at, records->names + r.nameAt, entry);
  }
  const std::size_t sealed = static_cast<std::size_t>(at - buffer);
  format::sealIndex(buffer, sealed);
  *size = sealed + format::kIndexChecksumBytes;
  return buffer;
}
}  // namespace

bool stampHolds(const StampedFile& listed, std::uint64_t size, const format::FileStamp& stamp,
                std::uint64_t indexWritten) {
  return listed.found && listed.size == size && listed.stamp == stamp && stamp.known() && !racy(stamp, indexWritten);
}

bool contentsStampHolds(const StampedFile& listed, std::uint64_t size, const format::FileStamp& stamp,
                        std::uint64_t indexWritten) {
  return listed.found && listed.size == size && listed.stamp.lastWriteTime == stamp.lastWriteTime &&
         listed.stamp.fileId == stamp.fileId && stamp.known() && indexWritten >= kRacyStampTicks &&
         stamp.lastWriteTime < indexWritten - kRacyStampTicks;
}

bool indexFolderIsNew(const ExtractionIndex* x) { return x->keeps && !x->foundOwn; }

void indexNoteLinked(ExtractionIndex* x, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                     std::uint64_t size, std::uint32_t storedChecksum, bool linked) {
  if (!x->keeps || x->foundOwn || x->settings.reuseCheck != format::ReuseCheck::kStamp) return;
  RecordList& list = x->vouched;
  if (list.failed || list.count != record) {
    list.failed = true;  // out of order: vouches for nothing
    return;
  }
  add(list, record, name, nameUnits, size, storedChecksum);
  if (!list.failed) list.items[list.count - 1].vouched = linked;
}

void beginExtractionIndex(ExtractionIndex* x, const wchar_t* directory, const format::LauncherSettings& settings,
                          const unsigned char* attached, std::uint64_t attachedSize) {
  x->directory = directory;
  x->settings = settings;
  x->attached = attached;
  x->attachedSize = attachedSize;
  x->keeps = settings.identified;
  if (!x->keeps) return;
  unsigned char* bytes = nullptr;
  std::uint64_t size = 0, written = 0;
  if (!readIndexFile(directory, &bytes, &size, &written)) return;
  format::IndexView view;
  x->foundSound = format::readIndex(bytes, size, &view) == format::kOk;
  x->foundOwn = x->foundSound && view.header.complete && view.header.application == settings.application &&
                view.header.archive == settings.archive;
  if (x->foundOwn && settings.reuseCheck == format::ReuseCheck::kStamp) vouchFromListing(x, view, written);
  std::free(bytes);
}

bool indexVouches(const ExtractionIndex* x, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                  std::uint64_t size, std::uint32_t* checksum) {
  const RecordList& list = x->vouched;
  if (record >= list.count) return false;
  const Listed& item = list.items[record];
  if (!item.vouched || item.nameUnits != nameUnits || item.size != size ||
      !sameUnits(list.names + item.nameAt, name, nameUnits)) {
    return false;
  }
  *checksum = item.storedChecksum;
  return true;
}

void indexNoteRecord(ExtractionIndex* x, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                     std::uint64_t size, std::uint32_t storedChecksum) {
  if (x->keeps) add(x->read, record, name, nameUnits, size, storedChecksum);
}

void indexBeforeWrite(ExtractionIndex* x) {
  if (x->wrote) return;
  x->wrote = true;
  // An index found here no longer describes the tree once a file changes:
  // an incomplete one takes its place, naming this launcher and vouching
  // for nothing. (A folder without a sound index has none to replace.)
  if (!x->keeps || !x->foundSound) return;
  std::size_t size = 0;
  unsigned char* incomplete = encodeIndexOf(x, nullptr, nullptr, &size);
  // Flushed: the index it replaces must not outlive a power loss that the
  // changed files' new stamps might not (it would vouch for them again).
  const bool marked = incomplete != nullptr && writeIndexFile(x->created, x->directory, incomplete, size, true);
  std::free(incomplete);
  if (marked) return;
  // The old index, left as it is, would vouch for files this start is
  // about to change: it goes, and where even that fails (another program
  // holds it open without delete sharing) the start writes nothing.
  wchar_t indexPath[kPathUnits];
  if (!removeIndexFile(x->directory, indexPath)) fatalOpenFailed(indexPath, lastError());
}

void listExtractionIndex(ExtractionIndex* x, bool everyRecordRead) {
  if (!x->keeps) return;
  const bool stamps = x->settings.reuseCheck == format::ReuseCheck::kStamp;
  if (x->wrote || !x->foundOwn || (stamps && !x->allVouched)) {
    RecordList records;
    StampedFile* files = nullptr;
    bool ok = archiveRecords(x, everyRecordRead, &records);
    // An archive holding a name the index takes (only another writer's
    // launcher can: pack refuses one) gets no index: writing it would
    // change an application file.
    for (std::size_t i = 0; ok && i < records.count; ++i) {
      ok = !format::nameTakenByIndex(records.names + records.items[i].nameAt, records.items[i].nameUnits);
    }
    if (ok) files = static_cast<StampedFile*>(std::malloc((records.count + 1) * sizeof(StampedFile)));
    if (files != nullptr) {
      for (std::size_t i = 0; i < records.count; ++i) {
        files[i] = {records.names + records.items[i].nameAt, records.items[i].nameUnits, false, 0, {}};
      }
      if (listFolderStamps(&x->listing, x->directory, files, records.count)) {
        x->pending = encodeIndexOf(x, &records, files, &x->pendingBytes);
      }
    }
    std::free(files);
    release(records);
  }
  release(x->read);
}

void writeExtractionIndex(ExtractionIndex* x) {
  if (x->pending == nullptr) return;
  // Not flushed: right after a tree's writing, a flush of one small file
  // costs what the file system does to keep its order, on a journal that
  // orders data before metadata (ext4's default, under Wine) the whole
  // tree's data written out first, and the launcher's exit (a short
  // command's end) waits for it. Nothing needs it: a power loss that leaves
  // the name over data never written leaves an index whose magic or
  // checksum fails, which the next start takes as none (it checks contents
  // and writes the index again).
  writeIndexFile(x->created, x->directory, x->pending, x->pendingBytes, false);
  std::free(x->pending);
  x->pending = nullptr;
}

}  // namespace launcher
