// The requested execution level of a manifest (see manifest_level.h). The
// scan knows just enough XML for the task: comments, tags, attributes in
// single or double quotes, and a namespace prefix on the element's name.
#include "image/manifest_level.h"

#include <cstring>

namespace image {

namespace {
constexpr const char* kElement = "requestedExecutionLevel";
constexpr const char* kAttribute = "level";
constexpr const char* kLevelNames[] = {"asInvoker", "highestAvailable", "requireAdministrator"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

// Looks for `level="..."` among the attributes of the tag whose name ends at
// `at`; the tag ends at the first '>' outside quotes.
bool findAttribute(const std::string& text, std::size_t at, std::size_t* offset, std::size_t* length) {
  while (at < text.size()) {
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at >= text.size() || text[at] == '>' || text[at] == '/') return false;
    const std::size_t nameStart = at;
    while (at < text.size() && isNameChar(text[at])) ++at;
    const std::string name = text.substr(nameStart, at - nameStart);
    while (at < text.size() && isSpace(text[at])) ++at;
    if (name.empty() || at >= text.size() || text[at] != '=') return false;
    ++at;
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return false;
    const char quote = text[at++];
    const std::size_t close = text.find(quote, at);
    if (close == std::string::npos) return false;
    if (name == kAttribute) {
      *offset = at;
      *length = close - at;
      return true;
    }
    at = close + 1;
  }
  return false;
}
}  // namespace

const char* executionLevelName(ExecutionLevel level) { return kLevelNames[static_cast<int>(level)]; }

bool parseExecutionLevel(const std::string& name, ExecutionLevel* level) {
  for (int i = 0; i < 3; ++i) {
    if (name == kLevelNames[i]) {
      *level = static_cast<ExecutionLevel>(i);
      return true;
    }
  }
  return false;
}

bool findExecutionLevel(const std::string& text, std::size_t* offset, std::size_t* length) {
  const std::size_t elementBytes = std::strlen(kElement);
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    if (text.compare(at, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string::npos) return false;
      at = end + 3;
      continue;
    }
    ++at;
    std::size_t nameEnd = at;
    while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
    // The local name, after any namespace prefix. The prefix is looked for
    // inside the name only: searching back from its end through the whole
    // text made a manifest of many tags without a colon cost time
    // quadratic in its size.
    std::size_t local = at;
    for (std::size_t i = at; i < nameEnd; ++i) {
      if (text[i] == ':') local = i + 1;
    }
    if (nameEnd - local == elementBytes && text.compare(local, elementBytes, kElement) == 0) {
      return findAttribute(text, nameEnd, offset, length);
    }
  }
  return false;
}

bool readExecutionLevel(const std::string& manifest, ExecutionLevel* level) {
  std::string text = manifest;
  // UTF-16 (little-endian, with its byte-order mark): the names that matter
  // are ASCII, so the low bytes of the units are enough to find them.
  if (manifest.size() >= 2 && static_cast<unsigned char>(manifest[0]) == 0xFF &&
      static_cast<unsigned char>(manifest[1]) == 0xFE) {
    text.clear();
    for (std::size_t i = 2; i + 1 < manifest.size(); i += 2) {
      text.push_back(manifest[i + 1] == 0 ? manifest[i] : '?');
    }
  }
  std::size_t offset = 0, length = 0;
  return findExecutionLevel(text, &offset, &length) && parseExecutionLevel(text.substr(offset, length), level);
}

bool setExecutionLevel(std::string* manifest, ExecutionLevel level, Outcome* outcome) {
  std::size_t offset = 0, length = 0;
  if (!findExecutionLevel(*manifest, &offset, &length)) {
    return refuse(outcome, kNoLevelToSet);
  }
  manifest->replace(offset, length, executionLevelName(level));
  return true;
}

}  // namespace image
