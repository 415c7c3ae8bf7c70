// Text forms (see text_forms.h).
#include "packer/text_forms.h"

#include <cstdio>

#include "format/attached_format.h"

namespace pack {

std::string utf8(const std::wstring& text) { return format::utf8FromUtf16(std::u16string(text.begin(), text.end())); }
std::string utf8(const std::u16string& text) { return format::utf8FromUtf16(text); }
namespace {
// Units a terminal or a viewer takes as commands or shows as nothing: C0,
// DEL and C1 controls; the bidirectional controls (embeddings, overrides
// and isolates, the marks LRM, RLM and ALM), which reorder what follows
// ("invoice<U+202E>txt.exe" shows as "invoiceexe.txt"); and the
// zero-width characters (spaces, joiners, the word joiner and the
// invisible operators, the byte order mark, the Mongolian vowel
// separator), which hide inside a name.
bool shownEscaped(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || (unit >= 0x202A && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069) || unit == 0x200E || unit == 0x200F || unit == 0x061C ||
         (unit >= 0x200B && unit <= 0x200D) || (unit >= 0x2060 && unit <= 0x2064) || unit == 0xFEFF || unit == 0x180E;
}
}  // namespace

std::string printable(const std::u16string& text) {
  std::u16string shown;
  for (char16_t unit : text) {
    if (shownEscaped(unit)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "<U+%04X>", static_cast<unsigned>(unit));
      for (const char* c = escape; *c != '\0'; ++c) shown.push_back(static_cast<char16_t>(*c));
    } else {
      shown.push_back(unit);
    }
  }
  return format::utf8FromUtf16(shown);
}
std::string printable(const std::wstring& text) { return printable(units(text)); }
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string units(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Padded with zeros to a fixed width: 0x1A2B gives "00001a2b".
std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace pack
