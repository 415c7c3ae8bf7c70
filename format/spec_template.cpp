// Extraction-spec template check (see spec_template.h).
#include "format/spec_template.h"

namespace format {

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
  for (std::size_t at = 0;;) {
    const SpecToken token = nextSpecToken(text.c_str(), at);
    switch (token.kind) {
      case kSpecTokenText: break;
      case kSpecTokenStrayClose:
        check.problem = kSpecStrayClose;
        check.position = token.start;
        return check;
      case kSpecTokenKey:
        if (token.units == 0 || token.key == kSpecKeyUnknown) {
          check.problem = token.units == 0 ? kSpecEmptyKey : kSpecUnknownKey;
          check.position = token.start + token.units;
          return check;
        }
        break;
      case kSpecTokenDropped:
        check.droppedPlaceholder = true;
        check.openPosition = token.start;
        break;
      case kSpecTokenEnd:
        if (token.start != text.size()) {
          check = SpecTemplateCheck();
          check.problem = kSpecHasNul;
          check.position = token.start;
        }
        return check;
    }
    at = token.next;
  }
}

}  // namespace format
