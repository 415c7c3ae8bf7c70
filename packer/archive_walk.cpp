// Record walk over attached data (see archive_walk.h).
#include "packer/archive_walk.h"

#include "format/record_reader.h"

namespace pack {

namespace {
// Pieces in which skipped contents are decoded.
constexpr std::size_t kSkipPieceBytes = 1 << 16;
unsigned char gSkipPiece[kSkipPieceBytes];  // main thread only

std::string recordLabel(const ArchiveWalk& w) { return "record " + std::to_string(w.records); }

// Why the last stream read failed.
std::string decodeFailure(const ArchiveWalk& w) {
  const fmt::ArchiveStream& s = w.stream;
  if (ZSTD_isError(s.lastResult)) {
    return std::string("the compressed data cannot be decoded (zstd: ") +
           ZSTD_getErrorName(s.lastResult) + ")";
  }
  if (s.in.size == 0) return "there is no compressed data after the header";
  if (s.lastResult == 0) return "the compressed data ends before the archive's end record";
  return "the compressed data is cut short inside a frame";
}
}  // namespace

bool openArchiveWalk(ArchiveWalk& w, const unsigned char* attached, std::uint64_t bytes,
                     std::string* problem) {
  w.open = false;
  w.records = 0;
  w.contentLeft = 0;
  if (bytes < fmt::kHeaderBytes || attached[0] != fmt::kHeader[0] || attached[1] != fmt::kHeader[1] ||
      attached[2] != fmt::kHeader[2]) {
    *problem = "the attached data does not start with the header \"VOQ\"";
    return false;
  }
  if (fmt::streamOpen(w.stream, attached + fmt::kHeaderBytes, bytes - fmt::kHeaderBytes) !=
      fmt::kStreamOpened) {
    *problem = "out of memory for the decoder";
    return false;
  }
  w.open = true;
  return true;
}

WalkStep nextRecord(ArchiveWalk& w, WalkRecord* record, std::string* problem) {
  if (w.contentLeft != 0 && !skipContents(w, nullptr, problem)) return kWalkProblem;
  ++w.records;
  switch (fmt::readRecordName(w.stream, w.name, fmt::kNameUnits)) {
    case fmt::kEndRecord:
      --w.records;
      return kWalkEnd;
    case fmt::kNameDecodeFailed:
      *problem = recordLabel(w) + " (or the end record): " + decodeFailure(w);
      return kWalkProblem;
    case fmt::kNameOverflow:
      *problem = recordLabel(w) + ": the name has no end within " + std::to_string(fmt::kMaxNameUnits) +
                 " units";
      return kWalkProblem;
    case fmt::kNameRead:
      break;
  }
  record->name.assign(w.name);
  if (!fmt::readRecordSize(w.stream, &record->size) ||
      !fmt::readRecordChecksum(w.stream, &record->checksum)) {
    *problem = recordLabel(w) + " (" + fmt::utf8FromUtf16(record->name) + "): " + decodeFailure(w);
    return kWalkProblem;
  }
  w.contentLeft = record->size;
  return kWalkRecord;
}

bool readContents(ArchiveWalk& w, void* dest, std::uint64_t bytes, std::string* problem) {
  if (bytes > w.contentLeft) {
    *problem = recordLabel(w) + ": read past the end of its contents";
    return false;
  }
  if (!fmt::streamRead(w.stream, dest, bytes)) {
    *problem = recordLabel(w) + " (" + fmt::utf8FromUtf16(std::u16string(w.name)) +
               "), in its contents: " + decodeFailure(w);
    return false;
  }
  w.contentLeft -= bytes;
  return true;
}

bool skipContents(ArchiveWalk& w, std::uint32_t* crc, std::string* problem) {
  while (w.contentLeft != 0) {
    const std::uint64_t n = w.contentLeft < kSkipPieceBytes ? w.contentLeft : kSkipPieceBytes;
    if (!readContents(w, gSkipPiece, n, problem)) return false;
    if (crc != nullptr) *crc = fmt::crc32Update(*crc, gSkipPiece, n);
  }
  return true;
}

void closeArchiveWalk(ArchiveWalk& w) {
  if (w.open) fmt::streamClose(w.stream);
  w.open = false;
}

std::uint64_t walkInputDone(const ArchiveWalk& w) { return w.open ? w.stream.in.pos : 0; }
std::uint64_t walkInputTotal(const ArchiveWalk& w) { return w.open ? w.stream.in.size : 0; }

}  // namespace pack
