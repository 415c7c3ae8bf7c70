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
    *error = "cannot read '" + utf8(f.path) + "': " + why;
    return kBuildUnreadable;
  }
  if (result == kBuildOk && seen != f.size) {
    *error = "the file '" + utf8(f.path) + "' changed while it was being packed";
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
  progressBegin("packing", contentBytesOf(files), files.size());
  std::string header;
  std::uint64_t doneBytes = 0;
  BuildResult result = kBuildOk;
  for (std::size_t i = 0; i < files.size() && result == kBuildOk; ++i) {
    const AppFile& f = files[i];
    std::uint32_t crc = 0;
    result = passOverFile(f, &crc, nullptr, &doneBytes, i, error);
    if (result != kBuildOk) break;
    header.clear();
    format::appendRecordHeader(header, f.name, f.size, format::storedChecksum(crc));
    if (!format::writeFrames(encoder, header.data(), header.size(), error)) {
      result = encoder.tooLarge ? kBuildTooLarge : kBuildFailed;
      break;
    }
    result = passOverFile(f, &crc, &encoder, &doneBytes, i + 1, error);
  }
  if (result == kBuildOk) {
    header.clear();
    format::appendEndRecord(header);
    if (!format::writeFrames(encoder, header.data(), header.size(), error) || !format::finishFrames(encoder, error)) {
      result = encoder.tooLarge ? kBuildTooLarge : kBuildFailed;
    }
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
