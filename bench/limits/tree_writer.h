// Writing decoded records into a folder, as the floors under a cold start
// do it: contents straight from the decoder's output buffer in pieces of at
// most kChunkBytes (the launcher's write size), each new directory made once.
#pragma once

#include <cstddef>
#include <string>

#include "bench/limits/bare_reader.h"

namespace limits {

// Makes every directory of `dir` below `root` (which exists), skipping the
// work when the previous call named the same directory.
void makeDirectories(const std::wstring& root, const std::wstring& dir);

// Writes every record the reader yields to root\name until the records end
// (the end record, or the end of the reader's input at a record boundary:
// `*ended` tells which). False on a decoding or writing error, with a
// message on stderr for the latter.
bool writeRecords(BareReader& r, const std::wstring& root, std::size_t* files, bool* ended);

}  // namespace limits
