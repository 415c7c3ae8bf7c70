// The packer's rules for an extraction spec's place (see spec_rules.h).
#include "packer/spec_rules.h"

#include "format/spec_template.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr const char* kPlaceholders = "{CACHE_DIR}, {TEMP}, {HOME}, {PROGRAM_DIR}, {PROGRAM} or {PROGRAM_BASE}";

bool asciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A %NAME% as cmd and Explorer read one: a letter or '_' first, then
// letters, digits and the few marks variable names use (ProgramFiles(x86)).
std::u16string variableIn(const std::u16string& spec) {
  for (std::size_t open = spec.find(u'%'); open != std::u16string::npos; open = spec.find(u'%', open + 1)) {
    std::size_t end = open + 1;
    if (end >= spec.size() || !(asciiLetter(spec[end]) || spec[end] == u'_')) continue;
    while (end < spec.size() &&
           (asciiLetter(spec[end]) || (spec[end] >= u'0' && spec[end] <= u'9') || spec[end] == u'_' ||
            spec[end] == u'(' || spec[end] == u')' || spec[end] == u'-' || spec[end] == u'.')) {
      ++end;
    }
    if (end < spec.size() && spec[end] == u'%') return spec.substr(open, end + 1 - open);
  }
  return std::u16string();
}

// The placeholder that stands for a variable a user may have written.
const char* placeholderFor(const std::u16string& variable) {
  const std::u16string name = variable.substr(1, variable.size() - 2);
  if (sameIgnoringCase(name, u"LOCALAPPDATA")) return "{CACHE_DIR}";
  if (sameIgnoringCase(name, u"TEMP") || sameIgnoringCase(name, u"TMP")) return "{TEMP}";
  if (sameIgnoringCase(name, u"USERPROFILE") || sameIgnoringCase(name, u"HOMEPATH")) return "{HOME}";
  return nullptr;
}
}  // namespace

bool checkSpecPlace(const std::u16string& spec, std::string* why) {
  const std::u16string variable = variableIn(spec);
  if (!variable.empty()) {
    const char* instead = placeholderFor(variable);
    *why = "it holds '" + printable(variable) +
           "', which the launcher does not expand (it would make a folder of that name); use " +
           (instead != nullptr ? std::string(instead) + " instead of " + utf8(variable) + ", or another of "
                               : std::string("one of ")) +
           kPlaceholders;
    return false;
  }
  const format::SpecToken first = format::nextSpecToken(spec.c_str(), 0);
  if (first.kind == format::kSpecTokenKey) {
    if (first.key != format::kSpecKeyPid && first.key != format::kSpecKeyTime) return true;
  } else {
    const bool driveRoot = spec.size() >= 3 && asciiLetter(spec[0]) && spec[1] == u':' && spec[2] == u'\\';
    const bool share = spec.size() >= 3 && spec[0] == u'\\' && spec[1] == u'\\' && spec[2] != u'\\';
    if (driveRoot || share) return true;
  }
  *why = std::string(
             "it does not begin with a folder: the launcher would unpack below whatever folder it is "
             "started from; begin it with ") +
         kPlaceholders + ", a drive (C:\\) or a network share (\\\\server\\share)";
  return false;
}

}  // namespace pack
