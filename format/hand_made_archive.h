// The pieces of an archive made by hand, for the fixtures of the tests and
// the fuzzer's seeds that need attached data the packer would never write
// (a damaged record, bytes after the end, a frame cut elsewhere): the
// decoded archive of some records, its frames in the solid layout, and the
// header and trailer around them. What the packer writes comes from the one
// record writer (record_writer.h).
#pragma once

#include <string>
#include <vector>

#include "format/record_writer.h"
#include "format/compress_options.h"

namespace format {

// The decoded archive: every record, then the end record. Names are not
// checked here (fixtures need bad ones too): see format/name_rules.h.
std::string buildArchive(const std::vector<Record>& records);

// zstd frames of `archive` as the options say, in the solid layout: an
// archive given as bytes has no records to group. False with `error` set
// when zstd refuses the parameters.
bool compressArchive(const std::string& archive, const CompressOptions& options, std::string* frames,
                     std::string* error);

// "VOQ" + frames [+ trailer].
std::string wrapAttachedData(const std::string& frames, bool trailer);

}  // namespace format
