// The list of a tree's files (see tree_list.h).
#include "bench/limits/tree_list.h"

#include <cstdio>

#include "format/attached_format.h"

namespace limits {

namespace {
constexpr std::size_t kLineBytes = 4 * 1024;  // longest list line, NUL included
}  // namespace

bool readTreeList(const wchar_t* path, std::vector<std::wstring>* names) {
  // Binary mode leaves line ends as they are, so the loop below strips both "\n" and "\r\n".
  FILE* list = _wfopen(path, L"rb");
  if (list == nullptr) return false;
  char line[kLineBytes];
  while (std::fgets(line, sizeof line, list) != nullptr) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (name.empty()) continue;
    std::u16string wide = format::utf16FromUtf8(name);
    // Callers look only for '\' when they cut a name into folder and file, so "a/b.txt" has to
    // become "a\b.txt" here.
    for (char16_t& c : wide) {
      if (c == u'/') c = u'\\';
    }
    // wchar_t is 16 bits on Windows, so each UTF-16 unit carries over unchanged, surrogate pairs
    // included.
    names->push_back(std::wstring(wide.begin(), wide.end()));
  }
  std::fclose(list);
  return !names->empty();
}

int readToolList(int argc, wchar_t** argv, int leastArgs, int mostArgs, const char* usage,
                 std::vector<std::wstring>* names) {
  // This comes before argv[2] is touched, so leastArgs must be at least 3.
  if (argc < leastArgs || argc > mostArgs) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 64;
  }
  if (!readTreeList(argv[2], names)) {
    std::fprintf(stderr, "cannot read the list %ls\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace limits
