// The application's files, streamed into attached data: each file is read
// twice, once for its checksum (which the record header carries before the
// contents) and once into the compressor, so that no file and no decoded
// archive is held whole in memory. Only the compressed result is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/attached_writer.h"
#include "packer/app_tree.h"

namespace pack {

enum BuildResult {
  kBuildOk = 0,
  kBuildUnreadable,  // a file could not be opened or read
  kBuildChanged,     // a file's size changed while it was packed
  kBuildTooLarge,    // the attached data would reach the resource size limit
  kBuildFailed,      // zstd refused, or memory ran out
};

// "VOQ" + frames [+ trailer] of `files`, in their order, into `attached`.
// `limitBytes` bounds the whole attached data (format::kMaxAttachedBytes for a
// real launcher). Reports progress as "packing".
BuildResult buildAttachedDataFromFiles(const std::vector<AppFile>& files,
                                       const format::CompressOptions& options, std::uint64_t limitBytes,
                                       std::string* attached, std::string* error);

// The decoded size of the archive of `files`.
std::uint64_t archiveBytesOf(const std::vector<AppFile>& files);

}  // namespace pack
