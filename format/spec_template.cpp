// Extraction-spec template check (see spec_template.h).
#include "format/spec_template.h"

namespace format {

// Stops at the first problem in text order; a text read through to its end leaves kSpecOk, even
// with a dropped placeholder.
SpecTemplateCheck checkSpecTemplate(const std::u16string& text) {
  SpecTemplateCheck check;
  if (text.empty()) {
    check.problem = kSpecEmpty;
    return check;
  }
  if (text.size() > kMaxSpecTemplateUnits) {
    check.problem = kSpecTooLong;
    check.position = kMaxSpecTemplateUnits;
    return check;
  }
  for (std::size_t at = 0;; ) {
    // c_str() puts a NUL at text.size(), so the tokenizer always meets an end.
    const SpecToken token = nextSpecToken(text.c_str(), at);
    switch (token.kind) {
      case kSpecTokenText:
        break;
      case kSpecTokenStrayClose:
        check.problem = kSpecStrayClose;
        check.position = token.start;
        return check;
      case kSpecTokenKey:
        // An empty key also comes back as kSpecKeyUnknown, so the unit count tells the two
        // problems apart.
        if (token.units == 0 || token.key == kSpecKeyUnknown) {
          check.problem = token.units == 0 ? kSpecEmptyKey : kSpecUnknownKey;
          // This is the closing "}": for "{USER}" the key starts at 1 with 4 units, giving 5.
          check.position = token.start + token.units;
          return check;
        }
        break;
      case kSpecTokenDropped:
        // Only noted, not refused. The next token is then the end: "a{PID" sets openPosition to 1.
        check.droppedPlaceholder = true;
        check.openPosition = token.start;
        break;
      case kSpecTokenEnd:
        if (token.start != text.size()) {
          // Clears a dropped placeholder noted earlier, since it was the NUL that cut it off.
          check = SpecTemplateCheck();
          check.problem = kSpecHasNul;
          check.position = token.start;
        }
        return check;
    }
    at = token.next;
  }
}

const char* describeSpecTemplateProblem(SpecTemplateProblem problem) {
  switch (problem) {
    case kSpecOk: return "valid";
    case kSpecEmpty: return "the extraction spec is empty";
    case kSpecTooLong: return "the extraction spec is longer than 4095 UTF-16 units";
    case kSpecHasNul: return "the extraction spec holds a NUL character";
    case kSpecStrayClose: return "a '}' closes no placeholder";
    case kSpecEmptyKey: return "a placeholder has no key ('{}')";
    case kSpecUnknownKey:
      return "a placeholder names no known key (known: TEMP, PROGRAM, PROGRAM_BASE, PROGRAM_DIR, "
             "PID, HOME, CACHE_DIR, TIME)";
  }
  return "invalid extraction spec";
}

}  // namespace format
