// The image checksum against the system's own (imagehlp's
// CheckSumMappedFile) over lengths and contents that exercise its corners:
// an odd last byte, carries out of every word, a checksum field that must
// count as 0, and pieces fed at odd offsets. Every case begins with the
// stub's headers, since the system sums only what reads as an image.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "image/image_checksum.h"
#include "image/image_headers.h"
#include "image/pe_layout.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_bytes.h"

using namespace testsupport;

namespace {

TEST(ImageChecksum, MatchesTheSystemsSumAndDoesNotDependOnHowTheBytesAreFed) {
  const std::string stub = readFile(stubPath());
  image::PeImage pe;
  image::Outcome error;
  ASSERT_TRUE(image::readPeImage(bytesOf(stub), stub.size(), &pe, &error)) << image::outcomeText(error);
  const std::uint64_t field = pe.optionalOffset + image::kOptCheckSum;
  const std::string headers = stub.substr(0, pe.sizeOfHeaders);
  std::string pattern(1000003, '\0');
  std::uint32_t x = 7;
  for (char& c : pattern) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the stub image", stub},
      {"the stub image and one byte more", stub + "\x7f"},
      {"then 0xFF bytes, a carry out of every word, to an odd length", headers + std::string(4097, '\xff')},
      {"then a million pseudo-random bytes and 3", headers + pattern},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD stored = 0, system = 0;
    CheckSumMappedFile(const_cast<char*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()), &stored, &system);
    EXPECT_EQ(image::imageChecksum(bytesOf(c.bytes), c.bytes.size(), field), system);

    // The same bytes in uneven pieces, so most begin at odd offsets.
    std::string zeroed = c.bytes;
    for (std::uint64_t k = field; k < field + 4 && k < zeroed.size(); ++k) zeroed[k] = '\0';
    image::ChecksumSum sum;
    const std::size_t steps[] = {1, 3, 8, 7, 2, 5, 4096, 11};
    for (std::size_t at = 0, i = 0; at < zeroed.size(); ++i) {
      const std::size_t n = std::min(steps[i % 8], zeroed.size() - at);
      image::addToChecksum(sum, bytesOf(zeroed) + at, n);
      at += n;
    }
    EXPECT_EQ(image::finishChecksum(sum), system);
  }
}

}  // namespace
