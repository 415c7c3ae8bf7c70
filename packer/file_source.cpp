// Files into attached data (see file_source.h).
#include "packer/file_source.h"

#include "format/record_writer.h"
#include "packer/file_io.h"
#include "packer/progress.h"
#include "packer/text_forms.h"

namespace pack {

format::Code buildAttachedDataFromFiles(const std::vector<AppFile>& files, const format::CompressOptions& options,
                                        std::uint64_t limitBytes, std::string* attached, std::string* error) {
  format::RecordSource source;
  std::uint64_t contentBytes = 0;
  for (const AppFile& f : files) {
    source.records.push_back({f.name, f.size});
    contentBytes += f.size;
  }
  source.readPiece = [&files](std::size_t index, const format::PieceTake& take, std::string* error) {
    std::string why;
    if (readFileInPieces(files[index].path, take, &why) != kPiecesUnreadable) return true;
    *error = "cannot read '" + utf8(files[index].name) + "': " + why;
    return false;
  };
  source.readPart = [&files](std::size_t index, std::uint64_t offset, std::uint64_t count,
                             const format::PieceTake& take, std::string* error) {
    std::string why;
    if (readFileInPieces(files[index].path, take, &why, count, offset) != kPiecesUnreadable) return true;
    *error = "cannot read '" + utf8(files[index].name) + "': " + why;
    return false;
  };
  source.progress = [](std::uint64_t doneBytes, std::size_t doneFiles) { progressUpdate(doneBytes, doneFiles); };

  progressBegin("packing", contentBytes, files.size());
  std::size_t failed = 0;
  const format::Code written = format::writeAttachedData(source, options, limitBytes, attached, error, &failed);
  progressEnd();
  if (written == format::kSourceChanged) {
    *error = "the file '" + utf8(files[failed].name) + "' changed while it was being packed";
  } else if (written == format::kArchiveTooLarge) {
    *error = "the attached data would outgrow " + std::to_string(limitBytes) +
             " bytes, the most a resource can hold (its size is a 32-bit count)";
  }
  return written;
}

}  // namespace pack
