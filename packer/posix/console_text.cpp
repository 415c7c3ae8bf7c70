// Text output on POSIX (see console_text.h): UTF-8 as it is, to a terminal
// as to a file or a pipe.
#include "packer/console_text.h"

#include <unistd.h>

#include <cerrno>

namespace pack {

namespace {
void writeTo(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report it
    done += static_cast<std::size_t>(n);
  }
}
}  // namespace

void writeOut(const std::string& utf8) { writeTo(STDOUT_FILENO, utf8); }
void writeErr(const std::string& utf8) { writeTo(STDERR_FILENO, utf8); }

bool stderrIsConsole() { return isatty(STDERR_FILENO) == 1; }

}  // namespace pack
