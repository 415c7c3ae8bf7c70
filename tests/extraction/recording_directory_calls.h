// A recording stand-in for the launcher's one directory call. Linked into a
// test in place of ormix_directory_calls, it keeps every createDirectory call
// in order with its answer; the test decides how calls are answered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recording {

struct Call {
  std::wstring path;
  std::uint32_t answer;  // 0, or the system error code handed back
};

// The calls made since the previous takeCalls().
std::vector<Call> takeCalls();
// Only their paths.
std::vector<std::wstring> takePaths();

using Answer = std::function<std::uint32_t(const std::wstring& path)>;
// How calls are answered from now on. The default is realCreateDirectory.
void answerWith(Answer answer);
// CreateDirectoryW on the real disk: 0, or GetLastError().
std::uint32_t realCreateDirectory(const std::wstring& path);

}  // namespace recording
