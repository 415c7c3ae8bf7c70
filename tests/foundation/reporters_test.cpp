// The fatal reporters, each in a process of its own: the exact bytes on each
// stream and the exit status, with standard streams that are pipes (where
// msvcrt writes "\n" as "\r\n" and buffers until exit) and with none at all.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t kExitFailure = 2;
const std::uint32_t kFailFast = silentAbortStatus();  // fail-fast, code 7, where the system has it

// The system's English text for `code`, as the reporter asks for it; empty
// when there is none.
std::string systemText(DWORD code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 code, 1033, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = text != nullptr ? text : "";
  LocalFree(text);
  return s;
}

RunResult report(const std::vector<std::wstring>& args, StdHandles handles = StdHandles::kPipes) {
  RunOptions o;
  o.commandLine = commandLineOf(binPath(L"foundation-reporters.exe"), args);
  o.handles = handles;
  return runProcess(o);
}

TEST(FatalReporters, WriteTheirMessageToTheirStreamAndEndAsTheySay) {
  // A code without a system text prints "(null)"; codes from 2^31 print
  // as negative numbers.
  constexpr DWORD kNoText = 0xE0001234;
  ASSERT_EQ(systemText(kNoText), "");
  const std::string fileNotFound = systemText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(fileNotFound.empty());
  const struct {
    std::vector<std::wstring> args;
    std::string out, err;  // as the program wrote them, before text mode
    std::uint32_t exit;
  } cases[] = {
      {{L"error", L"Error, couldn't find attached data header."},
       "Error, couldn't find attached data header.\n",
       "",
       kExitFailure},
      {{L"code", L"Error, couldn't launch child", L"2"},
       "",
       "Error, couldn't launch child ([Error 2] " + fileNotFound + ")\n",
       kExitFailure},
      {{L"code", L"Error, couldn't unpack file to target path.", L"0xE0001234"},
       "",
       "Error, couldn't unpack file to target path. ([Error -536866252] (null))\n",
       kExitFailure},
      {{L"open", L"C:\\some dir\\{x}\\file.txt"},
       "",
       "Error, failed to open 'C:\\some dir\\{x}\\file.txt' for writing.\n",
       kExitFailure},
      // Sizes as the system shows them: KB below 1 MB, MB and GB with one
      // decimal; the need rounded up and the free space down, so that two
      // figures a byte apart never read alike.
      {{L"room", L"C:\\Users\\u\\App", L"3000000", L"1048576"},
       "",
       "Error, not enough disk space to unpack to 'C:\\Users\\u\\App': 2.9 MB needed, 1.0 MB free.\n",
       kExitFailure},
      {{L"room", L"D:\\a", L"1048577", L"1048576"},
       "",
       "Error, not enough disk space to unpack to 'D:\\a': 1.1 MB needed, 1.0 MB free.\n",
       kExitFailure},
      {{L"room", L"D:\\a", L"500000", L"1023"},
       "",
       "Error, not enough disk space to unpack to 'D:\\a': 489 KB needed, 0 KB free.\n",
       kExitFailure},
      {{L"room", L"D:\\a", L"5368709120", L"5368709119"},
       "",
       "Error, not enough disk space to unpack to 'D:\\a': 5.0 GB needed, 4.9 GB free.\n",
       kExitFailure},
      // Aborts flush nothing, but this message is flushed first: it reaches
      // a pipe too.
      {{L"spec", L"{TEMP}\\{NOPE}"}, "", "Error, couldn't runtime expand spec '{TEMP}\\{NOPE}'.\n", kFailFast},
      {{L"abort"}, "", "", kFailFast},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.args[0]));
    const RunResult r = report(c.args);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_EQ(r.out, textMode(c.out));
    EXPECT_EQ(r.err, textMode(c.err));

    // Without standard streams the messages are lost, the status stays.
    const RunResult bare = report(c.args, StdHandles::kNone);
    EXPECT_EQ(bare.exitCode, c.exit);
  }
}

}  // namespace
