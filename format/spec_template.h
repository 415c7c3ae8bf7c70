// The extraction-spec template language, in one place: the tokenizer that
// both the launcher's expansion (paths/expand_spec.cpp) and the packer's
// check run, so that a template the packer accepts is one the launcher
// expands, and the rules the check applies on top. Portable, header-level
// for the tokenizer so that it reads the launcher's wchar_t text and the
// packer's char16_t text alike.
//
// Template language: literal text, and "{KEY}" placeholders whose key is one
// of kSpecKeys (ASCII letters without regard to case). A "{" inside an open
// placeholder starts its key anew; a "}" with no placeholder open, or one
// that closes an empty or unknown key, makes the expansion fail. A
// placeholder still open at the end is dropped without a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/outcome.h"
#include "format/spec_slot.h"

namespace format {

// The eight keys, in upper case, in the order of SpecKey.
constexpr const char* kSpecKeys[] = {"TEMP", "PROGRAM", "PROGRAM_BASE", "PROGRAM_DIR",
                                     "PID",  "HOME",    "CACHE_DIR",    "TIME"};
constexpr std::size_t kSpecKeyCount = sizeof kSpecKeys / sizeof kSpecKeys[0];

enum SpecKey {
  kSpecKeyTemp = 0,
  kSpecKeyProgram,
  kSpecKeyProgramBase,
  kSpecKeyProgramDir,
  kSpecKeyPid,
  kSpecKeyHome,
  kSpecKeyCacheDir,
  kSpecKeyTime,
  kSpecKeyUnknown,  // empty, misspelt, or any other text
};
static_assert(kSpecKeyUnknown == kSpecKeyCount, "one SpecKey per entry of kSpecKeys");

// Template units that fit in the spec slot with the NUL.
constexpr std::size_t kMaxSpecTemplateUnits = kSpecSlotUnits - 1;

// What `units` units at `key` name (ASCII letters compared without case).
template <typename Unit>
SpecKey specKeyOf(const Unit* key, std::size_t units) {
  for (std::size_t k = 0; k < kSpecKeyCount; ++k) {
    const char* name = kSpecKeys[k];
    std::size_t i = 0;
    for (; i < units && name[i] != 0; ++i) {
      std::uint32_t c = static_cast<std::uint32_t>(key[i]);
      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
      if (c != static_cast<unsigned char>(name[i])) break;
    }
    if (i == units && name[i] == 0) return static_cast<SpecKey>(k);
  }
  return kSpecKeyUnknown;
}

enum SpecTokenKind {
  kSpecTokenText,        // literal units at [start, start + units)
  kSpecTokenKey,         // a closed placeholder: its key at [start, start + units), then "}"
  kSpecTokenStrayClose,  // a "}" at `start` with no placeholder open
  kSpecTokenDropped,     // the placeholder opened by the "{" at `start` is open where the text ends
  kSpecTokenEnd,         // the text's NUL, at `start`
};

struct SpecToken {
  SpecTokenKind kind;
  std::size_t start;
  std::size_t units;
  SpecKey key;       // for kSpecTokenKey; kSpecKeyUnknown otherwise
  std::size_t next;  // where the following token starts
};

// The token of the NUL-terminated `text` that starts at unit `at`. A
// template is read from at = 0, each time from the previous token's `next`,
// up to and including kSpecTokenEnd. A 0 unit always ends the text: a
// caller holding a counted text sees an early kSpecTokenEnd for a NUL inside.
template <typename Unit>
SpecToken nextSpecToken(const Unit* text, std::size_t at) {
  SpecToken token = {kSpecTokenEnd, at, 0, kSpecKeyUnknown, at};
  const Unit first = text[at];
  if (first == 0) return token;
  if (first == '}') {
    token.kind = kSpecTokenStrayClose;
    token.next = at + 1;
    return token;
  }
  std::size_t end = at;
  if (first != '{') {
    while (text[end] != 0 && text[end] != '{' && text[end] != '}') ++end;
    token.kind = kSpecTokenText;
    token.units = end - at;
    token.next = end;
    return token;
  }
  std::size_t open = at;
  for (end = at + 1; text[end] != '}'; ++end) {
    if (text[end] == 0) {
      token.kind = kSpecTokenDropped;
      token.start = open;
      token.next = end;
      return token;
    }
    if (text[end] == '{') open = end;  // the key starts anew
  }
  token.kind = kSpecTokenKey;
  token.start = open + 1;
  token.units = end - token.start;
  token.key = specKeyOf(text + token.start, token.units);
  token.next = end + 1;
  return token;
}

struct SpecTemplateCheck {
  Code problem = kOk;               // or one of the kSpec* codes
  std::size_t position = 0;         // unit index of the offending unit (the "}" for key problems)
  bool droppedPlaceholder = false;  // a "{" at `openPosition` is still open at the end
  std::size_t openPosition = 0;
};

// The packer's check: the template read by the launcher's tokenizer, and
// refused where the launcher's expansion would fail, or where the launcher
// would read less than the packer wrote (too long for the slot, a NUL).
SpecTemplateCheck checkSpecTemplate(const std::u16string& text);

}  // namespace format
