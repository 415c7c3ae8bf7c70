// Records from a source into attached data (see record_writer.h).
#include "format/record_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace format {

namespace {
// Contents bytes gone into the compressor and records begun there, added
// to by every group compressed at once.
struct Tally {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::size_t> records{0};
};

// One record's pass through the source: every piece either updates `crc`
// (encoder == nullptr) or goes into the compressor, counted in `tally`
// and, with `reporting` given, reported through its progress. A record
// that grows stops at the piece that passes its announced size, before
// that piece is used.
// With `part` given, only those bytes of the record's contents are read
// (a piece of a record larger than a group); they must all be there.
struct Part {
  std::uint64_t offset;
  std::uint64_t bytes;
};
Code writeRecordContents(const RecordSource& source, std::size_t index, std::uint32_t* crc, FrameEncoder* encoder,
                         Tally& tally, const RecordSource* reporting, std::size_t* failedRecord, std::string* error,
                         const Part* part = nullptr) {
  const std::uint64_t size = part != nullptr ? part->bytes : source.records[index].size;
  Code result = kOk;
  std::uint64_t seen = 0;
  if (encoder != nullptr && (part == nullptr || part->offset == 0)) ++tally.records;
  const PieceTake take = [&](const unsigned char* piece, std::size_t got) {
    seen += got;
    if (seen > size) return false;  // grown: reported below
    if (encoder == nullptr) {
      *crc = crc32Update(*crc, piece, got);
      return true;
    }
    if (!writeFrames(*encoder, piece, got, error)) {
      result = encoder->tooLarge ? kArchiveTooLarge : kCompressFailed;
      return false;
    }
    const std::uint64_t done = tally.bytes += got;
    if (reporting != nullptr && reporting->progress) reporting->progress(done, index + 1);
    return true;
  };
  bool gotPiece = false;
  if (part == nullptr) {
    gotPiece = source.readPiece(index, take, error);
  } else if (source.readPart) {
    gotPiece = source.readPart(index, part->offset, part->bytes, take, error);
  } else {
    // A source that can't start inside a record: the whole record, of
    // which only the part is taken.
    std::uint64_t at = 0;  // where the source's next piece begins in the contents
    const std::uint64_t partEnd = part->offset + part->bytes;
    const PieceTake within = [&](const unsigned char* piece, std::size_t got) {
      const std::uint64_t from = at;
      at += got;
      const std::uint64_t begin = std::max(from, part->offset);
      const std::uint64_t end = std::min(at, partEnd);
      if (begin < end && !take(piece + (begin - from), static_cast<std::size_t>(end - begin))) return false;
      return at < partEnd;
    };
    gotPiece = source.readPiece(index, within, error);
  }
  if (!gotPiece) {
    result = kSourceUnreadable;
  } else if (result == kOk && seen != size) {
    *error = "the record '" + utf8FromUtf16(source.records[index].name) + "' changed while it was written";
    result = kSourceChanged;
  }
  if ((result == kSourceUnreadable || result == kSourceChanged) && failedRecord != nullptr) *failedRecord = index;
  return result;
}

std::string limitMessage(std::uint64_t limitBytes) {
  return "the compressed data outgrows the limit of " + std::to_string(limitBytes) + " bytes";
}

// The solid layout: one encoder over the whole archive, each record read
// for its checksum and then at once into the compressor, while the file is
// still in the system's cache.
Code writeSolid(const RecordSource& source, const CompressOptions& options, std::uint64_t archiveBytes,
                std::uint64_t limitBytes, std::string* attached, std::string* error, std::size_t* failedRecord) {
  FrameEncoder encoder;
  if (!beginFrames(encoder, options, archiveBytes, attached, limitBytes, error)) {
    releaseFrames(encoder);
    return kCompressFailed;
  }
  Tally tally;
  std::string header;
  Code result = kOk;
  auto write = [&](const std::string& bytes) {
    if (writeFrames(encoder, bytes.data(), bytes.size(), error)) return true;
    result = encoder.tooLarge ? kArchiveTooLarge : kCompressFailed;
    return false;
  };
  for (std::size_t i = 0; i < source.records.size() && result == kOk; ++i) {
    std::uint32_t crc = 0;
    result = writeRecordContents(source, i, &crc, nullptr, tally, &source, failedRecord, error);
    if (result != kOk) break;
    header.clear();
    appendRecordHeader(header, source.records[i].name, source.records[i].size, storedChecksum(crc));
    if (!write(header)) break;
    std::uint32_t unused = 0;
    result = writeRecordContents(source, i, &unused, &encoder, tally, &source, failedRecord, error);
  }
  if (result == kOk) {
    header.clear();
    appendEndRecord(header);
    if (write(header) && !finishFrames(encoder, error)) result = kCompressFailed;
  }
  releaseFrames(encoder);
  return result;
}

// One group's bytes, its record table and then its frame, made apart from
// every other group's, so that several can be compressed at once and
// joined in order into the same bytes as one after the other.
struct GroupWork {
  std::size_t first = 0;  // its records: [first, end)
  std::size_t end = 0;
  bool last = false;  // it holds the end record
  // A piece of record `first` (end == first + 1), larger than a group:
  // `part` of its contents. Its bytes are the frame alone; its table is
  // written where the groups are joined, once the first piece's job has
  // found the whole record's checksum (`storedChecksum`).
  bool piece = false;
  Part part = {0, 0};
  std::uint32_t storedChecksum = 0;
  bool done = false;  // its bytes or its failure are in, or it was left
                      // unfinished once an earlier group failed
  std::string bytes;
  Code result = kOk;
  std::string error;
  std::size_t failedRecord = 0;
};

// Gets `encoder` ready for the `frameBytes` of the next frame into `g`.
bool prepareEncoder(const CompressOptions& options, std::uint64_t limitBytes, FrameEncoder& encoder,
                    std::uint64_t frameBytes, GroupWork& g) {
  if (encoder.context != nullptr) {
    retargetFrames(encoder, frameBytes, &g.bytes, limitBytes);
    return true;
  }
  if (beginFrames(encoder, options, frameBytes, &g.bytes, limitBytes, &g.error)) return true;
  g.result = kCompressFailed;
  return false;
}

// Compresses a piece of a record larger than a group into its own frame:
// the first piece after the record's header (its job reads the whole
// record once first, for the checksum), the last one before the end
// record when the record ends the archive.
void compressPiece(const RecordSource& source, const CompressOptions& options, std::uint64_t limitBytes,
                   FrameEncoder& encoder, GroupWork& g, Tally& tally, const RecordSource* reporting) {
  const SourceRecord& record = source.records[g.first];
  const bool first = g.part.offset == 0;
  std::string header;
  if (first) {
    std::uint32_t crc = 0;
    g.result = writeRecordContents(source, g.first, &crc, nullptr, tally, reporting, &g.failedRecord, &g.error);
    if (g.result != kOk) return;
    g.storedChecksum = storedChecksum(crc);
    appendRecordHeader(header, record.name, record.size, g.storedChecksum);
  }
  std::string end;
  if (g.last) appendEndRecord(end);
  if (!prepareEncoder(options, limitBytes, encoder, header.size() + g.part.bytes + end.size(), g)) return;
  auto write = [&](const std::string& bytes) {
    if (writeFrames(encoder, bytes.data(), bytes.size(), &g.error)) return true;
    g.result = encoder.tooLarge ? kArchiveTooLarge : kCompressFailed;
    return false;
  };
  if (!header.empty() && !write(header)) return;
  std::uint32_t unused = 0;
  g.result =
      writeRecordContents(source, g.first, &unused, &encoder, tally, reporting, &g.failedRecord, &g.error, &g.part);
  if (g.result != kOk || (!end.empty() && !write(end))) return;
  if (!finishFrames(encoder, &g.error)) g.result = kCompressFailed;
}

// Compresses group `g` with `encoder`, which keeps its context from one
// group to the next: every record read once for its checksum (the table
// needs them all before the frame begins), then once into the compressor.
// Stops between records once `stop` is set.
void compressGroup(const RecordSource& source, const CompressOptions& options, std::uint64_t limitBytes,
                   FrameEncoder& encoder, GroupWork& g, Tally& tally, const RecordSource* reporting,
                   const std::atomic<bool>& stop) {
  if (g.piece) {
    compressPiece(source, options, limitBytes, encoder, g, tally, reporting);
    return;
  }
  std::vector<TableRecord> batch;
  for (std::size_t i = g.first; i < g.end && g.result == kOk; ++i) {
    std::uint32_t crc = 0;
    g.result = writeRecordContents(source, i, &crc, nullptr, tally, reporting, &g.failedRecord, &g.error);
    batch.push_back({source.records[i].name, source.records[i].size, storedChecksum(crc)});
  }
  if (g.result != kOk) return;
  std::uint64_t frameBytes = g.last ? kEndRecordBytes : 0;
  for (const TableRecord& r : batch) frameBytes += recordBytes(r.name.size(), r.size);
  if (!prepareEncoder(options, limitBytes, encoder, frameBytes, g)) return;
  auto write = [&](const std::string& bytes) {
    if (writeFrames(encoder, bytes.data(), bytes.size(), &g.error)) return true;
    g.result = encoder.tooLarge ? kArchiveTooLarge : kCompressFailed;
    return false;
  };
  GroupTable table;
  if (!beginGroup(encoder, batch, g.last, &table, &g.error)) {
    g.result = encoder.tooLarge ? kArchiveTooLarge : kCompressFailed;
    return;
  }
  std::string header;
  for (std::size_t i = g.first; i < g.end && g.result == kOk; ++i) {
    if (stop.load()) return;  // an earlier group failed: these bytes are never used
    const TableRecord& r = batch[i - g.first];
    header.clear();
    appendRecordHeader(header, r.name, r.size, r.storedChecksum);
    if (!write(header)) return;
    std::uint32_t unused = 0;
    g.result = writeRecordContents(source, i, &unused, &encoder, tally, reporting, &g.failedRecord, &g.error);
  }
  if (g.result != kOk) return;
  if (g.last) {
    header.clear();
    appendEndRecord(header);
    if (!write(header)) return;
  }
  if (!finishFrames(encoder, &g.error)) {
    g.result = kCompressFailed;
    return;
  }
  endGroup(encoder, table);
}

// What the threads compressing groups share, under `lock`. A worker takes
// the next group only while fewer than `width` groups are begun and not
// yet joined into the output, so that at most that many contexts and
// groups' bytes are held at once.
struct GroupQueue {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<GroupWork>> groups;
  std::size_t next = 0;    // the next group to begin
  std::size_t joined = 0;  // groups joined into the output
  std::size_t width = 1;
  std::atomic<bool> stop{false};
};

void compressGroups(const RecordSource& source, const CompressOptions& options, std::uint64_t limitBytes, GroupQueue& q,
                    Tally& tally) {
  FrameEncoder encoder;
  for (;;) {
    GroupWork* g = nullptr;
    {
      std::unique_lock<std::mutex> hold(q.lock);
      q.changed.wait(hold, [&] { return q.stop.load() || q.next >= q.groups.size() || q.next < q.joined + q.width; });
      if (q.stop.load() || q.next >= q.groups.size()) break;
      g = q.groups[q.next++].get();
    }
    compressGroup(source, options, limitBytes, encoder, *g, tally, nullptr, q.stop);
    std::lock_guard<std::mutex> hold(q.lock);
    g->done = true;
    q.changed.notify_all();
  }
  releaseFrames(encoder);
}

// The groups' frames with their tables after `attached`: `width` groups
// compressed at once on threads of their own (the calling thread reports
// progress and joins each group's bytes in order), or, with a width of 1
// or no thread to be had, one after the other on the calling thread.
Code writeGroups(const RecordSource& source, const CompressOptions& options, std::size_t width,
                 std::uint64_t limitBytes, std::string* attached, std::string* error, std::size_t* failedRecord) {
  std::vector<std::uint64_t> sizes;
  for (const SourceRecord& r : source.records) sizes.push_back(r.size);
  const std::vector<std::size_t> ends = groupEnds(sizes, options.groupBytes);
  GroupQueue q;
  auto add = [&q](std::size_t first, std::size_t end, bool last) {
    q.groups.push_back(std::make_unique<GroupWork>());
    q.groups.back()->first = first;
    q.groups.back()->end = end;
    q.groups.back()->last = last;
    return q.groups.back().get();
  };
  const std::uint64_t groupBytes = options.groupBytes;
  std::size_t first = 0;
  for (std::size_t b = 0; b < ends.size(); ++b) {
    const bool last = b + 1 == ends.size();
    // A record larger than a group begins a group of its own (with the
    // empty records after it): it is cut into pieces of a group's size.
    if (first < ends[b] && sizes[first] > groupBytes) {
      for (std::uint64_t at = 0; at < sizes[first]; at += groupBytes) {
        const std::uint64_t bytes = std::min(groupBytes, sizes[first] - at);
        GroupWork* piece = add(first, first + 1, last && first + 1 == ends[b] && at + bytes == sizes[first]);
        piece->piece = true;
        piece->part = {at, bytes};
      }
      if (++first == ends[b]) continue;
    }
    add(first, ends[b], last);
    first = ends[b];
  }
  q.width = std::min(width, q.groups.size());
  Tally tally;
  // A group may not outgrow what is left of the limit; the join below
  // checks the sum.
  const std::uint64_t groupLimit = limitBytes - attached->size();
  std::vector<std::thread> threads;
  if (q.width > 1) {
    try {
      for (std::size_t t = 0; t < q.width; ++t) {
        threads.emplace_back(compressGroups, std::cref(source), std::cref(options), groupLimit, std::ref(q),
                             std::ref(tally));
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked for, or none: the ones made do the work.
    }
  }
  FrameEncoder encoder;  // the calling thread's, when no thread could be made
  Code result = kOk;
  std::uint32_t recordChecksum = 0;  // of the record whose pieces are being joined
  for (std::size_t b = 0; b < q.groups.size(); ++b) {
    GroupWork& g = *q.groups[b];
    if (threads.empty()) {
      compressGroup(source, options, groupLimit, encoder, g, tally, &source, q.stop);
    } else {
      std::unique_lock<std::mutex> hold(q.lock);
      while (!g.done) {
        // The progress display is the calling thread's: it is told what
        // the workers did now and then while it waits.
        q.changed.wait_for(hold, std::chrono::milliseconds(200));
        if (source.progress) source.progress(tally.bytes.load(), tally.records.load());
      }
    }
    // The sum of the groups is held to the limit here; a group that alone
    // outgrew it says so in the same words.
    if (g.result == kOk && g.bytes.size() > limitBytes - attached->size()) g.result = kArchiveTooLarge;
    if (g.result == kArchiveTooLarge) g.error = limitMessage(limitBytes);
    if (g.result != kOk) {
      result = g.result;
      *error = g.error;
      if (failedRecord != nullptr) *failedRecord = g.failedRecord;
      break;
    }
    if (g.piece) {
      // The first piece of its record was joined before this one.
      if (g.part.offset == 0) recordChecksum = g.storedChecksum;
      const SourceRecord& r = source.records[g.first];
      const std::string table =
          encodePieceTable({r.name, r.size, recordChecksum}, g.part.offset, g.part.bytes, g.bytes.size(), g.last);
      if (table.size() > limitBytes - attached->size() - g.bytes.size()) {
        result = kArchiveTooLarge;
        *error = limitMessage(limitBytes);
        break;
      }
      attached->append(table);
    }
    attached->append(g.bytes);
    std::string().swap(g.bytes);
    std::lock_guard<std::mutex> hold(q.lock);
    q.joined = b + 1;
    q.changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> hold(q.lock);
    q.stop.store(true);
    q.changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  releaseFrames(encoder);
  return result;
}
}  // namespace

std::uint64_t archiveBytesOf(const std::vector<SourceRecord>& records) {
  std::uint64_t total = kEndRecordBytes;
  for (const SourceRecord& r : records) total += recordBytes(r.name.size(), r.size);
  return total;
}

std::size_t groupsAtOnce(const CompressOptions& options) {
  if (options.threads <= 0 || !writesGroups(options)) return 1;
  return static_cast<std::size_t>(std::min(options.threads, kMaxGroupsAtOnce));
}

Code writeAttachedData(const RecordSource& source, const CompressOptions& options, std::uint64_t limitBytes,
                       std::string* attached, std::string* error, std::size_t* failedRecord) {
  const std::uint64_t archiveBytes = archiveBytesOf(source.records);
  const std::uint64_t trailerBytes = options.trailer ? kTrailerBytes : 0;
  if (limitBytes < kHeaderBytes + trailerBytes) {
    *error = "the limit leaves no room for the attached data";
    return kArchiveTooLarge;
  }
  std::string why;
  if (!checkCompressOptions(options, &why)) {
    *error = why;
    return kCompressFailed;
  }
  // Room for the whole result up front, so that growing it never copies
  // hundreds of megabytes; the system hands out pages only as they fill.
  const std::uint64_t bound = kHeaderBytes + ZSTD_compressBound(archiveBytes) + trailerBytes;
  attached->clear();
  attached->reserve(static_cast<std::size_t>(std::min(bound, limitBytes)));
  attached->append(reinterpret_cast<const char*>(kHeader), kHeaderBytes);

  Code result;
  if (writesGroups(options)) {
    // Each group's context gets an equal share of the worker threads, at
    // least one: the same frames as a single context with all of them.
    const std::size_t width = groupsAtOnce(options);
    CompressOptions each = options;
    if (options.threads > 0) each.threads = std::max(1, options.threads / static_cast<int>(width));
    result = writeGroups(source, each, width, limitBytes - trailerBytes, attached, error, failedRecord);
  } else {
    result = writeSolid(source, options, archiveBytes, limitBytes - trailerBytes, attached, error, failedRecord);
  }
  if (result != kOk) return result;
  if (options.trailer) appendTrailerTo(*attached);
  return kOk;
}

bool buildAttachedData(const std::vector<Record>& records, const CompressOptions& options, std::string* attached,
                       std::string* error) {
  RecordSource source;
  for (const Record& r : records) source.records.push_back({r.name, r.contents.size()});
  source.readPiece = [&records](std::size_t index, const PieceTake& take, std::string*) {
    const std::string& c = records[index].contents;
    if (!c.empty()) take(reinterpret_cast<const unsigned char*>(c.data()), c.size());
    return true;
  };
  return writeAttachedData(source, options, std::numeric_limits<std::uint64_t>::max(), attached, error) == kOk;
}

}  // namespace format
