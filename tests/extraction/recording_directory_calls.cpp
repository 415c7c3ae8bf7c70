// The recording createDirectory (see recording_directory_calls.h).
#include "tests/extraction/recording_directory_calls.h"

#include <windows.h>

#include "archive/writing/directory_calls.h"

namespace recording {
namespace {
std::vector<Call> gCalls;
// Taking the calls leaves this as it is; an answer lasts until the next answerWith.
Answer gAnswer = realCreateDirectory;
}  // namespace

std::vector<Call> takeCalls() {
  std::vector<Call> calls;
  calls.swap(gCalls);
  return calls;
}

std::vector<std::wstring> takePaths() {
  std::vector<std::wstring> paths;
  // Drains the same list as takeCalls, so these calls' answers are lost.
  for (const Call& call : takeCalls()) paths.push_back(call.path);
  return paths;
}

// An empty Answer brings back the real call, since invoking an empty std::function throws.
void answerWith(Answer answer) { gAnswer = answer ? answer : Answer(realCreateDirectory); }

std::uint32_t realCreateDirectory(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) ? 0 : GetLastError();
}

}  // namespace recording

std::uint32_t launcher::createDirectory(launcher::CreatedObjects*, const wchar_t* path) {
  // Answered before it is recorded, so an Answer that calls takeCalls gets only earlier calls.
  const std::uint32_t answer = recording::gAnswer(path);
  recording::gCalls.push_back({path, answer});
  return answer;
}
