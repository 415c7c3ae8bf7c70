// Names compared ignoring case unit by unit, as Windows compares file names
// (see text_forms.h): each UTF-16 unit upper-cased by the C library's
// Unicode tables (the C.UTF-8 locale), surrogates left as they are.
#include <locale.h>
#include <wctype.h>

#include "packer/text_forms.h"

namespace pack {

namespace {
locale_t unicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

unsigned upper(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? unit - 0x20u : unit;
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  const locale_t locale = unicodeLocale();
  if (locale == static_cast<locale_t>(nullptr)) return unit;
  const wint_t up = towupper_l(unit, locale);
  return up <= 0xFFFF ? static_cast<unsigned>(up) : unit;
}

int compareIgnoringCase(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

bool sameIgnoringCase(const std::u16string& a, const std::u16string& b) { return compareIgnoringCase(a, b) == 0; }
bool lessIgnoringCase(const std::u16string& a, const std::u16string& b) { return compareIgnoringCase(a, b) < 0; }

}  // namespace pack
