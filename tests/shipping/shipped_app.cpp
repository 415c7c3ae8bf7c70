// A console application to pack as a launcher's main program: it prints one
// line and exits with the code given as its first argument (0 without one),
// so a test can see whether cmd waited for the launcher and passed its code
// on. Its version resource comes from the resource compiler, an encoder
// independent of the packer's.
#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  std::printf("shipped app ran\n");
  std::fflush(stdout);
  return argc > 1 ? static_cast<int>(std::wcstol(argv[1], nullptr, 10)) : 0;
}
