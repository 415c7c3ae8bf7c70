// Extraction-spec template rules (see spec_template.h).
#include "format/spec_template.h"

namespace format {

bool isSpecKey(const char16_t* key, std::size_t units) {
  if (units == 0 || units > kMaxSpecKeyUnits) return false;
  for (const char* name : kSpecKeys) {
    std::size_t i = 0;
    for (; i < units && name[i] != 0; ++i) {
      char16_t c = key[i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c != static_cast<unsigned char>(name[i])) break;
    }
    if (i == units && name[i] == 0) return true;
  }
  return false;
}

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
  bool open = false;
  std::size_t keyStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0) {
      check.problem = kSpecHasNul;
      check.position = i;
      return check;
    }
    if (c == u'{') {
      open = true;
      keyStart = i + 1;
      check.openPosition = i;
    } else if (c == u'}') {
      check.position = i;
      if (!open) {
        check.problem = kSpecStrayClose;
        return check;
      }
      open = false;
      const std::size_t keyUnits = i - keyStart;
      if (keyUnits == 0) {
        check.problem = kSpecEmptyKey;
        return check;
      }
      if (!isSpecKey(text.data() + keyStart, keyUnits)) {
        check.problem = kSpecUnknownKey;
        return check;
      }
    }
  }
  check.position = 0;
  check.droppedPlaceholder = open;
  if (!open) check.openPosition = 0;
  return check;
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
