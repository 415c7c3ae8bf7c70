// Whole small files in and out, on the piece-by-piece calls of each
// system's file layer (see file_io.h). Portable.
#include "packer/file_io.h"

namespace pack {

WholeRead readWholeFile(const std::wstring& path, std::uint64_t maxBytes, std::string* bytes, std::string* error) {
  bytes->clear();
  bool tooLarge = false;
  const PieceRead read = readFileInPieces(
      path,
      [&](const unsigned char* piece, std::size_t count) {
        // One byte past the budget is enough to know it is exceeded.
        const std::uint64_t room = maxBytes + 1 - bytes->size();
        bytes->append(reinterpret_cast<const char*>(piece), count < room ? count : static_cast<std::size_t>(room));
        tooLarge = bytes->size() > maxBytes;
        return !tooLarge;
      },
      error, maxBytes + 1);
  if (tooLarge) {
    bytes->clear();
    bytes->shrink_to_fit();
    return WholeRead::kTooLarge;
  }
  return read == kPiecesRead ? WholeRead::kRead : WholeRead::kUnreadable;
}

bool writeWholeFile(const std::wstring& path, const std::string& bytes, std::string* error) {
  OutputFile f;
  if (!createOutput(path, &f, error)) return false;
  if (!writeOutput(f, bytes.data(), bytes.size(), error)) {
    std::string ignored;
    closeOutput(f, &ignored);
    return false;
  }
  return closeOutput(f, error);
}

}  // namespace pack
