// Attached-data writer (see attached_writer.h).
#include "packer/attached_writer.h"

#include <zstd.h>

#include "format/attached_format.h"

namespace pack {

// Builds attached data in memory in three steps: records are joined into one archive, the archive
// is cut into zstd frames, and the frames are put behind the header, with a trailer if wanted.
// buildAttachedData runs the three in that order, holding archive and frames whole. It reports
// failure only from the compression step, and then the caller's attached string is left as it was.
std::string buildArchive(const std::vector<Record>& records) {
  std::string archive;
  for (const Record& r : records) {
    fmt::appendRecordHeader(archive, r.name, r.contents.size(),
                            fmt::checksumOf(r.contents.data(), r.contents.size()));
    archive += r.contents;
  }
  fmt::appendEndRecord(archive);
  return archive;
}

namespace {
bool setParameter(ZSTD_CCtx* cctx, ZSTD_cParameter p, int value, std::string* error) {
  const size_t r = ZSTD_CCtx_setParameter(cctx, p, value);
  if (ZSTD_isError(r)) {
    *error = std::string("zstd refused a compression parameter: ") + ZSTD_getErrorName(r);
    return false;
  }
  return true;
}

bool compressOneFrame(ZSTD_CCtx* cctx, const char* data, size_t size, std::string* out,
                      std::string* error) {
  // Resets only the session, so the parameters set once in compressArchive hold for every frame.
  ZSTD_CCtx_reset(cctx, ZSTD_reset_session_only);
  std::string buffer(ZSTD_CStreamOutSize(), '\0');
  ZSTD_inBuffer in = {data, size, 0};
  for (;;) {
    ZSTD_outBuffer o = {&buffer[0], buffer.size(), 0};
    const size_t remaining = ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end);
    if (ZSTD_isError(remaining)) {
      *error = std::string("zstd failed: ") + ZSTD_getErrorName(remaining);
      return false;
    }
    out->append(buffer.data(), o.pos);
    // With ZSTD_e_end the return value is what zstd still has to flush. Above zero the buffer was
    // too small for the rest, so the loop calls again with the buffer emptied; zero means the
    // frame is complete.
    if (remaining == 0) return true;
  }
}
}  // namespace

bool compressArchive(const std::string& archive, const CompressOptions& options, std::string* frames,
                     std::string* error) {
  if (options.windowLog > fmt::kMaxWindowLog || options.windowLog < 10) {
    *error = "window log must be between 10 and 27 (the launcher decodes windows up to 128 MiB)";
    return false;
  }
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == nullptr) {
    *error = "out of memory";
    return false;
  }
  bool ok = setParameter(cctx, ZSTD_c_compressionLevel, options.level, error) &&
            setParameter(cctx, ZSTD_c_windowLog, options.windowLog, error) &&
            setParameter(cctx, ZSTD_c_checksumFlag, options.checksum ? 1 : 0, error) &&
            (options.threads == 0 || setParameter(cctx, ZSTD_c_nbWorkers, options.threads, error));
  frames->clear();
  const std::uint64_t step = options.frameBytes == 0 ? archive.size() : options.frameBytes;
  std::uint64_t offset = 0;
  while (ok) {
    // With 2500 archive bytes and a step of 1000, the frames take 1000, 1000 and 500. Comparing
    // what is left with the step, rather than adding the step to offset, can't overflow for a huge
    // frameBytes.
    const std::uint64_t n = archive.size() - offset < step ? archive.size() - offset : step;
    ok = compressOneFrame(cctx, archive.data() + offset, static_cast<size_t>(n), frames, error);
    offset += n;
    if (offset >= archive.size()) break;
  }
  ZSTD_freeCCtx(cctx);
  return ok;
}

std::string wrapAttachedData(const std::string& frames, bool trailer) {
  std::string attached(reinterpret_cast<const char*>(fmt::kHeader), fmt::kHeaderBytes);
  attached += frames;
  if (trailer) fmt::appendTrailer(attached, attached.size() + fmt::kTrailerBytes - 8);
  return attached;
}

bool buildAttachedData(const std::vector<Record>& records, const CompressOptions& options,
                       std::string* attached, std::string* error) {
  std::string frames;
  if (!compressArchive(buildArchive(records), options, &frames, error)) return false;
  *attached = wrapAttachedData(frames, options.trailer);
  return true;
}

}  // namespace pack
