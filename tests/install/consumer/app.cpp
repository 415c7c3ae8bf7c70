// The consumer's program: prints its DLL's greeting and its data file (found
// beside its own path) on one line, and exits with 42.
#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" __declspec(dllimport) const char* greeting();

int main() {
  char path[MAX_PATH + 32] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::strcpy(std::strrchr(path, '\\') + 1, "data\\note.txt");
  char note[256] = "(no data file)";
  if (FILE* f = std::fopen(path, "rb")) {
    note[std::fread(note, 1, sizeof note - 1, f)] = '\0';
    std::fclose(f);
  }
  std::printf("%s / %s\n", greeting(), note);
  return 42;
}
