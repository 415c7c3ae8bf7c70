// The extraction directory's index: one file, kIndexName, that the
// launcher keeps in its extraction directory, saying which launcher made
// the tree, whether the tree was complete, and for every record of the
// archive its file's name, size and stored checksum and the stamp the file
// system gave the file once it was written or checked. A start that trusts
// stamps (ReuseCheck::kStamp) leaves a file alone without reading it when
// a folder's listing shows it with the index's size and stamp; the stamp
// also marks the file as the launcher's own: a file of that name with
// another stamp is no longer the one the launcher put there.
//
//   index   = "ORIX" + version (u16 LE) + flags (u16 LE)
//             + application identity + archive identity (kIdentityBytes each)
//             + version identifier units (u16 LE) + those UTF-16LE units
//             + record count (u32 LE) + entry * count
//             + CRC-32 of every byte before it (u32 LE)
//   entry   = name units (u16 LE) + those UTF-16LE units (no 0 unit)
//             + size (u64 LE) + stored checksum (u32 LE)
//             + last-write time (u64 LE) + change time (u64 LE) + file id (u64 LE)
//
// Entries stand in the archive's record order. Times are the file system's
// 100-ns counts since 1601, the file id its 64-bit one; a stamp of zeros
// says the file's stamp is not known. The index is read with the care given
// to a stranger's data (it lies in a folder others may write): every size
// is bounded, every name is one that stays below the extraction directory,
// and nothing is taken from it before its layout and checksum hold.
// Portable C++, no Windows calls; writers put the bytes into a buffer of
// their own, so that the launcher needs no allocation it can't fail
// softly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/attached_format.h"
#include "format/launcher_identity.h"
#include "format/outcome.h"

namespace format {

// The index's name in the extraction directory, and the name it is written
// under before it takes that one. No packed file may have a top-level name
// beginning with kIndexNamePrefix (the packer refuses one), so the index
// never stands where an application file should, and an application file
// never where the index goes.
constexpr char16_t kIndexName[] = u".ormix-index";
constexpr char16_t kIndexTemporaryName[] = u".ormix-index.new";
constexpr char16_t kIndexNamePrefix[] = u".ormix-index";
// Whether the top-level part of `name` (`units` units) begins with
// kIndexNamePrefix, ASCII letters in either case.
bool nameTakenByIndex(const char16_t* name, std::size_t units);

constexpr unsigned char kIndexMagic[4] = {'O', 'R', 'I', 'X'};
constexpr std::uint16_t kIndexVersion = 1;
// Flag: every record's file matched its record when the index was written.
// An index without it names the launcher that was writing the tree, and
// vouches for no file.
constexpr std::uint16_t kIndexComplete = 1;

// Bounds. A version identifier of at most kMaxVersionUnits UTF-16 units
// (no 0 unit stored, none counted); at most kMaxIndexRecords entries; the
// whole index at most kMaxIndexBytes bytes. A larger tree keeps no index.
constexpr std::size_t kMaxVersionUnits = 32;
constexpr std::uint32_t kMaxIndexRecords = 1u << 20;
constexpr std::uint64_t kMaxIndexBytes = 128ull << 20;

// Magic, version, flags, both identities, the version identifier's length;
// then its units; then the count.
constexpr std::size_t kIndexFixedBytes = 4 + 2 + 2 + 2 * kIdentityBytes + 2 + 4;
constexpr std::size_t kIndexChecksumBytes = 4;
// Name length, size, stored checksum, the stamp's three fields.
constexpr std::size_t kIndexEntryFixedBytes = 2 + 8 + 4 + 8 + 8 + 8;

struct FileStamp {
  std::uint64_t lastWriteTime = 0;
  std::uint64_t changeTime = 0;
  std::uint64_t fileId = 0;
  bool known() const { return lastWriteTime != 0 || changeTime != 0 || fileId != 0; }
  bool operator==(const FileStamp& o) const {
    return lastWriteTime == o.lastWriteTime && changeTime == o.changeTime && fileId == o.fileId;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

struct IndexHeader {
  bool complete = false;
  Identity application{};
  Identity archive{};
  char16_t version[kMaxVersionUnits] = {};
  std::size_t versionUnits = 0;
  std::uint32_t count = 0;
};

struct IndexEntry {
  std::size_t nameUnits = 0;
  std::uint64_t size = 0;
  std::uint32_t storedChecksum = 0;
  FileStamp stamp;
};

// --- Writing, into the caller's buffer ---

// The bytes of the header, of an entry with a name of `nameUnits` units,
// and of a whole index: header + entries + checksum.
std::size_t indexHeaderBytes(const IndexHeader& header);
inline std::size_t indexEntryBytes(std::size_t nameUnits) { return kIndexEntryFixedBytes + 2 * nameUnits; }

// Each writes its bytes at `at` and returns the byte after them.
unsigned char* putIndexHeader(unsigned char* at, const IndexHeader& header);
unsigned char* putIndexEntry(unsigned char* at, const char16_t* name, const IndexEntry& entry);
// The checksum of the `bytes` bytes before it, at bytes + `bytes`.
void sealIndex(unsigned char* index, std::size_t bytes);
// A whole index that readIndex found sound (`bytes` bytes, checksum
// included) made the same index without kIndexComplete, sealed again: what a
// start that removes a version writes before it removes any file, so that
// the entries still say which files are the launcher's while the index
// vouches for none of them.
void markIndexIncomplete(unsigned char* index, std::size_t bytes);

// The whole index of `records` (their count is the header's), for the
// host side (tools, tests, the fuzzer); on the functions above.
struct IndexRecord {
  std::u16string name;
  IndexEntry entry;  // its nameUnits is the name's
};
std::string encodeIndex(const IndexHeader& header, const std::vector<IndexRecord>& records);

// --- Reading ---

// readIndex says kOk for a sound index (its fields are then set), or one of
// the kIndex* codes.

struct IndexView {
  IndexHeader header;
  const unsigned char* entries = nullptr;  // the first entry (in the caller's bytes)
  std::uint64_t entriesBytes = 0;
};

// Checks the whole index (bounds, layout, every name, checksum) before
// saying kOk, so that its entries can then be read without checks.
Code readIndex(const unsigned char* bytes, std::uint64_t size, IndexView* view);

// One entry of an index that was read: its name into `name` (kNameUnits
// units, NUL-terminated). `offset` starts at 0 and moves past the entry.
// False when the entry no longer lies within the entries (the bytes changed
// since readIndex checked them).
bool readIndexEntry(const IndexView& view, std::uint64_t* offset, char16_t* name, IndexEntry* entry);

}  // namespace format
