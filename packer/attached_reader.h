// Reading a launcher's attached data from its exe file, without running it:
// the file is loaded as a data file and resource 27 looked up the way the
// launcher looks it up in itself. Works on any launcher exe, whoever wrote
// its attached data.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

struct LoadedAttachedData {
  void* module = nullptr;             // the exe, loaded as a data file (an HMODULE)
  const unsigned char* bytes = nullptr;
  std::uint64_t size = 0;
};

// False with `error` set when the file cannot be loaded or has no
// resource 27 of type RT_RCDATA.
bool loadAttachedData(const std::wstring& exe, LoadedAttachedData* data, std::string* error);
void releaseAttachedData(LoadedAttachedData* data);

}  // namespace pack
