// The main program's leading arguments as a resource: the values the packer
// writes read back in order, unchanged (empty ones, long ones, any UTF-16),
// and bytes that are not such a resource are refused whole, since the
// launcher must not start its program without them. The placeholder is
// found in any ASCII case and nowhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/main_arguments.h"

namespace {

// Checks the resource that carries the main program's leading arguments: a magic with a version
// byte, a 16-bit count, then each value as a 16-bit unit count followed by UTF-16LE units. This
// helper decodes the bytes and collects values through nextMainArgument even after a refusal, so
// the tests can show that refused input yields no values at all. The last test covers the
// placeholder search, which works on plain text and needs no resource.
std::vector<std::u16string> readBack(const std::string& bytes, bool* ok) {
  format::MainArguments arguments;
  *ok = format::decodeMainArguments(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &arguments);
  std::vector<std::u16string> values;
  std::size_t at = 0;
  format::MainArgument value;
  while (format::nextMainArgument(arguments, &at, &value)) {
    std::u16string text;
    for (std::size_t i = 0; i < value.units; ++i) text.push_back(value[i]);
    values.push_back(text);
  }
  if (*ok) {
    EXPECT_EQ(values.size(), arguments.count);
  }
  return values;
}

TEST(MainArguments, ValuesReadBackInOrderUnchanged) {
  EXPECT_EQ(format::encodeMainArguments({}), "");
  // The values include an empty one, a surrogate pair, one of the greatest length allowed, and
  // units such as 0x0100 and 0xff00, where one byte is zero but the unit is not a NUL.
  const std::vector<std::u16string> values = {u"{EXTRACTION_DIR}\\app\\main.js",
                                              u"",
                                              u"-I",
                                              u"say \"hi\"\\",
                                              u"Gr\u00fc\u00dfe \U0001F600 \u65e5",
                                              std::u16string(format::kMaxMainArgumentUnits, u'\u0101'),
                                              u"\x100\x1\xff00"};
  const std::string bytes = format::encodeMainArguments(values);
  EXPECT_EQ(bytes.substr(0, 6), std::string("OXA\x01\x07\x00", 6));
  EXPECT_EQ(bytes.substr(6, 4), std::string("\x1c\x00{\x00", 4));  // 28 units, then "{" as UTF-16LE
  bool ok = false;
  EXPECT_EQ(readBack(bytes, &ok), values);
  EXPECT_TRUE(ok);
  // A count of zero is valid to read, although the encoder writes no bytes at all for an empty
  // list.
  EXPECT_TRUE(readBack(std::string("OXA\x01\x00\x00", 6), &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(MainArguments, BytesThatAreNoSuchResourceAreRefusedWhole) {
  const std::string one = format::encodeMainArguments({u"ab"});  // OXA 1, 1 value of 2 units
  std::string tooLong = format::encodeMainArguments({u"x"});
  // Bytes 6 and 7 hold the first value's length, right after the six-byte header.
  tooLong[6] = static_cast<char>((format::kMaxMainArgumentUnits + 1) & 0xFF);
  tooLong[7] = static_cast<char>((format::kMaxMainArgumentUnits + 1) >> 8);
  // With the two bytes already there this makes 2 * (max + 1), exactly what the new length asks
  // for. The value is complete, so only the limit can refuse it.
  tooLong += std::string(2 * format::kMaxMainArgumentUnits, 'x');
  // `one` is 12 bytes: header 6, length 2, units 4. The cuts at 5, 7 and 11 therefore fall in each
  // of these in turn. The NUL case splits its literal because \x00a would be read as a single hex
  // escape.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another magic", "OXS" + one.substr(3)},
      {"a newer version", one.substr(0, 3) + "\x02" + one.substr(4)},
      {"the header cut", one.substr(0, 5)},
      {"a value's length cut", one.substr(0, 7)},
      {"a value cut", one.substr(0, one.size() - 1)},
      {"one value fewer than counted", std::string("OXA\x01\x02\x00", 6) + one.substr(6)},
      {"a byte after the last value", one + "x"},
      {"a NUL inside a value", std::string("OXA\x01\x01\x00\x02\x00"
                                           "a\x00\x00\x00",
                                           12)},
      {"a value longer than a command line", tooLong},
  };
  for (const auto& c : cases) {
    bool ok = true;
    EXPECT_TRUE(readBack(c.bytes, &ok).empty()) << c.what;
    EXPECT_FALSE(ok) << c.what;
  }
}

TEST(MainArguments, ThePlaceholderIsFoundInAnyCaseAndNowhereElse) {
  const struct {
    std::u16string text;
    std::vector<std::size_t> at;
  } cases[] = {
      {u"{EXTRACTION_DIR}\\app\\main.js", {0}},
      {u"x{extraction_Dir}{EXTRACTION_DIR}", {1, 17}},
      {u"{EXTRACTION_DIR", {}},
      {u"{EXTRACTION DIR}", {}},
      {u"{{EXTRACTION_DIR}}", {1}},
      {u"{CACHE_DIR}", {}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> found;
    for (std::size_t at = 0;;) {
      const std::size_t next = format::findExtractionDirPlaceholder(c.text.data(), c.text.size(), at);
      // The text's size means "not found". In the second case the hits are 1 and 17, and the
      // search from 33, the very end, must return 33.
      if (next == c.text.size()) break;
      found.push_back(next);
      // Continues after the whole placeholder, so adjacent ones are both found and the loop always
      // advances.
      at = next + format::kExtractionDirPlaceholderUnits;
    }
    EXPECT_EQ(found, c.at) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
