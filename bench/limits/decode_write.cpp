// ormix-limit-write LAUNCHER OUT: the floor under a cold start. Decodes the
// launcher's attached data and writes every record's contents to OUT\name
// in pieces of at most 32768 bytes, straight from the decoder's output
// buffer, making each new directory once. Prints "write=S files=N".
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/limits/bare_reader.h"
#include "bench/limits/tree_writer.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-limit-write LAUNCHER OUT\n");
    return 64;
  }
  const std::int64_t start = limits::stamp();
  limits::BareReader reader;
  if (!limits::openReader(reader, argv[1])) return 1;
  std::size_t files = 0;
  bool ended = false;
  if (!limits::writeRecords(reader, argv[2], &files, &ended) || !ended) return 1;
  std::printf("write=%.3f files=%zu\n", limits::secondsSince(start), files);
  return 0;
}
