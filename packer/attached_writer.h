// Writing attached data: records to an archive, the archive to zstd frames,
// the frames behind the "VOQ" header with or without the trailer. Used by
// the packer and by the tests to build their fixtures.
//
// The frame encoder streams: archive bytes go in as they are produced (a
// record header, a piece of a file) and compressed bytes come out at the end
// of a caller's buffer, so no decoded archive is ever held whole. Every frame
// is announced with its exact decoded size, which zstd writes into the frame
// header and uses to keep the window no larger than the frame needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zstd.h>

namespace pack {

struct Record {
  std::u16string name;   // relative, backslash-separated
  std::string contents;  // the file's bytes
};

struct CompressOptions {
  int level = 19;
  int threads = 0;               // 0: single-threaded; N >= 1: N worker threads
  std::uint64_t frameBytes = 0;  // 0: one frame; else a new frame every this many archive bytes
  int windowLog = 0;             // 0: the level's own; never above 27, the launcher's limit
  bool checksum = false;         // zstd content checksum in every frame
  bool trailer = true;           // the optional 14-byte trailer after the last frame
};

// Compression levels zstd offers without its experimental fast modes.
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 22;
// Worker threads; zstd's own ceiling on 64-bit systems is higher, but more
// than this buys nothing for one archive.
constexpr int kMaxThreads = 64;
constexpr int kMinWindowLog = 10;

// Checks the options against zstd's and the launcher's limits; false with
// `error` saying which one is off.
bool checkCompressOptions(const CompressOptions& options, std::string* error);

// The streaming encoder. Fields are owned by the functions below.
struct FrameEncoder {
  ZSTD_CCtx* context = nullptr;
  std::string* out = nullptr;        // compressed bytes are appended here
  std::uint64_t limitBytes = 0;      // `out` may not grow beyond this
  std::uint64_t archiveBytes = 0;    // decoded bytes announced in total
  std::uint64_t taken = 0;           // decoded bytes taken so far
  std::uint64_t frameBytes = 0;      // decoded bytes per frame (the last may be shorter)
  std::uint64_t frameLeft = 0;       // decoded bytes still due in the current frame
  std::string staging;               // ZSTD_CStreamOutSize() bytes between zstd and `out`
  bool tooLarge = false;             // set when `out` would pass limitBytes
};

// Prepares to compress exactly `archiveBytes` decoded bytes into `out`
// (appended after whatever it holds). A write that would make `out` longer
// than `limitBytes` fails with `tooLarge` set.
bool beginFrames(FrameEncoder& e, const CompressOptions& options, std::uint64_t archiveBytes,
                 std::string* out, std::uint64_t limitBytes, std::string* error);
// Takes the next decoded bytes; frames are ended and begun as they fill.
bool writeFrames(FrameEncoder& e, const void* data, std::uint64_t bytes, std::string* error);
// Checks that every announced byte came. The last frame ended with it.
bool finishFrames(FrameEncoder& e, std::string* error);
// Frees the context (whatever happened before).
void releaseFrames(FrameEncoder& e);

// Decoded size of an archive of records with these name lengths (UTF-16
// units) and content sizes, the end record included.
std::uint64_t recordBytes(std::size_t nameUnits, std::uint64_t contentBytes);
constexpr std::uint64_t kEndRecordBytes = 2;

// The decoded archive: every record, then the end record. Names are not
// checked here (fixtures need bad ones too): see format::checkName.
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
