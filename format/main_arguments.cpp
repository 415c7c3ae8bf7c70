// The leading arguments' resource (see main_arguments.h).
#include "format/main_arguments.h"

#include "bytes/little_endian.h"

namespace format {

std::string encodeMainArguments(const std::vector<std::u16string>& values) {
  if (values.empty()) return std::string();
  std::string out(reinterpret_cast<const char*>(kMainArgumentsMagic), sizeof kMainArgumentsMagic);
  out.push_back(static_cast<char>(kMainArgumentsVersion));
  le::append16(out, static_cast<std::uint16_t>(values.size()));
  for (const std::u16string& value : values) {
    le::append16(out, static_cast<std::uint16_t>(value.size()));
    for (char16_t unit : value) le::append16(out, unit);
  }
  return out;
}

bool decodeMainArguments(const unsigned char* bytes, std::size_t size, MainArguments* arguments) {
  *arguments = MainArguments();
  if (bytes == nullptr || size < kMainArgumentsHeaderBytes || bytes[0] != kMainArgumentsMagic[0] ||
      bytes[1] != kMainArgumentsMagic[1] || bytes[2] != kMainArgumentsMagic[2] || bytes[3] != kMainArgumentsVersion) {
    return false;
  }
  const std::size_t count = le::read16(bytes + 4);
  if (count > kMaxMainArguments) return false;
  std::size_t at = kMainArgumentsHeaderBytes;
  for (std::size_t i = 0; i < count; ++i) {
    if (size - at < 2) return false;
    const std::size_t units = le::read16(bytes + at);
    at += 2;
    if (units > kMaxMainArgumentUnits || (size - at) / 2 < units) return false;
    for (std::size_t u = 0; u < units; ++u, at += 2) {
      if (bytes[at] == 0 && bytes[at + 1] == 0) return false;
    }
  }
  if (at != size) return false;
  arguments->bytes = bytes;
  arguments->size = size;
  arguments->count = count;
  return true;
}

bool nextMainArgument(const MainArguments& arguments, std::size_t* at, MainArgument* argument) {
  if (*at == 0) *at = kMainArgumentsHeaderBytes;
  if (arguments.bytes == nullptr || *at >= arguments.size) return false;
  argument->units = le::read16(arguments.bytes + *at);
  argument->text = arguments.bytes + *at + 2;
  *at += 2 + 2 * argument->units;
  return true;
}

}  // namespace format
