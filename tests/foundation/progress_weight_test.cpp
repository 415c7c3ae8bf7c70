// The progress bar's measure against time: a start modelled as costing, for
// each file, its bytes plus a cost of its own (making, opening, closing it),
// on machines whose cost of a file in bytes is the benchmark's, half of it
// and twice it. Over payloads of one large file and thousands of small ones,
// in either order, and of many mixed sizes, the bar's fraction stays close
// to the fraction of the time gone by; a bar over bytes alone sits past half
// while the small files take nearly all of the time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/extraction_progress.h"

using launcher::kFileCostBytes;
using launcher::progressWeight;

namespace {

// The most the bar's fraction strays from the time's, after any file, with
// `weigh` as the bar's measure of a file and `fileCost` the machine's.
template <typename Weigh>
double largestStray(const std::vector<std::uint64_t>& sizes, std::uint64_t fileCost, Weigh weigh) {
  double time = 0, weight = 0, allTime = 0, allWeight = 0;
  for (const std::uint64_t s : sizes) {
    allTime += static_cast<double>(s + fileCost);
    allWeight += static_cast<double>(weigh(s));
  }
  double stray = 0;
  for (const std::uint64_t s : sizes) {
    time += static_cast<double>(s + fileCost);
    weight += static_cast<double>(weigh(s));
    const double d = weight / allWeight - time / allTime;
    stray = d > stray ? d : -d > stray ? -d : stray;
  }
  return stray;
}

std::vector<std::uint64_t> manySmallAndOneLarge(bool largeFirst) {
  std::vector<std::uint64_t> sizes(8000, 4 << 10);
  if (largeFirst) sizes.insert(sizes.begin(), 60ull << 20);
  else sizes.push_back(60ull << 20);
  return sizes;
}

std::vector<std::uint64_t> mixed() {
  // 1 KiB to 2 MiB in a fixed order that mixes them, and a large program.
  const std::uint64_t kinds[] = {1 << 10, 8 << 10, 40 << 10, 200 << 10, 2 << 20};
  std::vector<std::uint64_t> sizes = {60ull << 20};
  for (std::uint32_t i = 0, x = 12345; i < 1545; ++i, x = x * 1103515245u + 12345u)
    sizes.push_back(kinds[(x >> 16) % 5]);
  return sizes;
}

}  // namespace

TEST(ProgressWeight, TheBarKeepsUpWithTheTimeOverSmallAndLargeFilesAlike) {
  const struct {
    const char* what;
    std::vector<std::uint64_t> sizes;
  } payloads[] = {
      {"8000 small files after a large one", manySmallAndOneLarge(true)},
      {"8000 small files before a large one", manySmallAndOneLarge(false)},
      {"many sizes mixed", mixed()},
  };
  const auto weighted = [](std::uint64_t s) { return progressWeight(s, 1); };
  for (const auto& p : payloads) {
    SCOPED_TRACE(p.what);
    for (const std::uint64_t fileCost : {kFileCostBytes / 2, kFileCostBytes, kFileCostBytes * 2}) {
      SCOPED_TRACE(fileCost);
      EXPECT_LT(largestStray(p.sizes, fileCost, weighted), 0.05);
    }
  }
  // The fault the weighting mends: over bytes alone the bar stands past
  // half after the large file, while nearly all of the time is still ahead.
  const auto bytesAlone = [](std::uint64_t s) { return s; };
  EXPECT_GT(largestStray(manySmallAndOneLarge(true), kFileCostBytes, bytesAlone), 0.5);
}
