// Linking a new version's files from its siblings (see version_links.h).
#include "archive/versions/version_links.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "archive/writing/directories.h"
#include "archive/writing/index_file.h"
#include "base/growing_array.h"
#include "archive/writing/link_calls.h"
#include "archive/writing/target_path.h"
#include "format/table_walk.h"

namespace launcher {

namespace {

bool takeRecord(void* context, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                std::uint32_t storedChecksum) {
  VersionLinks& v = *static_cast<VersionLinks*>(context);
  if (v.count >= format::kMaxIndexRecords ||
      !growArray(reinterpret_cast<void**>(&v.records), &v.capacity, v.count + 1, sizeof(LinkRecord)) ||
      !growArray(reinterpret_cast<void**>(&v.names), &v.nameCapacity, v.nameUnits + nameUnits, sizeof(char16_t))) {
    v.failed = true;
    return false;
  }
  std::memcpy(v.names + v.nameUnits, name, nameUnits * sizeof(char16_t));
  v.records[v.count++] = {v.nameUnits, nameUnits, size, storedChecksum, kNotLinked, 0, false};
  v.nameUnits += nameUnits;
  return true;
}

std::uint32_t nameHash(const char16_t* name, std::size_t units) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < units; ++i) h = (h ^ name[i]) * 16777619u;
  return h;
}

// One sibling's index entries, found by name through an open-addressed
// table of twice their count.
struct SiblingEntries {
  format::IndexEntry* entries;
  std::size_t* nameAt;  // each entry's name in `names`
  char16_t* names;
  std::uint32_t* slots;  // entry + 1, 0 for empty
  std::size_t slotCount;
  std::uint32_t count;
};

void releaseEntries(SiblingEntries* e) {
  std::free(e->entries);
  std::free(e->nameAt);
  std::free(e->names);
  std::free(e->slots);
  *e = SiblingEntries{};
}

bool readEntries(const SiblingVersion& sibling, char16_t* name, SiblingEntries* e) {
  *e = SiblingEntries{};
  const std::uint32_t count = sibling.view.header.count;
  e->slotCount = 2 * static_cast<std::size_t>(count) + 1;
  e->entries = static_cast<format::IndexEntry*>(std::malloc((count + 1) * sizeof(format::IndexEntry)));
  e->nameAt = static_cast<std::size_t*>(std::malloc((count + 1) * sizeof(std::size_t)));
  // Names can't hold more units than the index has bytes.
  e->names = static_cast<char16_t*>(std::malloc(static_cast<std::size_t>(sibling.size)));
  e->slots = static_cast<std::uint32_t*>(std::calloc(e->slotCount, sizeof(std::uint32_t)));
  if (e->entries == nullptr || e->nameAt == nullptr || e->names == nullptr || e->slots == nullptr) return false;
  std::uint64_t offset = 0;
  std::size_t used = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!format::readIndexEntry(sibling.view, &offset, name, &e->entries[i])) return false;
    const std::size_t units = e->entries[i].nameUnits;
    std::memcpy(e->names + used, name, units * sizeof(char16_t));
    e->nameAt[i] = used;
    used += units;
    std::size_t slot = nameHash(name, units) % e->slotCount;
    while (e->slots[slot] != 0) slot = (slot + 1) % e->slotCount;
    e->slots[slot] = i + 1;
  }
  e->count = count;
  return true;
}

// The sibling's entry of `name`, or -1.
long long entryOf(const SiblingEntries& e, const char16_t* name, std::size_t units) {
  for (std::size_t slot = nameHash(name, units) % e.slotCount; e.slots[slot] != 0; slot = (slot + 1) % e.slotCount) {
    const std::uint32_t i = e.slots[slot] - 1;
    if (e.entries[i].nameUnits == units && std::memcmp(e.names + e.nameAt[i], name, units * sizeof(char16_t)) == 0) {
      return i;
    }
  }
  return -1;
}

// A failure that says the volume makes no links at all.
bool volumeCantLink(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_NOT_SAME_DEVICE ||
         error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PARAMETER;
}

// Whether the sibling's index is still the one read: a launcher of that
// version that began to write there replaced it by an incomplete one
// first, so an index unchanged after the links were made says no file was
// being rewritten in place when it was linked.
bool indexUnchanged(const SiblingVersion& sibling) {
  unsigned char* bytes = nullptr;
  std::uint64_t size = 0, written = 0;
  if (!readOtherIndexFile(sibling.directory, sibling.size, &bytes, &size, &written)) return false;
  const bool same = size == sibling.size && written == sibling.indexWritten &&
                    std::memcmp(bytes, sibling.bytes, static_cast<std::size_t>(size)) == 0;
  std::free(bytes);
  return same;
}

// Links from sibling `s` the records not yet linked whose file it holds
// unchanged; false once the volume is found unable to link.
bool linkFrom(VersionLinks* v, std::uint32_t s, ExtractionIndex* index, DirectoryCache* directories,
              const wchar_t* directory) {
  const SiblingVersion& sibling = v->siblings.items[s];
  SiblingEntries e;
  bool linking = true;
  std::uint32_t* wanted = nullptr;  // per candidate: its record
  StampedFile* files = nullptr;
  std::size_t candidates = 0;
  if (readEntries(sibling, v->name, &e) && e.count != 0) {
    wanted = static_cast<std::uint32_t*>(std::malloc(v->count * sizeof(std::uint32_t) + 1));
    files = static_cast<StampedFile*>(std::malloc(v->count * sizeof(StampedFile) + 1));
  }
  std::uint32_t* entryFor =
      wanted != nullptr ? static_cast<std::uint32_t*>(std::malloc(v->count * sizeof(std::uint32_t) + 1)) : nullptr;
  if (entryFor != nullptr && files != nullptr) {
    for (std::size_t r = 0; r < v->count; ++r) {
      const LinkRecord& record = v->records[r];
      if (record.sibling != kNotLinked) continue;
      const long long at = entryOf(e, v->names + record.nameAt, record.nameUnits);
      if (at < 0) continue;
      const format::IndexEntry& entry = e.entries[at];
      if (entry.size != record.size || entry.storedChecksum != record.storedChecksum || !entry.stamp.known()) continue;
      wanted[candidates] = static_cast<std::uint32_t>(r);
      entryFor[candidates] = static_cast<std::uint32_t>(at);
      files[candidates] = {v->names + record.nameAt, record.nameUnits, false, 0, {}};
      ++candidates;
    }
  }
  // The sibling's files as its folders' listings show them now.
  if (candidates != 0 && listFolderStamps(&v->listing, sibling.directory, files, candidates)) {
    for (std::size_t c = 0; c < candidates && linking; ++c) {
      LinkRecord& record = v->records[wanted[c]];
      const format::IndexEntry& entry = e.entries[entryFor[c]];
      if (!contentsStampHolds(files[c], entry.size, entry.stamp, sibling.indexWritten)) continue;
      const char16_t* name = v->names + record.nameAt;
      if (!tryBuildPath(v->target, directory, name, record.nameUnits) ||
          !tryBuildPath(v->source, sibling.directory, name, record.nameUnits)) {
        continue;
      }
      indexBeforeWrite(index);
      ensureParentDirectories(directories, v->target);
      std::uint32_t error = 0;
      if (makeHardLink(v->target, v->source, &error) || error == ERROR_ALREADY_EXISTS) {
        // A name already there (a start cut short made it) counts if it is
        // the sibling's very file, as the listing below tells.
        record.sibling = s;
        record.fileId = entry.stamp.fileId;
        record.trusted = stampHolds(files[c], entry.size, entry.stamp, sibling.indexWritten);
      } else if (volumeCantLink(error)) {
        linking = false;
      }
    }
  }
  std::free(wanted);
  std::free(entryFor);
  std::free(files);
  releaseEntries(&e);
  return linking;
}

}  // namespace

std::size_t linkFromSiblings(VersionLinks* v, ExtractionIndex* index, DirectoryCache* directories,
                             const wchar_t* directory, const unsigned char* attached, std::uint64_t attachedSize) {
  v->linked = 0;
  const format::LauncherSettings& settings = index->settings;
  if (!indexFolderIsNew(index) || settings.elevated || attached == nullptr || attachedSize <= format::kHeaderBytes) {
    return 0;
  }
  if (findSiblingVersions(&v->siblings, directory, settings, true) == 0) return 0;
  // The archive's records as its tables tell them; an archive whose tables
  // don't reach its end links nothing (the records' numbers would not be
  // known past them).
  v->count = v->nameUnits = 0;
  v->failed = false;
  const bool whole = format::visitLaterTables(attached + format::kHeaderBytes, attachedSize - format::kHeaderBytes,
                                              v->name, takeRecord, v);
  if (whole && !v->failed) {
    for (std::uint32_t s = 0; s < v->siblings.count; ++s) {
      if (!linkFrom(v, s, index, directories, directory)) break;
    }
  }
  // What the folder now holds: a record counts as linked where its name
  // shows the sibling's file (the same file id and size), and that
  // sibling's index is still the one read.
  bool unchanged[kMaxSiblingVersions];
  for (std::size_t s = 0; s < v->siblings.count; ++s) unchanged[s] = indexUnchanged(v->siblings.items[s]);
  StampedFile* files =
      whole && !v->failed ? static_cast<StampedFile*>(std::malloc(v->count * sizeof(StampedFile) + 1)) : nullptr;
  if (files != nullptr) {
    for (std::size_t r = 0; r < v->count; ++r) {
      files[r] = {v->names + v->records[r].nameAt, v->records[r].nameUnits, false, 0, {}};
    }
    const bool listed = listFolderStamps(&v->listing, directory, files, v->count);
    for (std::size_t r = 0; r < v->count; ++r) {
      const LinkRecord& record = v->records[r];
      const bool linked = listed && record.sibling != kNotLinked && unchanged[record.sibling] && files[r].found &&
                          files[r].size == record.size && files[r].stamp.fileId == record.fileId;
      v->linked += linked ? 1 : 0;
      indexNoteLinked(index, r, v->names + record.nameAt, record.nameUnits, record.size, record.storedChecksum,
                      linked && record.trusted);
    }
  }
  std::free(files);
  std::free(v->records);
  std::free(v->names);
  v->records = nullptr;
  v->names = nullptr;
  v->capacity = v->nameCapacity = 0;
  releaseSiblingVersions(&v->siblings);
  return v->linked;
}

}  // namespace launcher
