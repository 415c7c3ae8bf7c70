// Files into attached data (see archive_builder.h).
#include "packer/archive_builder.h"

#include <windows.h>

#include <algorithm>

#include "format/attached_format.h"
#include "packer/files.h"
#include "packer/progress.h"

namespace pack {

namespace {
// Files are read in pieces of this size, through one buffer.
constexpr DWORD kReadPieceBytes = 1 << 20;

// Opens `f`, or says why it cannot be read.
HANDLE openAppFile(const AppFile& f, std::string* error) {
  HANDLE h = CreateFileW(longPath(f.path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = "cannot read '" + utf8(f.path) + "': " + systemMessage(GetLastError());
  }
  return h;
}

// Reads the whole of `f` piece by piece into `piece`; for every piece either
// updates `crc` (encoder == nullptr) or compresses it. Checks that the file
// still has the size the walk found.
BuildResult passOverFile(const AppFile& f, std::string& piece, std::uint32_t* crc,
                         format::FrameEncoder* encoder, std::uint64_t* doneBytes, std::uint64_t doneFiles,
                         std::string* error) {
  HANDLE h = openAppFile(f, error);
  if (h == INVALID_HANDLE_VALUE) return kBuildUnreadable;
  BuildResult result = kBuildOk;
  std::uint64_t seen = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, &piece[0], kReadPieceBytes, &got, nullptr)) {
      *error = "cannot read '" + utf8(f.path) + "': " + systemMessage(GetLastError());
      result = kBuildUnreadable;
      break;
    }
    if (got == 0) break;
    seen += got;
    if (seen > f.size) break;
    if (encoder == nullptr) {
      *crc = format::crc32Update(*crc, piece.data(), got);
    } else {
      if (!format::writeFrames(*encoder, piece.data(), got, error)) {
        result = encoder->tooLarge ? kBuildTooLarge : kBuildFailed;
        break;
      }
      *doneBytes += got;
      progressUpdate(*doneBytes, doneFiles);
    }
  }
  CloseHandle(h);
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
  std::string piece(kReadPieceBytes, '\0');
  std::string header;
  std::uint64_t doneBytes = 0;
  BuildResult result = kBuildOk;
  for (std::size_t i = 0; i < files.size() && result == kBuildOk; ++i) {
    const AppFile& f = files[i];
    std::uint32_t crc = 0;
    result = passOverFile(f, piece, &crc, nullptr, &doneBytes, i, error);
    if (result != kBuildOk) break;
    header.clear();
    format::appendRecordHeader(header, f.name, f.size, format::storedChecksum(crc));
    if (!format::writeFrames(encoder, header.data(), header.size(), error)) {
      result = encoder.tooLarge ? kBuildTooLarge : kBuildFailed;
      break;
    }
    result = passOverFile(f, piece, &crc, &encoder, &doneBytes, i + 1, error);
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
