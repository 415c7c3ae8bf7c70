// The main program's leading arguments: what the packer's --main-arg gives,
// the arguments a start puts after the child's first argument and before
// the user's own (`node.exe "{EXTRACTION_DIR}\app\main.js" <arguments>`).
// They are a resource of their own beside the launcher settings
// (RT_RCDATA 30, language neutral; like the splash image, they can be far
// longer than a settings entry's one-byte length), read by the launcher
// once, when it builds the child's command line. A launcher without the
// resource (a stub built with CMake alone) has none and runs the main
// program with the user's arguments alone.
//
//   resource = "OXA" + version (1 byte, kMainArgumentsVersion) + count (u16 LE) + argument*
//   argument = units (u16 LE, at most kMaxMainArgumentUnits) + UTF-16LE text (no NUL unit)
//
// In a value, kExtractionDirPlaceholder (ASCII letters in any case, as the
// extraction spec's keys) stands for the extraction directory as the
// launcher expanded it at this start, without a trailing backslash; any
// other brace is text. Portable C++ with no Windows calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes/little_endian.h"
#include "format/argument_quoting.h"
#include "format/launcher_settings.h"

namespace format {

constexpr unsigned kMainArgumentsResourceId = 30;  // of type kSettingsResourceType

constexpr unsigned char kMainArgumentsMagic[3] = {'O', 'X', 'A'};
constexpr unsigned char kMainArgumentsVersion = 1;
constexpr std::size_t kMainArgumentsHeaderBytes = 6;  // magic, version, count

// No value can be longer than a command line (the count and the lengths
// are u16s: the bounds below fit them).
constexpr std::size_t kMaxMainArgumentUnits = kMaxCommandLineUnits;
// Each value takes at least a space of the child's command line.
constexpr std::size_t kMaxMainArguments = kMaxCommandLineUnits;

constexpr char kExtractionDirPlaceholder[] = "{EXTRACTION_DIR}";
constexpr std::size_t kExtractionDirPlaceholderUnits = sizeof kExtractionDirPlaceholder - 1;

// The resource's bytes read in place; checked by decodeMainArguments.
struct MainArguments {
  const unsigned char* bytes = nullptr;  // the resource, null when there is none
  std::size_t size = 0;
  std::size_t count = 0;
};

// One value where the resource holds it: `units` UTF-16LE units at `text`.
struct MainArgument {
  const unsigned char* text = nullptr;
  std::size_t units = 0;
  char16_t operator[](std::size_t i) const { return static_cast<char16_t>(le::read16(text + 2 * i)); }
};

// The resource's bytes; empty for no values (no resource is needed then).
// The caller has checked each value's length and that none holds a NUL.
std::string encodeMainArguments(const std::vector<std::u16string>& values);

// Checks `size` bytes at `bytes` and sets `arguments` to read them in place.
// False when they are not the resource of a version this reader knows, a
// value runs past the end, is too long or holds a NUL, or bytes follow the
// last value: a launcher that can't read its leading arguments must not run
// its main program without them.
bool decodeMainArguments(const unsigned char* bytes, std::size_t size, MainArguments* arguments);

// The value after the one that ends at `*at` (0 for the first), which the
// call moves on; false after the last. Only on decoded arguments.
bool nextMainArgument(const MainArguments& arguments, std::size_t* at, MainArgument* argument);

// Where the next placeholder at or after `from` begins in the `units` units
// of `text` (anything indexable by unit), or `units` when there is none.
template <typename Text>
std::size_t findExtractionDirPlaceholder(const Text& text, std::size_t units, std::size_t from) {
  for (std::size_t at = from; at + kExtractionDirPlaceholderUnits <= units; ++at) {
    std::size_t i = 0;
    for (; i < kExtractionDirPlaceholderUnits; ++i) {
      std::uint32_t c = static_cast<std::uint32_t>(text[at + i]);
      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
      if (c != static_cast<unsigned char>(kExtractionDirPlaceholder[i])) break;
    }
    if (i == kExtractionDirPlaceholderUnits) return at;
  }
  return units;
}

}  // namespace format
