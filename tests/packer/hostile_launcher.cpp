// ormix-test-hostile-launcher: writes a launcher holding records under any
// names, as a stranger's own writer could, for the tests of list, verify
// and extract on hostile launchers. `pack` refuses such names, so the
// attached data is made with the format's own writer, in memory (groups
// with record tables, as `pack` writes them), and put into the stub by the
// image writer. Built for Linux beside the packer, so that the shell tests
// make their fixtures without Wine.
//
//   ormix-test-hostile-launcher STUB OUTPUT NAME...
//
// Each NAME (UTF-8; the shell's $'...' gives control characters) becomes a
// record, in order, holding "written from record N\n".
#include <cstdio>
#include <string>
#include <vector>

#include "format/record_writer.h"
#include "packer/stub_writer.h"
#include "packer/text_forms.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ormix-test-hostile-launcher STUB OUTPUT NAME...\n");
    return 2;
  }
  std::vector<format::Record> records;
  for (int i = 3; i < argc; ++i) {
    records.push_back({format::utf16FromUtf8(argv[i]), "written from record " + std::to_string(i - 2) + "\n"});
  }
  format::CompressOptions options;
  options.level = 3;
  std::string attached, error;
  if (!format::buildAttachedData(records, options, &attached, &error) ||
      !pack::writeLauncher(pack::wide(format::utf16FromUtf8(argv[1])), pack::wide(format::utf16FromUtf8(argv[2])),
                           attached, &error)) {
    std::fprintf(stderr, "ormix-test-hostile-launcher: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
