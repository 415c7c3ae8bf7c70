// ormix-bench-image-write: times the packer's image write alone, on either
// build of it: a launcher planned from the stub with attached data of a given
// size (pseudo-random bytes, as compressed data looks), sealed and written to
// its file (temporary name, then renamed), exactly as `pack` does after
// compressing. Prints the median and the fastest of the rounds, and the
// median of planning and sealing alone (the checksum's pass over the bytes).
//
//   ormix-bench-image-write STUB OUTPUT MIB [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/attached_format.h"
#include "packer/file_io.h"
#include "packer/launcher_plan.h"
#include "packer/stub_writer.h"
#include "packer/text_forms.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ormix-bench-image-write STUB OUTPUT MIB [ROUNDS]\n");
    return 2;
  }
  const std::wstring stubPath = pack::wide(format::utf16FromUtf8(argv[1]));
  const std::wstring output = pack::wide(format::utf16FromUtf8(argv[2]));
  const std::uint64_t bytes = std::strtoull(argv[3], nullptr, 10) << 20;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  pack::LauncherPlan plan;
  std::string error;
  if (pack::readWholeFile(stubPath, pack::kMaxStubBytes, &plan.stub, &error) != pack::WholeRead::kRead ||
      !pack::readLauncherStub(&plan, &error)) {
    std::fprintf(stderr, "cannot read the stub: %s\n", error.c_str());
    return 1;
  }
  std::string attached(bytes, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (char& c : attached) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  std::vector<double> seconds, sealing;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    {
      pack::LauncherImage launcher;
      if (!pack::layOutLauncher(plan, attached, &launcher, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
    }
    sealing.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    start = std::chrono::steady_clock::now();
    if (!pack::writeLauncherFile(output, plan, attached, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::sort(sealing.begin(), sealing.end());
  std::printf(
      "image write of %llu bytes of attached data: median %.3f s, fastest %.3f s (%d rounds); "
      "planning and checksum alone: median %.3f s\n",
      static_cast<unsigned long long>(bytes), seconds[seconds.size() / 2], seconds.front(), rounds,
      sealing[sealing.size() / 2]);
  return 0;
}
