// Records from a source into attached data (see archive_writer.h).
#include "format/archive_writer.h"

#include <algorithm>
#include <limits>

namespace format {

namespace {
// One record's pass through the source: every piece either updates `crc`
// (encoder == nullptr) or goes into the compressor. A record that grows
// stops at the piece that passes its announced size, before that piece is
// used.
WriteResult pourRecord(const RecordSource& source, std::size_t index, std::uint32_t* crc, FrameEncoder* encoder,
                       std::uint64_t* doneBytes, std::size_t* failedRecord, std::string* error) {
  const std::uint64_t size = source.records[index].size;
  WriteResult result = kWriteOk;
  std::uint64_t seen = 0;
  const PieceTake take = [&](const unsigned char* piece, std::size_t got) {
    seen += got;
    if (seen > size) return false;  // grown: reported below
    if (encoder == nullptr) {
      *crc = crc32Update(*crc, piece, got);
      return true;
    }
    if (!writeFrames(*encoder, piece, got, error)) {
      result = encoder->tooLarge ? kWriteTooLarge : kWriteFailed;
      return false;
    }
    *doneBytes += got;
    if (source.progress) source.progress(*doneBytes, index + 1);
    return true;
  };
  if (!source.pour(index, take, error)) {
    result = kWriteUnreadable;
  } else if (result == kWriteOk && seen != size) {
    *error = "the record '" + utf8FromUtf16(source.records[index].name) + "' changed while it was written";
    result = kWriteChanged;
  }
  if ((result == kWriteUnreadable || result == kWriteChanged) && failedRecord != nullptr) *failedRecord = index;
  return result;
}
}  // namespace

std::uint64_t archiveBytesOf(const std::vector<SourceRecord>& records) {
  std::uint64_t total = kEndRecordBytes;
  for (const SourceRecord& r : records) total += recordBytes(r.name.size(), r.size);
  return total;
}

WriteResult writeAttachedData(const RecordSource& source, const CompressOptions& options,
                              std::uint64_t limitBytes, std::string* attached, std::string* error,
                              std::size_t* failedRecord) {
  const std::vector<SourceRecord>& records = source.records;
  const std::uint64_t archiveBytes = archiveBytesOf(records);
  const std::uint64_t trailerBytes = options.trailer ? kTrailerBytes : 0;
  if (limitBytes < kHeaderBytes + trailerBytes) {
    *error = "the limit leaves no room for the attached data";
    return kWriteTooLarge;
  }
  // Room for the whole result up front, so that growing it never copies
  // hundreds of megabytes; the system hands out pages only as they fill.
  const std::uint64_t bound = kHeaderBytes + ZSTD_compressBound(archiveBytes) + trailerBytes;
  attached->clear();
  attached->reserve(static_cast<std::size_t>(std::min(bound, limitBytes)));
  attached->append(reinterpret_cast<const char*>(kHeader), kHeaderBytes);

  FrameEncoder encoder;
  if (!beginFrames(encoder, options, archiveBytes, attached, limitBytes - trailerBytes, error)) {
    releaseFrames(encoder);
    return kWriteFailed;
  }
  // Records go in batches: every record of a batch is poured once for its
  // checksum, then once into the compressor. With groups a batch is a group,
  // whose record table needs every checksum before its frame begins; without,
  // each record is a batch of its own, read twice while a file is still in
  // the system's cache.
  const bool groups = writesGroups(options);
  std::vector<std::size_t> batchEnds;
  if (groups) {
    std::vector<std::uint64_t> sizes;
    for (const SourceRecord& r : records) sizes.push_back(r.size);
    batchEnds = groupEnds(sizes, options.groupBytes);
  } else {
    for (std::size_t i = 1; i <= records.size(); ++i) batchEnds.push_back(i);
    if (batchEnds.empty()) batchEnds.push_back(0);
  }
  std::string header;
  std::uint64_t doneBytes = 0;
  WriteResult result = kWriteOk;
  auto write = [&](const std::string& bytes) {
    if (writeFrames(encoder, bytes.data(), bytes.size(), error)) return true;
    result = encoder.tooLarge ? kWriteTooLarge : kWriteFailed;
    return false;
  };
  std::size_t first = 0;
  for (std::size_t b = 0; b < batchEnds.size() && result == kWriteOk; ++b) {
    std::vector<TableRecord> batch;
    for (std::size_t i = first; i < batchEnds[b] && result == kWriteOk; ++i) {
      std::uint32_t crc = 0;
      result = pourRecord(source, i, &crc, nullptr, &doneBytes, failedRecord, error);
      batch.push_back({records[i].name, records[i].size, storedChecksum(crc)});
    }
    if (result != kWriteOk) break;
    const bool last = b + 1 == batchEnds.size();
    GroupTable table;
    if (groups && !beginGroup(encoder, batch, last, &table, error)) {
      result = encoder.tooLarge ? kWriteTooLarge : kWriteFailed;
      break;
    }
    for (std::size_t i = first; i < batchEnds[b] && result == kWriteOk; ++i) {
      const TableRecord& r = batch[i - first];
      header.clear();
      appendRecordHeader(header, r.name, r.size, r.storedChecksum);
      if (!write(header)) break;
      std::uint32_t unused = 0;
      result = pourRecord(source, i, &unused, &encoder, &doneBytes, failedRecord, error);
    }
    if (result == kWriteOk && last) {
      header.clear();
      appendEndRecord(header);
      if (write(header) && !finishFrames(encoder, error)) result = kWriteFailed;
    }
    if (result == kWriteOk && groups) endGroup(encoder, table);
    first = batchEnds[b];
  }
  releaseFrames(encoder);
  if (result != kWriteOk) return result;
  if (options.trailer) appendTrailerTo(*attached);
  return kWriteOk;
}

bool buildAttachedData(const std::vector<Record>& records, const CompressOptions& options,
                       std::string* attached, std::string* error) {
  RecordSource source;
  for (const Record& r : records) source.records.push_back({r.name, r.contents.size()});
  source.pour = [&records](std::size_t index, const PieceTake& take, std::string*) {
    const std::string& c = records[index].contents;
    if (!c.empty()) take(reinterpret_cast<const unsigned char*>(c.data()), c.size());
    return true;
  };
  return writeAttachedData(source, options, std::numeric_limits<std::uint64_t>::max(), attached, error) == kWriteOk;
}

}  // namespace format
