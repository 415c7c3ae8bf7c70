// The POSIX entry point: the arguments arrive as UTF-8 and go on as UTF-16
// units, the packer's one form of text.
#include <string>
#include <vector>

#include "format/attached_format.h"
#include "packer/commands.h"
#include "packer/text_forms.h"

int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(pack::wide(format::utf16FromUtf8(argv[i])));
  return pack::runOrmixOnefile(args);
}
