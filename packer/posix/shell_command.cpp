// Commands through /bin/sh (see shell_command.h): the way a Linux build
// script names osslsigncode and its options.
#include "packer/shell_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "packer/file_io.h"
#include "packer/text_forms.h"

extern char** environ;

namespace pack {

namespace {
constexpr std::size_t kPipeReadBytes = 4096;
// The exit status of a child that could not run the interpreter at all.
constexpr int kExecFailed = 127;
// Tries at a private name before giving up: a clash of 128 random bits
// means someone is creating these names, not chance.
constexpr int kPrivateNameTries = 4;
constexpr std::size_t kRandomBytes = kPrivateNameDigits / 2;

// The environment for the child: the packer's own with `variables` set.
// Built before the fork, so that the child only calls exec.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& v : variables) {
      const std::string prefix = utf8(v.first) + "=";
      if (std::strncmp(*e, prefix.c_str(), prefix.size()) == 0) replaced = true;
    }
    if (!replaced) entries.emplace_back(*e);
  }
  for (const auto& v : variables) entries.push_back(utf8(v.first) + "=" + utf8(v.second));
  return entries;
}

// The interrupt watch: paths in the system's form, in storage a signal
// handler may read (PATH_MAX bytes each, NUL included).
char gInterruptPaths[kMaxInterruptPaths][PATH_MAX];
volatile sig_atomic_t gInterruptCount = 0;
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gFormerActions[sizeof kInterruptSignals / sizeof kInterruptSignals[0]];
bool gWatching = false;

void onInterrupt(int signal) {
  for (sig_atomic_t i = 0; i < gInterruptCount; ++i) {
    if (unlink(gInterruptPaths[i]) != 0) rmdir(gInterruptPaths[i]);
  }
  // Then the signal's own ending, as if no handler had been there.
  ::signal(signal, SIG_DFL);
  raise(signal);
}
}  // namespace

ShellSyntax systemShellSyntax() { return ShellSyntax::kPosixShell; }

bool runShellCommand(const std::wstring& command, const std::vector<std::pair<std::wstring, std::wstring>>& variables,
                     std::string* shown, std::uint32_t* status, std::string* error) {
  const std::string text = utf8(command);
  const std::vector<std::string> environment = childEnvironment(variables);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(text.c_str()), nullptr};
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
    execve("/bin/sh", argv, envp.data());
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
  while (waitpid(child, &how, 0) < 0 && errno == EINTR) {}
  *status = WIFEXITED(how) ? static_cast<std::uint32_t>(WEXITSTATUS(how)) : 128u + WTERMSIG(how);
  return true;
}

bool createPrivateFolder(const std::wstring& beside, const std::wstring& suffix, std::wstring* path,
                         std::string* error) {
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < kPrivateNameTries; ++attempt) {
    unsigned char random[kRandomBytes];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      *error = lastSystemError();
      return false;
    }
    std::wstring name = beside + L".";
    for (unsigned char b : random) {
      name.push_back(static_cast<wchar_t>(kHex[b >> 4]));
      name.push_back(static_cast<wchar_t>(kHex[b & 15]));
    }
    name += suffix;
    // mkdir takes no folder or link that is there; 0700: this user alone.
    if (mkdir(utf8(name).c_str(), 0700) == 0) {
      *path = name;
      return true;
    }
    if (errno != EEXIST) {
      *error = lastSystemError();
      return false;
    }
  }
  *error = systemMessage(EEXIST);
  return false;
}

void removeEmptyFolder(const std::wstring& path) { rmdir(utf8(path).c_str()); }

void removeOnInterrupt(const std::vector<std::wstring>& paths) {
  // The handler never sees a list half written: the count is 0 meanwhile.
  gInterruptCount = 0;
  sig_atomic_t count = 0;
  for (const std::wstring& p : paths) {
    const std::string path = utf8(p);
    if (count == static_cast<sig_atomic_t>(kMaxInterruptPaths) || path.size() >= PATH_MAX) continue;
    std::memcpy(gInterruptPaths[count++], path.c_str(), path.size() + 1);
  }
  gInterruptCount = count;
  if (!paths.empty() && !gWatching) {
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // A signal the packer was started to ignore (a background job's
    // Ctrl+C, nohup's hang-up) stays ignored.
    for (std::size_t i = 0; i < sizeof kInterruptSignals / sizeof kInterruptSignals[0]; ++i) {
      sigaction(kInterruptSignals[i], nullptr, &gFormerActions[i]);
      if (gFormerActions[i].sa_handler != SIG_IGN) sigaction(kInterruptSignals[i], &action, nullptr);
    }
    gWatching = true;
  } else if (paths.empty() && gWatching) {
    for (std::size_t i = 0; i < sizeof kInterruptSignals / sizeof kInterruptSignals[0]; ++i) {
      sigaction(kInterruptSignals[i], &gFormerActions[i], nullptr);
    }
    gWatching = false;
  }
}

}  // namespace pack
