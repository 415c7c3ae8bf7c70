// The seed indexes (see index_seeds.h), small enough to stay well under
// the fuzzer's input length.
#include "fuzz/index_seeds.h"

#include "format/attached_format.h"
#include "format/dir_index.h"
#include "format/launcher_identity.h"

namespace indexseeds {
namespace {

// Builds a header whose archive and application identities are the same on every call; only the
// complete flag and the version differ. A version longer than kMaxVersionUnits is cut to that many
// units, and versionUnits then holds the bound.
format::IndexHeader header(bool complete, const std::u16string& version) {
  format::IndexHeader h;
  h.complete = complete;
  h.application = format::applicationIdentity(u"{CACHE_DIR}\\app\\{VERSION}");
  static const char kArchive[] = "VOQ seed";
  // The - 1 keeps the literal's terminating 0 out of the identity.
  h.archive = format::archiveIdentity(kArchive, sizeof kArchive - 1);
  for (std::size_t i = 0; i < version.size() && i < format::kMaxVersionUnits; ++i) h.version[i] = version[i];
  h.versionUnits = version.size() < format::kMaxVersionUnits ? version.size() : format::kMaxVersionUnits;
  return h;
}

format::IndexRecord record(const std::u16string& name, std::uint64_t size, std::uint32_t checksum, std::uint64_t time,
                           std::uint64_t id) {
  format::IndexRecord r;
  r.name = name;
  r.entry.size = size;
  r.entry.storedChecksum = checksum;
  r.entry.stamp.lastWriteTime = time;
  r.entry.stamp.changeTime = time + 7;
  r.entry.stamp.fileId = id;
  return r;
}

}  // namespace

std::vector<IndexSeed> makeIndexSeeds() {
  // The inner header is built only for its archive identity, from which the version is derived.
  const format::IndexHeader complete = header(true, format::versionIdentifier(header(true, u"").archive));
  // The times are those of early 2027 in the file system's 100-ns counts.
  const std::uint64_t t = 134123456789012345ull;
  // Edge values: a size of 1 << 33 needs more than 32 bits, and U+1F600 takes two UTF-16 units.
  std::vector<format::IndexRecord> tree = {
      record(u"app.exe", 181248, 0x1c291ca3u, t, 0x0001000000000101ull),
      record(u"lib\\core.dll", 65536, 0x00000000u, t + 1, 0x0001000000000102ull),
      record(u"lib\\deep\\er\\leaf.bin", 0, 0, t + 2, 0x0001000000000103ull),
      record(u"d\u00fcr\\\U0001F600.txt", 12, 0xdeadbeefu, t + 3, 0x0001000000000104ull),
      record(u"data\\unknown-stamp.pak", 1ull << 33, 0x89abcdefu, 0, 0),
  };
  // record() made changeTime 0 + 7 here, so the whole stamp is replaced. This relies on the
  // unknown-stamp record staying last.
  tree.back().entry.stamp = format::FileStamp{};
  // Four units of folders, then x up to exactly kMaxNameUnits.
  std::u16string longest = u"a\\b\\";
  while (longest.size() < format::kMaxNameUnits) longest += u'x';
  const std::u16string longestVersion(format::kMaxVersionUnits, u'v');

  // File names must differ, since make_corpus would overwrite the earlier seed. index_regression
  // expects at least four seeds.
  std::vector<IndexSeed> seeds;
  seeds.push_back({"complete-empty", format::encodeIndex(complete, {})});
  seeds.push_back({"incomplete-marker", format::encodeIndex(header(false, u"0123456789ab"), {})});
  seeds.push_back({"complete-tree", format::encodeIndex(complete, tree)});
  seeds.push_back({"incomplete-tree", format::encodeIndex(header(false, u""), tree)});
  seeds.push_back(
      {"longest-name", format::encodeIndex(header(true, longestVersion), {record(longest, 3, 0x01020304u, t, 9)})});
  return seeds;
}

}  // namespace indexseeds
