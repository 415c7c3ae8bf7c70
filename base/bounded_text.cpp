// Bounded UTF-16 text (see bounded_text.h).
#include "base/bounded_text.h"

#include <cstdlib>
#include <cwchar>

#include "base/fatal.h"

namespace launcher {

std::size_t wideLength(const wchar_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// `dest` must already hold text ended by a NUL; `text` needs none, since exactly `count` units are
// read from it.
void appendWideUnits(wchar_t* dest, std::size_t capacity, const wchar_t* text, std::size_t count) {
  const std::size_t used = wideLength(dest);
  // The 1 keeps a place for the NUL: with capacity 8 and "abc" in `dest`, 4 more units just fit (3
  // + 4 + 1), while 5 abort before anything is written.
  if (used + count + 1 > capacity) silentAbort();
  for (std::size_t i = 0; i < count; ++i) dest[used + i] = text[i];
  dest[used + count] = 0;
}

void copyWide(wchar_t* dest, std::size_t capacity, const wchar_t* text) {
  if (capacity == 0) silentAbort();
  // The append looks for the end of `dest`, so this makes it start at unit 0; `text` must not be
  // `dest` itself, which would now read as empty.
  dest[0] = 0;
  appendWideUnits(dest, capacity, text, wideLength(text));
}

void appendWide(wchar_t* dest, std::size_t capacity, const wchar_t* text) {
  appendWideUnits(dest, capacity, text, wideLength(text));
}

void appendWideChar(wchar_t* dest, std::size_t capacity, wchar_t c) { appendWideUnits(dest, capacity, &c, 1); }

void widenNarrow(wchar_t* dest, std::size_t capacity, const char* text) {
  if (capacity == 0) silentAbort();
  dest[0] = 0;
  for (const char* p = text; *p != 0; ++p) {
    const char one[2] = {*p, 0};
    wchar_t wide[2];
    // Each byte is converted alone, so the lead byte of a multibyte character fails here.
    if (std::mbstowcs(wide, one, 2) != 1) silentAbort();
    appendWideChar(dest, capacity, wide[0]);
  }
}

wchar_t* heapCopy(const wchar_t* text) {
  const std::size_t n = wideLength(text);
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, text, n + 1);
  return copy;
}

}  // namespace launcher
