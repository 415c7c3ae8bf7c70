// The frame encoder and the groups it cuts (see frame_encoder.h).
#include "format/frame_encoder.h"

namespace format {

namespace {
// Turns a stream of archive bytes into zstd frames appended to a caller's string, with a record
// table ahead of each frame when groups are used. beginFrames sets up the context and the
// announced total, writeFrames opens and closes frames as their byte counts fill, and finishFrames
// checks the total; releaseFrames is due even after a failure. For a group, beginGroup sets the
// length of the next frame and endGroup completes the table once that frame is out. The
// FrameEncoder carries the state they share, `taken` and `frameLeft` marking the position in the
// stream.
bool setParameter(ZSTD_CCtx* context, ZSTD_cParameter p, int value, std::string* error) {
  const size_t r = ZSTD_CCtx_setParameter(context, p, value);
  if (ZSTD_isError(r)) {
    *error = std::string("zstd refused a compression parameter: ") + ZSTD_getErrorName(r);
    return false;
  }
  return true;
}

// One compression call; its output goes through the staging buffer to `out`.
bool compressStep(FrameEncoder& e, ZSTD_inBuffer* in, ZSTD_EndDirective mode, std::size_t* remaining,
                  std::string* error) {
  ZSTD_outBuffer o = {&e.staging[0], e.staging.size(), 0};
  const size_t r = ZSTD_compressStream2(e.context, &o, in, mode);
  if (ZSTD_isError(r)) {
    *error = std::string("zstd failed: ") + ZSTD_getErrorName(r);
    return false;
  }
  // Tested before the append, so `out` keeps its earlier bytes and never passes the limit through
  // this call.
  if (e.out->size() + o.pos > e.limitBytes) {
    e.tooLarge = true;
    *error = "the compressed data outgrows the limit of " + std::to_string(e.limitBytes) + " bytes";
    return false;
  }
  e.out->append(e.staging.data(), o.pos);
  *remaining = r;
  return true;
}

bool startFrame(FrameEncoder& e, std::string* error) {
  // Resets the session only: the parameters set in beginFrames stay, while an unfinished frame is
  // dropped.
  ZSTD_CCtx_reset(e.context, ZSTD_reset_session_only);
  const std::uint64_t left = e.archiveBytes - e.taken;
  // With 250 bytes announced and frameBytes 100, the frames take 100, 100 and 50; frameBytes 0
  // takes all that is left.
  e.frameLeft = e.frameBytes == 0 || e.frameBytes > left ? left : e.frameBytes;
  const size_t r = ZSTD_CCtx_setPledgedSrcSize(e.context, e.frameLeft);
  if (ZSTD_isError(r)) {
    *error = std::string("zstd refused the frame size: ") + ZSTD_getErrorName(r);
    return false;
  }
  return true;
}

bool endFrame(FrameEncoder& e, std::string* error) {
  ZSTD_inBuffer none = {nullptr, 0, 0};
  // Starts at 1 to force a first call. zstd returns what it still has to flush, so the frame is
  // complete only at 0, which may take several staging buffers.
  std::size_t remaining = 1;
  while (remaining != 0) {
    if (!compressStep(e, &none, ZSTD_e_end, &remaining, error)) return false;
  }
  return true;
}
}  // namespace

bool beginFrames(FrameEncoder& e, const CompressOptions& options, std::uint64_t archiveBytes, std::string* out,
                 std::uint64_t limitBytes, std::string* error) {
  if (!checkCompressOptions(options, error)) return false;
  e.context = ZSTD_createCCtx();
  if (e.context == nullptr) {
    *error = "out of memory for the compressor";
    return false;
  }
  e.out = out;
  e.limitBytes = limitBytes;
  e.archiveBytes = archiveBytes;
  e.taken = 0;
  e.frameBytes = options.frameBytes;
  e.frameLeft = 0;
  e.tooLarge = false;
  e.staging.assign(ZSTD_CStreamOutSize(), '\0');
  // A refused parameter leaves the context allocated, so the caller still owes releaseFrames.
  return setParameter(e.context, ZSTD_c_compressionLevel, options.level, error) &&
         (options.windowLog == 0 || setParameter(e.context, ZSTD_c_windowLog, options.windowLog, error)) &&
         setParameter(e.context, ZSTD_c_checksumFlag, options.checksum ? 1 : 0, error) &&
         (options.threads == 0 || setParameter(e.context, ZSTD_c_nbWorkers, options.threads, error));
}

bool writeFrames(FrameEncoder& e, const void* data, std::uint64_t bytes, std::string* error) {
  const char* p = static_cast<const char*>(data);
  // `taken` never exceeds archiveBytes, so the subtraction can't wrap, as a sum with `bytes`
  // might.
  if (bytes > e.archiveBytes - e.taken) {
    *error = "more archive bytes than announced (did a file grow while it was packed?)";
    return false;
  }
  while (bytes > 0) {
    // A frame opens with its first byte, not when the previous one ends, which leaves beginGroup
    // time to set its length.
    if (e.frameLeft == 0 && !startFrame(e, error)) return false;
    const std::uint64_t k = bytes < e.frameLeft ? bytes : e.frameLeft;
    ZSTD_inBuffer in = {p, static_cast<size_t>(k), 0};
    // One call may stop before all input is taken, for instance when the staging buffer is full.
    while (in.pos < in.size) {
      std::size_t remaining = 0;
      if (!compressStep(e, &in, ZSTD_e_continue, &remaining, error)) return false;
    }
    p += k;
    bytes -= k;
    e.taken += k;
    e.frameLeft -= k;
    // Ending the frame with its last byte makes frameLeft == 0 mean "between frames", which
    // beginGroup tests and endGroup's measurement needs.
    if (e.frameLeft == 0 && !endFrame(e, error)) return false;
  }
  return true;
}

bool finishFrames(FrameEncoder& e, std::string* error) {
  if (e.taken != e.archiveBytes) {
    *error = "fewer archive bytes than announced (did a file shrink while it was packed?)";
    return false;
  }
  return true;
}

void releaseFrames(FrameEncoder& e) {
  // zstd accepts a null context here, so a second release, or one after a failed beginFrames, does
  // nothing.
  ZSTD_freeCCtx(e.context);
  e.context = nullptr;
}

void retargetFrames(FrameEncoder& e, std::uint64_t archiveBytes, std::string* out, std::uint64_t limitBytes) {
  e.out = out;
  e.limitBytes = limitBytes;
  e.archiveBytes = archiveBytes;
  e.taken = 0;
  e.frameBytes = 0;  // one frame of all of them, unless beginGroup says otherwise
  e.frameLeft = 0;
  e.tooLarge = false;
}

std::vector<std::size_t> groupEnds(const std::vector<std::uint64_t>& contentSizes, std::uint64_t groupBytes) {
  std::vector<std::size_t> ends;
  std::uint64_t contents = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < contentSizes.size(); ++i) {
    // `contents` is capped at groupBytes below, so this can't wrap. With groupBytes 100 and sizes
    // 60, 30, 20, 150, 10 the ends are 2, 3, 4 and 5.
    const bool full = count == kMaxTableRecords || contentSizes[i] > groupBytes - contents;
    // An empty group takes any record, so an oversized one opens a group instead of leaving an
    // empty one before it.
    if (count != 0 && full) {
      ends.push_back(i);
      contents = 0;
      count = 0;
    }
    contents += contentSizes[i] < groupBytes ? contentSizes[i] : groupBytes;
    ++count;
  }
  ends.push_back(contentSizes.size());
  return ends;
}

bool beginGroup(FrameEncoder& e, const std::vector<TableRecord>& records, bool endsArchive, GroupTable* table,
                std::string* error) {
  if (e.frameLeft != 0) {
    *error = "a group must begin between frames";
    return false;
  }
  // Must equal the bytes later written for the group, since writeFrames ends the frame by this
  // count alone.
  std::uint64_t frameBytes = endsArchive ? kEndRecordBytes : 0;
  for (const TableRecord& r : records) frameBytes += recordBytes(r.name.size(), r.size);
  const std::string encoded = encodeRecordTable(records, 0, endsArchive);
  if (e.out->size() + encoded.size() > e.limitBytes) {
    e.tooLarge = true;
    *error = "the compressed data outgrows the limit of " + std::to_string(e.limitBytes) + " bytes";
    return false;
  }
  table->at = e.out->size();
  table->bytes = encoded.size();
  e.out->append(encoded);
  e.frameBytes = frameBytes;
  return true;
}

void endGroup(FrameEncoder& e, const GroupTable& table) {
  // Everything after the table counts as the frame, so nothing else may be appended before this
  // call: a table of 200 bytes at 1000 and an output of 5200 give 4000.
  const std::size_t frameAt = table.at + table.bytes;
  setTableFrameBytes(&(*e.out)[table.at], table.bytes, e.out->size() - frameAt);
}

std::uint64_t recordBytes(std::size_t nameUnits, std::uint64_t contentBytes) {
  // One 16-bit unit is added to the name's own: 5 units take 12 bytes.
  return 2 * (nameUnits + 1) + kSizeBytes + kChecksumBytes + contentBytes;
}

void appendTrailerTo(std::string& attached) {
  // The trailer's length is fixed, so the count is known beforehand: 1000 bytes now become 1014,
  // less kTrailerCountBytes.
  appendTrailer(attached, attached.size() + kTrailerBytes - kTrailerCountBytes);
}

}  // namespace format
