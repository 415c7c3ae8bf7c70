// Structure-aware mutation for the format-walk fuzzer. A flipped byte in a
// compressed frame mostly makes zstd refuse the frame, so byte mutations
// alone seldom reach the record loop with a changed archive. Half of the
// mutations therefore decode the input's frames, change the decoded archive
// (libFuzzer's byte mutations, or a change to one record's fields: a name
// stretched to the buffer's edge, a size or checksum set to a telling value,
// the end record dropped, a cut at a field), and write it back as new frames
// under varied settings (level, frame splits, frame checksums, window,
// trailer). A third of those write-backs cut the archive at record
// boundaries into groups with record tables ahead of their frames, as the
// packer does, and then often make a table lie (about a name, a size, a
// checksum, the count, the end, or its frame's length, with its own checksum
// set right or left wrong) or put tables in odd places (twice, behind their
// frame, at the end). The other half are libFuzzer's own mutations of the
// raw input, which keep the frame layer itself under attack.
//
// The mutator reads records on its own, not with the format code, so that
// a fault in the format code can't hide the inputs that would show it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zstd.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/record_table.h"
#include "format/frame_encoder.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// The decoded archive the mutator works on is cut at this size.
constexpr std::size_t kMaxArchiveBytes = 1u << 20;
constexpr std::size_t kDecodeBytes = 1u << 16;
unsigned char gDecodeBuffer[kDecodeBytes];

std::uint32_t nextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// As much of the span as zstd decodes, up to the bound: a broken frame just
// ends the archive early.
std::string decodeSpan(const std::uint8_t* span, std::size_t spanBytes) {
  static ZSTD_DCtx* context = ZSTD_createDCtx();
  std::string archive;
  if (context == nullptr) return archive;
  ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
  ZSTD_inBuffer in = {span, spanBytes, 0};
  bool filled = false;
  while ((in.pos < in.size || filled) && archive.size() < kMaxArchiveBytes) {
    ZSTD_outBuffer out = {gDecodeBuffer, kDecodeBytes, 0};
    const std::size_t before = in.pos;
    const std::size_t result = ZSTD_decompressStream(context, &out, &in);
    if (ZSTD_isError(result)) break;
    archive.append(reinterpret_cast<const char*>(gDecodeBuffer), out.pos);
    filled = out.pos == kDecodeBytes;
    if (!filled && in.pos == before) break;  // no progress: a frame cut short
  }
  if (archive.size() > kMaxArchiveBytes) archive.resize(kMaxArchiveBytes);
  return archive;
}

// Where one record's parts lie in a decoded archive.
struct RecordPlace {
  std::size_t nameAt;    // first unit
  std::size_t nulAt;     // the name's 0 unit
  std::size_t fieldsAt;  // size, then checksum; may run past the archive's end
};

// The records as far as they can be read, and the end record's offset
// (the archive's size when none was found).
std::vector<RecordPlace> findRecords(const std::string& archive, std::size_t* endRecordAt) {
  std::vector<RecordPlace> places;
  std::size_t pos = 0;
  *endRecordAt = archive.size();
  while (pos + 2 <= archive.size()) {
    std::size_t nul = pos;
    while (nul + 2 <= archive.size() && (archive[nul] != 0 || archive[nul + 1] != 0)) nul += 2;
    if (nul + 2 > archive.size()) break;
    if (nul == pos) {
      *endRecordAt = pos;
      break;
    }
    places.push_back({pos, nul, nul + 2});
    const std::size_t contentsAt = nul + 2 + format::kSizeBytes + format::kChecksumBytes;
    if (contentsAt > archive.size()) break;
    const std::uint64_t size = le::read64(reinterpret_cast<const unsigned char*>(&archive[nul + 2]));
    if (size > archive.size() - contentsAt) break;
    pos = contentsAt + static_cast<std::size_t>(size);
  }
  return places;
}

// The field's bytes that lie within the archive; none past its end.
void putLe(std::string& archive, std::size_t at, std::uint64_t value, std::size_t bytes) {
  if (at >= archive.size()) return;
  le::writeN(reinterpret_cast<unsigned char*>(&archive[at]), value, std::min(bytes, archive.size() - at));
}

// Changes one record's fields, or the archive's end, in a way byte flips
// seldom find. False when the archive has nothing to change.
bool mutateRecords(std::string& archive, std::uint32_t& random) {
  std::size_t endRecordAt = 0;
  const std::vector<RecordPlace> places = findRecords(archive, &endRecordAt);
  const std::uint32_t what = nextRandom(random) % 5;
  if (what == 3) {
    // No end record, or bytes behind it.
    if (endRecordAt >= archive.size()) return false;
    if ((nextRandom(random) & 1) != 0) {
      archive.resize(endRecordAt);
    } else {
      archive.append("\x41\0\0\0", 4);
    }
    return true;
  }
  if (places.empty()) return false;
  const RecordPlace& r = places[nextRandom(random) % places.size()];
  switch (what) {
    case 0: {
      // A name of 1022 to 1025 units: around the name buffer's capacity.
      const std::size_t units = (r.nulAt - r.nameAt) / 2;
      const std::size_t wanted = format::kMaxNameUnits - 1 + nextRandom(random) % 4;
      if (units >= wanted) return false;
      std::string more;
      for (std::size_t i = units; i < wanted; ++i) more += std::string("x\0", 2);
      archive.insert(r.nulAt, more);
      return true;
    }
    case 1: {
      // A size at a chunk or buffer edge, past the data, or huge.
      const std::size_t contentsAt = r.fieldsAt + format::kSizeBytes + format::kChecksumBytes;
      const std::uint64_t rest = contentsAt <= archive.size() ? archive.size() - contentsAt : 0;
      const std::uint64_t sizes[] = {0,
                                     1,
                                     format::kChunkBytes - 1,
                                     format::kChunkBytes,
                                     format::kChunkBytes + 1,
                                     format::kOutputBytes,
                                     rest,
                                     rest + 1,
                                     rest > 0 ? rest - 1 : 0,
                                     0xFFFFFFFFull,
                                     1ull << 63,
                                     ~0ull};
      putLe(archive, r.fieldsAt, sizes[nextRandom(random) % (sizeof sizes / sizeof sizes[0])], format::kSizeBytes);
      return true;
    }
    case 2: {
      const std::uint32_t checksums[] = {0, 1, 0xFFFFFFFFu, nextRandom(random)};
      putLe(archive, r.fieldsAt + format::kSizeBytes, checksums[nextRandom(random) % 4], format::kChecksumBytes);
      return true;
    }
    default: {
      // Cut inside the name, the size, the checksum or just after them.
      const std::size_t edges[] = {r.nameAt + 1,
                                   r.nulAt,
                                   r.nulAt + 1,
                                   r.fieldsAt + 3,
                                   r.fieldsAt + format::kSizeBytes + 2,
                                   r.fieldsAt + format::kSizeBytes + format::kChecksumBytes};
      const std::size_t cut = edges[nextRandom(random) % (sizeof edges / sizeof edges[0])];
      if (cut >= archive.size()) return false;
      archive.resize(cut);
      return true;
    }
  }
}

// Appends one frame of `n` bytes whose first block ends after `flushAt`
// bytes (0: blocks as zstd chooses them).
bool appendFrame(ZSTD_CCtx* context, const char* source, std::size_t n, std::size_t flushAt, std::string& attached) {
  ZSTD_CCtx_reset(context, ZSTD_reset_session_only);
  // The size, told up front, keeps zstd from setting up a window (and
  // buffers) of the full window log for a small frame.
  ZSTD_CCtx_setPledgedSrcSize(context, n);
  const std::size_t start = attached.size();
  attached.resize(start + ZSTD_compressBound(n) + 1024);
  ZSTD_outBuffer out = {&attached[start], attached.size() - start, 0};
  ZSTD_inBuffer first = {source, flushAt, 0};
  ZSTD_inBuffer rest = {source + flushAt, n - flushAt, 0};
  std::size_t left = flushAt != 0 ? 1 : 0;
  while (left != 0 && !ZSTD_isError(left) && out.pos < out.size) {
    left = ZSTD_compressStream2(context, &out, &first, ZSTD_e_flush);
  }
  if (left != 0) return false;
  left = 1;
  while (left != 0 && !ZSTD_isError(left) && out.pos < out.size) {
    left = ZSTD_compressStream2(context, &out, &rest, ZSTD_e_end);
  }
  if (left != 0) return false;
  attached.resize(start + out.pos);
  return true;
}

// The records whose names start in [from, to) of `archive`, as a table
// lists them, with fields read as far as the archive holds them.
std::vector<format::TableRecord> tableRecords(const std::string& archive, const std::vector<RecordPlace>& places,
                                              std::size_t from, std::size_t to) {
  std::vector<format::TableRecord> records;
  for (const RecordPlace& r : places) {
    if (r.nameAt < from || r.nameAt >= to) continue;
    format::TableRecord t;
    for (std::size_t i = r.nameAt; i < r.nulAt; i += 2) {
      t.name.push_back(static_cast<char16_t>(le::read16(reinterpret_cast<const unsigned char*>(&archive[i]))));
    }
    unsigned char fields[format::kSizeBytes + format::kChecksumBytes] = {};
    for (std::size_t i = 0; i < sizeof fields && r.fieldsAt + i < archive.size(); ++i) {
      fields[i] = static_cast<unsigned char>(archive[r.fieldsAt + i]);
    }
    t.size = le::read64(fields);
    t.storedChecksum = le::read32(fields + format::kSizeBytes);
    records.push_back(t);
  }
  return records;
}

// Makes one table lie, or leaves it as it is; `frameBytes` is what it will
// state for its frame. False when its checksum should be left wrong.
bool makeTableLie(std::vector<format::TableRecord>& records, bool* endsArchive, std::uint64_t* frameBytes,
                  std::uint32_t& random) {
  switch (nextRandom(random) % 10) {
    case 0:
      if (!records.empty()) records[nextRandom(random) % records.size()].name[0] ^= 0x20;
      return true;
    case 1:
      if (!records.empty()) records[nextRandom(random) % records.size()].size += 1 + nextRandom(random) % 3;
      return true;
    case 2:
      if (!records.empty()) records[nextRandom(random) % records.size()].storedChecksum ^= 1;
      return true;
    case 3:
      if (!records.empty()) {
        records.pop_back();
      } else {
        records.push_back({u"x", 0, 1});
      }
      return true;
    case 4: *endsArchive = !*endsArchive; return true;
    case 5: *frameBytes += (nextRandom(random) & 1) != 0 ? 1 : -1; return true;
    case 6: return false;
    default: return true;  // the truth
  }
}

// The archive cut at record boundaries into up to 8 groups, each a frame
// with its record table ahead, some tables lying or out of place.
bool appendGroups(ZSTD_CCtx* context, const std::string& archive, std::string& attached, std::uint32_t& random) {
  std::size_t endRecordAt = 0;
  const std::vector<RecordPlace> places = findRecords(archive, &endRecordAt);
  // Group starts: the archive's start and some record starts.
  std::vector<std::size_t> starts = {0};
  const std::size_t groups = 1 + nextRandom(random) % 8;
  for (std::size_t i = 1; i < places.size() && starts.size() < groups; ++i) {
    if (nextRandom(random) % 2 == 0) starts.push_back(places[i].nameAt);
  }
  std::string lastTable;
  for (std::size_t g = 0; g < starts.size(); ++g) {
    const std::size_t from = starts[g];
    const std::size_t to = g + 1 < starts.size() ? starts[g + 1] : archive.size();
    std::string frame;
    if (!appendFrame(context, archive.data() + from, to - from, 0, frame)) return false;
    std::vector<format::TableRecord> records = tableRecords(archive, places, from, to);
    bool ends = endRecordAt >= from && endRecordAt < to;
    std::uint64_t frameBytes = frame.size();
    const bool lie = nextRandom(random) % 3 == 0;
    const bool sealed = !lie || makeTableLie(records, &ends, &frameBytes, random);
    std::string table = format::encodeRecordTable(records, frameBytes, ends);
    if (!sealed) table[table.size() - 1] ^= 0x01;
    switch (nextRandom(random) % 8) {
      case 0:  // behind its frame
        attached += frame + table;
        break;
      case 1:  // twice
        attached += table + table + frame;
        break;
      case 2:  // none
        attached += frame;
        break;
      default: attached += table + frame; break;
    }
    lastTable = table;
  }
  if (nextRandom(random) % 8 == 0) attached += lastTable;  // a table after the end
  return true;
}

std::size_t mutateArchive(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t& random) {
  std::string archive = decodeSpan(data + format::kHeaderBytes, size - format::kHeaderBytes);
  if ((nextRandom(random) & 1) == 0 || !mutateRecords(archive, random)) {
    const std::size_t used = archive.size();
    std::size_t room = used * 2 + 64;
    if (room > kMaxArchiveBytes) room = kMaxArchiveBytes;
    if (room < used) room = used;
    archive.resize(room);
    archive.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(&archive[0]), used, room));
  }

  // Write it back: settings drawn like a writer of the format might choose
  // them (the launcher accepts any of these), up to 8 frames so that frame
  // ends fall inside names and fields.
  static ZSTD_CCtx* context = ZSTD_createCCtx();
  if (context == nullptr) return 0;
  static const int kLevels[] = {-5, 1, 3, 9};
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kLevels[nextRandom(random) % 4]);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, static_cast<int>(nextRandom(random) & 1));
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog,
                         10 + static_cast<int>(nextRandom(random) % (format::kMaxWindowLog - 10 + 1)));
  const bool trailer = (nextRandom(random) & 1) != 0;
  std::size_t frameBytes = archive.size();
  if (nextRandom(random) % 3 == 0) frameBytes = archive.size() / (2 + nextRandom(random) % 7) + 1;
  if (frameBytes == 0) frameBytes = 1;

  std::string attached(reinterpret_cast<const char*>(format::kHeader), format::kHeaderBytes);
  if (nextRandom(random) % 3 == 0) {
    if (!appendGroups(context, archive, attached, random)) return 0;
  } else {
    std::size_t offset = 0;
    do {
      const std::size_t n = archive.size() - offset < frameBytes ? archive.size() - offset : frameBytes;
      // Now and then an early block end, so that blocks of odd sizes fall
      // anywhere in the reader's window, across its wrap too.
      const std::size_t flushAt = n > 1 && nextRandom(random) % 4 == 0 ? 1 + nextRandom(random) % (n - 1) : 0;
      if (!appendFrame(context, archive.data() + offset, n, flushAt, attached)) return 0;
      offset += n;
    } while (offset < archive.size());
  }
  if (trailer) format::appendTrailerTo(attached);

  if (attached.size() > maxSize) return 0;
  std::memcpy(data, attached.data(), attached.size());
  return attached.size();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::uint32_t random = seed | 1u;
  const bool hasHeader = size >= format::kHeaderBytes && data[0] == format::kHeader[0] &&
                         data[1] == format::kHeader[1] && data[2] == format::kHeader[2];
  if (hasHeader && (nextRandom(random) & 1) != 0) {
    const std::size_t written = mutateArchive(data, size, maxSize, random);
    if (written != 0) return written;
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}
