// The wording of every outcome code (see outcome.h): one table, in the
// order of the enum; a {field} in a wording stands for what the outcome
// concerns.
#include "image/outcome.h"

#include "image/icon_group.h"
#include "image/image_headers.h"

namespace image {

namespace {
constexpr const char* kNames[] = {
    "ok",
    // Headers and sections.
    "no MZ header",
    "the DOS header points past the end of the file",
    "no PE signature where the DOS header points",
    "its optional header is cut short",
    "not a 64-bit (PE32+) image",
    "its section or file alignment is not one the system loads",
    "its data directories run past its optional header",
    "it has no sections or too many",
    "its section table runs past its headers or the file",
    "{section} overlaps the one before it or the headers",
    "{section} does not start on the section alignment",
    "{section} ends beyond 4 GiB of addresses",
    "the bytes of {section} overlap the headers or an earlier section's",
    "the bytes of {section} run past the end of the file: it is cut short (an incomplete download or copy?)",
    "its size of image is smaller than its sections",
    // A stub the writer can rewrite.
    "it has no resource table",
    "its resource table does not fit its section",
    "its resources share a section with other data",
    ("its section '{name}' lies behind its resources and is not its relocation section (only that one can move "
     "behind new resources)"),
    "its {directory} lies at or behind its resources",
    "its relocation table lies outside the file's section bytes",
    "its relocation table is malformed",
    "a relocation patches an address inside or behind its resources",
    "it carries a symbol table behind its resources (strip it)",
    "its debug directory lies outside the file's section bytes",
    "its debug data lies behind its resources in the file",
    "its certificate table lies inside its sections or past the end of the file",
    "it has data appended after its image ({count} bytes other than zeros and a certificate table)",
    "the new image would pass the 4 GiB that its headers can describe",
    // Resource trees.
    "the resource tree's names come to more than 1 Mi UTF-16 units",
    "a resource id does not fit in 16 bits",
    "a resource name lies outside the file's section bytes",
    "a resource data entry lies outside the file's section bytes",
    "the image holds more than 4096 resources",
    "a resource's data lies outside the file's section bytes",
    "a resource directory lies outside the file's section bytes",
    "a resource directory's entries lie outside the file's section bytes",
    "the resource tree has more than 65536 entries",
    "the resource tree has data above the language level",
    "the resource tree goes deeper than three levels",
    "more than 4096 resources",
    "two resources share type, name and language",
    "the resource tree's names pass 2 GiB",
    "the resources would reach beyond 4 GiB of addresses",
    // Version resources.
    "a version block is cut short",
    "a version block's length does not fit its place",
    "a version block's key has no end",
    "a version block's value passes its end",
    "the version resource does not begin with VS_VERSION_INFO",
    "the fixed version information has no signature",
    "the version information is larger than 64 KiB",
    // Icon groups.
    "its icon group has no icon header",
    "its icon group is empty or cut short",
    "its icon group names {count} icons, more than {most icons}",
    "its icon group names icon {index}, which it does not hold",
    "its icon group names icon {index} twice",
    "its icons come to more than {most icon MiB} MiB",
    // Manifests.
    "the manifest has no requestedExecutionLevel with a level to set",
};
static_assert(sizeof kNames / sizeof kNames[0] == kCodeCount, "one wording per code, in the enum's order");

std::string sectionName(const Outcome& o) {
  std::string name;
  for (std::size_t i = 0; i < kSectionNameBytes && o.section[i] != 0; ++i) name.push_back(o.section[i]);
  return name;
}

// The name as the file holds it, bytes a terminal would take as commands
// escaped as the packer's listings escape them.
std::string shownSection(const Outcome& o) {
  std::string shown = "section '";
  for (const char c : sectionName(o)) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      shown.push_back(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      shown += std::string("<U+00") + kHex[b >> 4] + kHex[b & 15] + ">";
    }
  }
  return shown + "'";
}

std::string field(const Outcome& o, const std::string& name) {
  if (name == "section") return shownSection(o);
  if (name == "name") return sectionName(o);
  if (name == "directory") return directoryName(o.index);
  if (name == "count") return std::to_string(o.count);
  if (name == "index") return std::to_string(o.index);
  if (name == "most icons") return std::to_string(kMaxIcons);
  if (name == "most icon MiB") return std::to_string(kMaxIconBytes >> 20);
  return "{" + name + "}";
}
}  // namespace

Outcome sectionOutcome(Code code, const std::string& name) {
  Outcome o;
  o.code = code;
  for (std::size_t i = 0; i < kSectionNameBytes && i < name.size(); ++i) o.section[i] = name[i];
  return o;
}

std::string outcomeText(const Outcome& outcome) {
  const std::string wording = outcome.code < kCodeCount ? kNames[outcome.code] : "an unknown outcome";
  std::string text;
  for (std::size_t at = 0; at < wording.size();) {
    const std::size_t open = wording.find('{', at);
    const std::size_t close = open == std::string::npos ? open : wording.find('}', open);
    if (close == std::string::npos) {
      text += wording.substr(at);
      break;
    }
    text += wording.substr(at, open - at) + field(outcome, wording.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return text;
}

}  // namespace image
