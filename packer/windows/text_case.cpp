// Names compared ignoring case with the system's own ordinal comparison,
// the one its file systems use (see text_forms.h).
#include <windows.h>

#include "packer/text_forms.h"

namespace pack {

namespace {
int compareIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()), TRUE);
}
}  // namespace

bool sameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return compareIgnoringCase(a, b) == CSTR_EQUAL;
}

bool lessIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return compareIgnoringCase(a, b) == CSTR_LESS_THAN;
}

}  // namespace pack
