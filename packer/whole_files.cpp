// Whole small files in and out, on the piece-by-piece calls of each
// system's file layer (see file_io.h). Portable.
#include "packer/file_io.h"

namespace pack {

bool readWholeFile(const std::wstring& path, std::string* bytes, std::string* error) {
  bytes->clear();
  const PieceRead read = readFileInPieces(
      path,
      [&](const unsigned char* piece, std::size_t count) {
        bytes->append(reinterpret_cast<const char*>(piece), count);
        return true;
      },
      error);
  return read == kPiecesRead;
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
