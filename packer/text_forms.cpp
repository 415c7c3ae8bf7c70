// Text forms (see text_forms.h).
#include "packer/text_forms.h"

#include <cstdio>

#include "format/attached_format.h"

namespace pack {

// Copies unit for unit, which is right because a wide string holds one UTF-16 unit per wchar_t;
// surrogate pairs are joined only in the UTF-8 conversion.
std::string utf8(const std::wstring& text) {
  return format::utf8FromUtf16(std::u16string(text.begin(), text.end()));
}
std::string utf8(const std::u16string& text) { return format::utf8FromUtf16(text); }
std::string printable(const std::u16string& text) {
  std::u16string shown;
  for (char16_t unit : text) {
    // DEL (0x7F) lies directly before C1, so one range covers both. Unit 0x1B becomes the eight
    // characters <U+001B>, which fit the buffer with their NUL.
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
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
