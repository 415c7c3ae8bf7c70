// The record-name rules (see name_rules.h).
#include "format/name_rules.h"

#include "format/attached_format.h"

namespace format {

namespace {
// Device names are ASCII but for the superscript digits that follow COM and
// LPT; Windows compares them without case.
bool isDeviceStem(const std::u16string& stem) {
  std::string upper;
  for (char16_t c : stem) {
    if (c == u'\u00B9') {
      upper.push_back('1');
    } else if (c == u'\u00B2' || c == u'\u00B3') {
      upper.push_back(static_cast<char>('2' + (c - u'\u00B2')));
    } else if (c < 0x80) {
      upper.push_back(static_cast<char>(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c));
    } else {
      return false;
    }
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" || upper == "CONOUT$") {
    return true;
  }
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '0' &&
         upper[3] <= '9';
}

bool isBadChar(char16_t c) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'|':
    case u'?':
    case u'*': return true;
    default: return false;
  }
}
}  // namespace

Code checkNamePart(const std::u16string& part) {
  if (part.empty()) return kNameHasEmptyPart;
  for (char16_t c : part) {
    if (c == 0) return kNameHasNul;
    if (isBadChar(c)) return kNameHasBadChar;
  }
  if (part == u"..") return kNameHasDotDot;
  if (part.back() == u'.' || part.back() == u' ') return kNameHasDroppedEnd;
  // The stem Windows matches against the devices: the part before its first
  // dot, spaces at its end dropped ("Prn .txt" is PRN).
  std::u16string stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  if (isDeviceStem(stem)) return kNameIsDevice;
  return kOk;
}

Code checkName(const std::u16string& name) {
  if (name.empty()) return kNameEmpty;
  if (name.size() > kMaxNameUnits) return kNameTooLong;
  if (name[0] == kSeparator) return kNameAbsolute;
  if (name.size() >= 2 && name[1] == u':') return kNameHasDrive;
  std::size_t partStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != kSeparator) continue;
    const Code problem = checkNamePart(name.substr(partStart, i - partStart));
    if (problem != kOk) return problem;
    partStart = i + 1;
  }
  return kOk;
}

}  // namespace format
