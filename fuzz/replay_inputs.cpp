// Reading replay inputs (see replay_inputs.h).
#include "fuzz/replay_inputs.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace replayinputs {

namespace {
// Loads whole files into strings, from a directory's entries when the path opens as one, else from
// the path itself.
bool readFile(const std::string& path, std::vector<std::string>* inputs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  inputs->emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
}  // namespace

bool readInputs(const std::string& path, std::vector<std::string>* inputs) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return readFile(path, inputs);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(path + "/" + entry->d_name);
  }
  closedir(dir);
  // readdir promises no order; sorting fixes it.
  std::sort(names.begin(), names.end());
  bool ok = true;
  // With three names and the second unreadable, the first and third are still appended and the
  // result is false.
  for (const std::string& name : names) ok = readFile(name, inputs) && ok;
  return ok;
}

}  // namespace replayinputs
