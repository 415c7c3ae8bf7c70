// Plain sentences below a failure's message (see plain_sentence.h).
#include "base/plain_sentence.h"

namespace launcher {

namespace {
// The system's error codes that say what stopped a file (winerror.h).
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kLockViolation = 33;
constexpr std::uint32_t kHandleDiskFull = 39;
constexpr std::uint32_t kDiskFull = 112;
constexpr std::uint32_t kUserMappedFile = 1224;  // a running program's image or a mapped file

constexpr const wchar_t* kDamagedSentence = L"This program file is damaged: download it again.";
constexpr const wchar_t* kNoMemorySentence =
    L"The computer ran out of memory: close other programs and start the application again.";
constexpr const wchar_t* kInUseSentence =
    L"Another program, perhaps an earlier copy of this application, is using that file: close it and start the "
    L"application again.";
constexpr const wchar_t* kDiskFullSentence =
    L"The disk is full: free some space on it and start the application again.";
constexpr const wchar_t* kNoRoomSentence =
    L"There is not enough free space on that disk: free some and start the application again.";

const wchar_t* byCode(std::uint32_t code, bool isFolder) {
  switch (code) {
    case kAccessDenied:
      // A folder at a file's path is refused as "access denied" too, and no
      // program holds it.
      return isFolder ? nullptr : kInUseSentence;
    case kSharingViolation:
    case kLockViolation:
    case kUserMappedFile: return kInUseSentence;
    case kDiskFull:
    case kHandleDiskFull: return kDiskFullSentence;
    default: return nullptr;
  }
}
}  // namespace

const wchar_t* plainSentence(Failure failure, std::uint32_t code, bool isFolder) {
  switch (failure) {
    case Failure::kDamaged: return kDamagedSentence;
    case Failure::kNoMemory: return kNoMemorySentence;
    case Failure::kOpenForWriting: return byCode(code, isFolder);
    case Failure::kWrite:
      // Only the disk's own answers: a write refused for another reason
      // (a network share gone) has nothing plain to say here.
      return code == kDiskFull || code == kHandleDiskFull ? kDiskFullSentence : nullptr;
    case Failure::kNoRoom: return kNoRoomSentence;
    case Failure::kOther: return nullptr;
  }
  return nullptr;
}

}  // namespace launcher
