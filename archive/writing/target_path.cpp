// A record's target path (see target_path.h).
#include "archive/writing/target_path.h"

#include "base/bounded_text.h"

namespace launcher {

bool tryBuildPath(wchar_t* out, const wchar_t* directory, const char16_t* name, std::size_t nameUnits) {
  const std::size_t used = wideLength(directory);
  if (used + 1 + nameUnits + 1 > kPathUnits) return false;
  copyWide(out, kPathUnits, directory);
  out[used] = L'\\';
  for (std::size_t i = 0; i < nameUnits; ++i) out[used + 1 + i] = static_cast<wchar_t>(name[i]);
  out[used + 1 + nameUnits] = 0;
  return true;
}

}  // namespace launcher
