// The file calls' seam over the round's files in memory (see stress_files.h).
#include "tests/host/stress/stress_files.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "archive/writing/file_calls.h"

namespace stress {

// Backs the launcher's file calls with the MemoryFile entries that gFiles points at. Opening looks
// a path up, then hands out a heap-allocated Handle that the write, size and read calls work
// through until closeFile deletes it. A planned failure is matched by record number and noted in
// `failed` before the call returns false, so the round can later tell which record it struck.
// gFiles must point at the planned round before the first call.
Files* gFiles = nullptr;

namespace {
thread_local std::uint64_t tState = 0;
std::atomic<std::uint64_t> gNextThreadSeed{0x9E3779B97F4A7C15ull};

std::uint64_t next() {
  // Zero marks an unseeded thread. The `| 1` keeps the state nonzero, as the shifts and xors below
  // would turn 0 into 0 for ever.
  if (tState == 0) tState = gNextThreadSeed.fetch_add(0x9E3779B97F4A7C15ull) | 1;
  tState ^= tState << 13;
  tState ^= tState >> 7;
  tState ^= tState << 17;
  return tState;
}

// What a handle stands for: a file opened for writing, or one being read.
struct Handle {
  MemoryFile* file;
  bool writing;
  std::size_t readAt;
  int writes;
};

MemoryFile* find(const wchar_t* path) {
  // Uses find, not operator[], so that a lookup inserts nothing while other threads look up too.
  // The pointer returned stays good only while `files` does not grow.
  const auto it = gFiles->byPath.find(path);
  return it == gFiles->byPath.end() ? nullptr : &gFiles->files[it->second];
}
}  // namespace

void seedThisThread(std::uint64_t seed) { tState = seed | 1; }

void stall(const Delays& delays) {
  // With chance 300, draws 0 to 299 of 0 to 999 go on to wait. A chance of 0 returns without
  // drawing.
  if (delays.chance == 0 || static_cast<int>(next() % 1000) >= delays.chance) return;
  const long micros = static_cast<long>(next() % static_cast<std::uint64_t>(delays.mostMicros + 1));
  const timespec pause = {0, micros * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace stress

namespace launcher {

using stress::gFiles;

bool openTargetFile(CreatedObjects*, const wchar_t* path, FileHandle* file) {
  stress::stall(gFiles->writeDelays);
  stress::MemoryFile* f = stress::find(path);
  if (f == nullptr || f->record == gFiles->failOpen) {
    if (f != nullptr) gFiles->failed = f->record;
    return false;
  }
  f->opened = true;
  f->closed = false;
  f->bytes.clear();
  *file = new stress::Handle{f, true, 0, 0};
  return true;
}

bool writeToFile(FileHandle file, const unsigned char* bytes, std::uint32_t count) {
  auto* h = static_cast<stress::Handle*>(file);
  stress::stall(gFiles->writeDelays);
  // Counts writes for the failing record only, per handle; with failWriteCall 1 the first write
  // fails and appends nothing.
  if (h->file->record == gFiles->failWrite && ++h->writes == gFiles->failWriteCall) {
    gFiles->failed = h->file->record;
    return false;
  }
  h->file->bytes.append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

void closeFile(FileHandle file) {
  auto* h = static_cast<stress::Handle*>(file);
  if (h->writing) {
    stress::stall(gFiles->closeDelays);
    h->file->closed = true;
  }
  delete h;
}

bool openExistingFile(const wchar_t* path, FileHandle* file, bool* folderMissing) {
  stress::stall(gFiles->readDelays);
  if (folderMissing != nullptr) *folderMissing = false;
  stress::MemoryFile* f = stress::find(path);
  // Only files from before the round can be opened here, not those the round created.
  if (f == nullptr || !f->existed) return false;
  *file = new stress::Handle{f, false, 0, 0};
  return true;
}

bool fileSize(FileHandle file, std::uint64_t* bytes) {
  *bytes = static_cast<stress::Handle*>(file)->file->bytes.size();
  return true;
}

bool readFromFile(FileHandle file, unsigned char* into, std::uint32_t want, std::uint32_t* got) {
  auto* h = static_cast<stress::Handle*>(file);
  stress::stall(gFiles->readDelays);
  const std::string& b = h->file->bytes;
  // The first test keeps the subtraction from wrapping below zero. With 10 bytes, readAt 8 and
  // want 4, n is 2; at the end it is 0 and the call still succeeds.
  const std::size_t n = h->readAt >= b.size() ? 0 : std::min<std::size_t>(want, b.size() - h->readAt);
  std::memcpy(into, b.data() + h->readAt, n);
  h->readAt += n;
  *got = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace launcher
