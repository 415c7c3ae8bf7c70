// The pieces of an archive made by hand (see hand_made_archive.h).
#include "format/hand_made_archive.h"

#include <limits>

#include "format/frame_encoder.h"

namespace format {

std::string buildArchive(const std::vector<Record>& records) {
  std::string archive;
  for (const Record& r : records) {
    appendRecordHeader(archive, r.name, r.contents.size(), checksumOf(r.contents.data(), r.contents.size()));
    archive += r.contents;
  }
  appendEndRecord(archive);
  return archive;
}

bool compressArchive(const std::string& archive, const CompressOptions& options, std::string* frames,
                     std::string* error) {
  frames->clear();
  FrameEncoder e;
  const bool ok = beginFrames(e, options, archive.size(), frames, std::numeric_limits<std::uint64_t>::max(), error) &&
                  writeFrames(e, archive.data(), archive.size(), error) && finishFrames(e, error);
  releaseFrames(e);
  return ok;
}

std::string wrapAttachedData(const std::string& frames, bool trailer) {
  std::string attached(reinterpret_cast<const char*>(kHeader), kHeaderBytes);
  attached += frames;
  if (trailer) appendTrailerTo(attached);
  return attached;
}

}  // namespace format
