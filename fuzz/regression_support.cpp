// Shared parts of the regression programs (see regression_support.h).
#include "fuzz/regression_support.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

// Runs checks and replayed inputs against one failure count kept for the whole program. A failed
// check is only counted, so the run goes on, and finish() later turns the count into the exit
// status; a program that drops that value hides its failures. Replayed paths are loaded whole into
// strings and passed to the fuzz target linked into the same program, whose entry point is
// declared here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace regression {

namespace {
int gFailures = 0;  // checks failed so far in this program

bool readFile(const std::string& path, std::vector<std::string>* inputs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  inputs->emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
}  // namespace

void expect(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++gFailures;
}

void throughFuzzTarget(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

bool readInputs(const std::string& path, std::vector<std::string>* inputs) {
  DIR* dir = opendir(path.c_str());
  // opendir fails on a plain file too, so a failure means trying the path as a file.
  if (dir == nullptr) return readFile(path, inputs);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(path + "/" + entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  bool ok = true;
  // readFile stands left of && so that it still runs for the names after an unreadable one.
  for (const std::string& name : names) ok = readFile(name, inputs) && ok;
  return ok;
}

int finish(const char* program) {
  if (gFailures != 0) {
    std::fprintf(stderr, "%s: %d check(s) failed\n", program, gFailures);
    return 1;
  }
  std::printf("%s: all checks passed\n", program);
  return 0;
}

int replayThenFinish(int argc, char** argv, const char* program) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::string> inputs;
    expect(readInputs(argv[i], &inputs), std::string("reading ") + argv[i]);
    for (const std::string& input : inputs) throughFuzzTarget(input);
    replayed += inputs.size();
  }
  if (replayed != 0) std::printf("replayed: %zu inputs\n", replayed);
  return finish(program);
}

}  // namespace regression
