// The application's files as the archive writer's record source
// (format/archive_writer.h): each file is read piece by piece, twice, so
// that no file is held whole in memory, and its size is checked against the
// one the walk of the folder found. Reports progress as "packing".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/compress_options.h"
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
// real launcher).
BuildResult buildAttachedDataFromFiles(const std::vector<AppFile>& files,
                                       const format::CompressOptions& options, std::uint64_t limitBytes,
                                       std::string* attached, std::string* error);

}  // namespace pack
