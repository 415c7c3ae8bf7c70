// The rules an extraction-spec template must meet for the launcher to
// expand it: known placeholder keys, balanced braces, and room in the spec
// slot. Portable, so the packer checks a template at pack time by the same
// rules the launcher applies at run time (paths/expand_spec.cpp).
//
// Template language: literal text, and "{KEY}" placeholders whose key is one
// of kSpecKeys (ASCII letters without regard to case). A "{" inside an open
// placeholder starts its key anew; a "}" with no placeholder open, or one
// that closes an empty or unknown key, makes the expansion fail. A
// placeholder still open at the end is dropped without a failure.
#pragma once

#include <cstddef>
#include <string>

namespace format {

// The eight keys, in upper case.
constexpr const char* kSpecKeys[] = {"TEMP", "PROGRAM", "PROGRAM_BASE", "PROGRAM_DIR",
                                     "PID",  "HOME",    "CACHE_DIR",    "TIME"};
constexpr std::size_t kSpecKeyCount = sizeof kSpecKeys / sizeof kSpecKeys[0];

// The expander stores at most this many key characters; a longer key names
// nothing.
constexpr std::size_t kMaxSpecKeyUnits = 1023;

// Template units that fit in the spec slot with the NUL (kSpecSlotUnits - 1).
constexpr std::size_t kMaxSpecTemplateUnits = 4095;

enum SpecTemplateProblem {
  kSpecOk = 0,
  kSpecEmpty,        // nothing at all: files would land at the root of the current drive
  kSpecTooLong,      // more than kMaxSpecTemplateUnits units
  kSpecHasNul,       // a NUL unit would end the template early
  kSpecStrayClose,   // "}" with no placeholder open
  kSpecEmptyKey,     // "{}"
  kSpecUnknownKey,   // "{USER}", a misspelt key, or one over kMaxSpecKeyUnits
};

struct SpecTemplateCheck {
  SpecTemplateProblem problem = kSpecOk;
  std::size_t position = 0;         // unit index of the offending unit (the "}" for key problems)
  bool droppedPlaceholder = false;  // a "{" at `openPosition` is still open at the end
  std::size_t openPosition = 0;
};

SpecTemplateCheck checkSpecTemplate(const std::u16string& text);
const char* describeSpecTemplateProblem(SpecTemplateProblem problem);

// Whether `key` (units, not NUL-terminated) names one of kSpecKeys.
bool isSpecKey(const char16_t* key, std::size_t units);

}  // namespace format
