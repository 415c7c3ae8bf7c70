// Writing attached data: records to an archive, the archive to zstd frames,
// the frames behind the "VOQ" header with or without the trailer. Used by
// the packer and by the tests to build their fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct Record {
  std::u16string name;   // relative, backslash-separated
  std::string contents;  // the file's bytes
};

struct CompressOptions {
  int level = 19;
  int threads = 0;             // 0: single-threaded
  std::uint64_t frameBytes = 0;  // 0: one frame; else a new frame every this many archive bytes
  int windowLog = 27;          // never above 27: the launcher's decoder refuses larger windows
  bool checksum = false;       // zstd content checksum in every frame
  bool trailer = true;         // the optional 14-byte trailer after the last frame
};

// The decoded archive: every record, then the end record. Names are not
// checked here (fixtures need bad ones too): see fmt::checkName.
std::string buildArchive(const std::vector<Record>& records);

// zstd frames of `archive` as the options say. False with `error` set when
// zstd refuses the parameters.
bool compressArchive(const std::string& archive, const CompressOptions& options, std::string* frames,
                     std::string* error);

// "VOQ" + frames [+ trailer].
std::string wrapAttachedData(const std::string& frames, bool trailer);

// All three steps in one.
bool buildAttachedData(const std::vector<Record>& records, const CompressOptions& options,
                       std::string* attached, std::string* error);

}  // namespace pack
