// Commands through /bin/sh (see shell_command.h): the way a Linux build
// script names osslsigncode and its options.
#include "packer/shell_command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "packer/file_io.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr std::size_t kPipeReadBytes = 4096;
// The exit status of a child that could not run the interpreter at all.
constexpr int kExecFailed = 127;
}  // namespace

bool runShellCommand(const std::wstring& command, std::string* shown, std::uint32_t* status, std::string* error) {
  const std::string text = utf8(command);
  int ends[2];
  if (pipe(ends) != 0) {
    *error = lastSystemError();
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    *error = lastSystemError();
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (child == 0) {
    const int none = open("/dev/null", O_RDONLY);
    if (none >= 0) dup2(none, STDIN_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char*>(nullptr));
    _exit(kExecFailed);
  }
  close(ends[1]);
  char buffer[kPipeReadBytes];
  for (;;) {
    const ssize_t got = read(ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (shown->size() < kMaxShownBytes) shown->append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  int how = 0;
  while (waitpid(child, &how, 0) < 0 && errno == EINTR) {
  }
  *status = WIFEXITED(how) ? static_cast<std::uint32_t>(WEXITSTATUS(how)) : 128u + WTERMSIG(how);
  return true;
}

}  // namespace pack
