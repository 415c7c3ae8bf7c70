// The compression settings' check (see compress_options.h).
#include "format/compress_options.h"

namespace format {

// Tests the level, the worker count and the window log in that order and stops at the first one
// out of range, so `error` names one setting and stays untouched on success.
bool checkCompressOptions(const CompressOptions& options, std::string* error) {
  if (!levelInRange(options.level)) {
    *error = "the compression level must be between " + std::to_string(kMinLevel) + " and " + std::to_string(kMaxLevel);
    return false;
  }
  if (!threadsInRange(options.threads)) {
    *error = "the thread count must be between 0 and " + std::to_string(kMaxThreads);
    return false;
  }
  // 0 skips the range test because it selects the level's own window; 1 to 9 are refused.
  if (options.windowLog != 0 && !windowLogInRange(options.windowLog)) {
    *error = "the window log must be between " + std::to_string(kMinWindowLog) + " and " +
             std::to_string(kMaxWindowLog) + " (" + kWindowCeilingReason + ")";
    return false;
  }
  return true;
}

}  // namespace format
