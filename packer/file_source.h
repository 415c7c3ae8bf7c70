// The application's files as the archive writer's record source
// (format/record_writer.h): each file is read piece by piece, twice, so
// that no file is held whole in memory, and its size is checked against the
// one the walk of the folder found. Reports progress as "packing".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/compress_options.h"
#include "format/outcome.h"
#include "packer/app_tree.h"

namespace pack {

// "VOQ" + frames [+ trailer] of `files`, in their order, into `attached`.
// `limitBytes` bounds the whole attached data (format::kMaxAttachedBytes for a
// real launcher). The writer's outcome (format/record_writer.h), with
// `error` saying it in the packer's words.
format::Code buildAttachedDataFromFiles(const std::vector<AppFile>& files, const format::CompressOptions& options,
                                        std::uint64_t limitBytes, std::string* attached, std::string* error);

}  // namespace pack
