// Files into attached data (see archive_builder.h).
#include "packer/archive_builder.h"

#include <algorithm>

#include "format/attached_format.h"
#include "packer/file_io.h"
#include "packer/progress.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// Reads the whole of `f` piece by piece; for every piece either updates
// `crc` (encoder == nullptr) or compresses it. Checks that the file still
// has the size the walk of the folder found.
BuildResult passOverFile(const AppFile& f, std::uint32_t* crc, format::FrameEncoder* encoder,
                         std::uint64_t* doneBytes, std::uint64_t doneFiles, std::string* error) {
  BuildResult result = kBuildOk;
  std::uint64_t seen = 0;
  std::string why;
  const PieceRead read = readFileInPieces(
      f.path,
      [&](const unsigned char* piece, std::size_t got) {
        seen += got;
        if (seen > f.size) return false;  // grown: reported below
        if (encoder == nullptr) {
          *crc = format::crc32Update(*crc, piece, got);
          return true;
        }
        if (!format::writeFrames(*encoder, piece, got, error)) {
          result = encoder->tooLarge ? kBuildTooLarge : kBuildFailed;
          return false;
        }
        *doneBytes += got;
        progressUpdate(*doneBytes, doneFiles);
        return true;
      },
      &why);
  if (read == kPiecesUnreadable) {
    *error = "cannot read '" + utf8(f.name) + "': " + why;
    return kBuildUnreadable;
  }
  if (result == kBuildOk && seen != f.size) {
    *error = "the file '" + utf8(f.name) + "' changed while it was being packed";
    result = kBuildChanged;
  }
  return result;
}

std::uint64_t contentBytesOf(const std::vector<AppFile>& files) {
  std::uint64_t total = 0;
  for (const AppFile& f : files) total += f.size;
  return total;
}
}  // namespace

std::uint64_t archiveBytesOf(const std::vector<AppFile>& files) {
  std::uint64_t total = format::kEndRecordBytes;
  for (const AppFile& f : files) total += format::recordBytes(f.name.size(), f.size);
  return total;
}

BuildResult buildAttachedDataFromFiles(const std::vector<AppFile>& files,
                                       const format::CompressOptions& options, std::uint64_t limitBytes,
                                       std::string* attached, std::string* error) {
  const std::uint64_t archiveBytes = archiveBytesOf(files);
  const std::uint64_t trailerBytes = options.trailer ? format::kTrailerBytes : 0;
  if (limitBytes < format::kHeaderBytes + trailerBytes) {
    *error = "the limit leaves no room for the attached data";
    return kBuildTooLarge;
  }
  // Room for the whole result up front, so that growing it never copies
  // hundreds of megabytes; the system hands out pages only as they fill.
  const std::uint64_t bound = format::kHeaderBytes + ZSTD_compressBound(archiveBytes) + trailerBytes;
  attached->clear();
  attached->reserve(static_cast<std::size_t>(std::min(bound, limitBytes)));
  attached->append(reinterpret_cast<const char*>(format::kHeader), format::kHeaderBytes);

  format::FrameEncoder encoder;
  if (!format::beginFrames(encoder, options, archiveBytes, attached, limitBytes - trailerBytes, error)) {
    format::releaseFrames(encoder);
    return kBuildFailed;
  }
  // Files go in batches: every file of a batch is read once for its
  // checksum, then once into the compressor. With groups a batch is a group,
  // whose record table needs every checksum before its frame begins; without,
  // each file is a batch of its own, read twice while the system still has it
  // in its cache.
  const bool groups = format::writesGroups(options);
  std::vector<std::size_t> batchEnds;
  if (groups) {
    std::vector<std::uint64_t> sizes;
    for (const AppFile& f : files) sizes.push_back(f.size);
    batchEnds = format::groupEnds(sizes, options.groupBytes);
  } else {
    for (std::size_t i = 1; i <= files.size(); ++i) batchEnds.push_back(i);
    if (batchEnds.empty()) batchEnds.push_back(0);
  }
  progressBegin("packing", contentBytesOf(files), files.size());
  std::string header;
  std::uint64_t doneBytes = 0;
  BuildResult result = kBuildOk;
  auto write = [&](const std::string& bytes) {
    if (format::writeFrames(encoder, bytes.data(), bytes.size(), error)) return true;
    result = encoder.tooLarge ? kBuildTooLarge : kBuildFailed;
    return false;
  };
  std::size_t first = 0;
  for (std::size_t b = 0; b < batchEnds.size() && result == kBuildOk; ++b) {
    std::vector<format::TableRecord> batch;
    for (std::size_t i = first; i < batchEnds[b] && result == kBuildOk; ++i) {
      std::uint32_t crc = 0;
      result = passOverFile(files[i], &crc, nullptr, &doneBytes, i, error);
      batch.push_back({files[i].name, files[i].size, format::storedChecksum(crc)});
    }
    if (result != kBuildOk) break;
    const bool last = b + 1 == batchEnds.size();
    format::GroupTable table;
    if (groups && !format::beginGroup(encoder, batch, last, &table, error)) {
      result = encoder.tooLarge ? kBuildTooLarge : kBuildFailed;
      break;
    }
    for (std::size_t i = first; i < batchEnds[b] && result == kBuildOk; ++i) {
      const format::TableRecord& r = batch[i - first];
      header.clear();
      format::appendRecordHeader(header, r.name, r.size, r.storedChecksum);
      if (!write(header)) break;
      std::uint32_t unused = 0;
      result = passOverFile(files[i], &unused, &encoder, &doneBytes, i + 1, error);
    }
    if (result == kBuildOk && last) {
      header.clear();
      format::appendEndRecord(header);
      if (write(header) && !format::finishFrames(encoder, error)) result = kBuildFailed;
    }
    if (result == kBuildOk && groups) format::endGroup(encoder, table);
    first = batchEnds[b];
  }
  progressEnd();
  format::releaseFrames(encoder);
  if (result == kBuildTooLarge) {
    *error = "the attached data would outgrow " + std::to_string(limitBytes) +
             " bytes, the most a resource can hold (its size is a 32-bit count)";
  }
  if (result != kBuildOk) return result;
  if (options.trailer) format::appendTrailerTo(*attached);
  return kBuildOk;
}

}  // namespace pack
