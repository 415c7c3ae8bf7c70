// Bounded UTF-16 copies (see bounded_text.h).
#include "driver/bounded_text.h"

#include "driver/fatal.h"

// Copies and appends all end in appendWideUnits, which checks the room before it writes.
// wideLength has no bound, so a destination must already be NUL-terminated; copyWide sees to that
// by emptying it first.
std::size_t wideLength(const wchar_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void appendWideUnits(wchar_t* dest, std::size_t capacity, const wchar_t* text, std::size_t count) {
  const std::size_t used = wideLength(dest);
  // With capacity 8 and 5 units used, 2 more fit exactly (5 + 2 + 1); a third aborts.
  if (used + count + 1 > capacity) silentAbort();
  for (std::size_t i = 0; i < count; ++i) dest[used + i] = text[i];
  dest[used + count] = 0;
}

void copyWide(wchar_t* dest, std::size_t capacity, const wchar_t* text) {
  if (capacity == 0) silentAbort();
  dest[0] = 0;
  appendWideUnits(dest, capacity, text, wideLength(text));
}

void appendWide(wchar_t* dest, std::size_t capacity, const wchar_t* text) {
  appendWideUnits(dest, capacity, text, wideLength(text));
}

void appendWideChar(wchar_t* dest, std::size_t capacity, wchar_t c) {
  appendWideUnits(dest, capacity, &c, 1);
}
