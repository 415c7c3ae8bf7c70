// The {VERSION} placeholder (see version_placeholder.h).
#include "format/version_placeholder.h"

#include "format/spec_template.h"

namespace format {
namespace {

// Both strings must end together: "VER" stops with key text left over and "VERSIONS" with a unit
// left over, so neither matches. `units` bounds the key, which lies inside the spec with no NUL of
// its own.
bool isVersionKey(const char16_t* key, std::size_t units) {
  std::size_t i = 0;
  for (; i < units && kVersionKey[i] != 0; ++i) {
    char16_t c = key[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != static_cast<unsigned char>(kVersionKey[i])) return false;
  }
  return i == units && kVersionKey[i] == 0;
}

// Walks `spec` token by token; calls `onVersion(from, next)` for the units
// [from, next) that one placeholder takes, `onOther(from, next)` for the
// rest. Stops at the first NUL, as the launcher does.
template <typename OnVersion, typename OnOther>
void walkSpec(const std::u16string& spec, OnVersion onVersion, OnOther onOther) {
  for (std::size_t at = 0;;) {
    const SpecToken token = nextSpecToken(spec.c_str(), at);
    if (token.kind == kSpecTokenEnd) {
      // A NUL inside the string ends the tokens early; the remainder, NUL included, still goes to
      // `onOther`, so that a replacement drops nothing.
      if (at < spec.size()) onOther(at, spec.size());
      return;
    }
    if (token.kind == kSpecTokenKey && isVersionKey(spec.c_str() + token.start, token.units)) {
      onVersion(at, token.next);
    } else {
      onOther(at, token.next);
    }
    at = token.next;
  }
}

}  // namespace

std::size_t countVersionPlaceholders(const std::u16string& spec) {
  std::size_t count = 0;
  walkSpec(
      spec, [&](std::size_t, std::size_t) { ++count; }, [](std::size_t, std::size_t) {});
  return count;
}

std::u16string replaceVersionPlaceholders(const std::u16string& spec, const std::u16string& text) {
  std::u16string out;
  // The walk reads only `spec`, so a placeholder inside `text` is not replaced in turn.
  walkSpec(
      spec, [&](std::size_t, std::size_t) { out += text; },
      [&](std::size_t from, std::size_t next) { out.append(spec, from, next - from); });
  return out;
}

bool versionComponentTail(const std::u16string& spec, std::size_t* tailUnits) {
  std::size_t count = 0, from = 0, next = 0;
  walkSpec(
      spec,
      [&](std::size_t start, std::size_t end) {
        ++count;
        from = start;
        next = end;
      },
      [](std::size_t, std::size_t) {});
  // The test for 0 must come before `spec[from - 1]`, whose index would otherwise wrap around.
  if (count != 1 || from == 0 || spec[from - 1] != u'\\') return false;
  if (next < spec.size() && spec[next] != u'\\') return false;
  // With "C:\Apps\{VERSION}\bin", `next` is 17 of 21 units and the tail "\bin" is 4; a placeholder
  // at the very end gives 0. A NUL is refused too, since the walk looked at nothing behind it.
  for (std::size_t i = next; i < spec.size(); ++i) {
    if (spec[i] == u'{' || spec[i] == u'}' || spec[i] == 0) return false;
  }
  *tailUnits = spec.size() - next;
  return true;
}

}  // namespace format
