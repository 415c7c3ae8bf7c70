// The elevated start's judgement of a folder's owner and permissions, and
// the descriptor it gives what it creates, in this process with the real
// answers about identities. Descriptors are written in the system's
// descriptor text, as a folder's would read.
#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "archive/trust/directory_guard.h"
#include "archive/writing/protected_descriptor.h"

using launcher::FolderVerdict;

namespace {

constexpr const wchar_t* kInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

FolderVerdict judge(const std::wstring& text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    ADD_FAILURE() << "not a descriptor: " << std::string(text.begin(), text.end());
    return FolderVerdict::kUnreadable;
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const FolderVerdict verdict = launcher::judgeFolderSecurity(owner, present ? dacl : nullptr);
  LocalFree(descriptor);
  return verdict;
}

std::wstring ownUserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD got = 0;
  GetTokenInformation(token, TokenUser, user, sizeof user, &got);
  CloseHandle(token);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text);
  std::wstring sid = text != nullptr ? text : L"";
  LocalFree(text);
  return sid;
}

}  // namespace

// A folder as an installer leaves one under Program Files passes; one its
// user or anyone else could change, or whose owner is not trusted, does not.
TEST(FolderCheck, OwnerAndPermissions) {
  const std::wstring user = ownUserSid();
  const std::wstring programFiles = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)(A;OICIIO;GA;;;CO)";
  const struct {
    std::wstring text;
    FolderVerdict verdict;
  } cases[] = {
      {L"O:BA" + programFiles, FolderVerdict::kSafe},
      {L"O:SY" + programFiles, FolderVerdict::kSafe},
      {std::wstring(L"O:") + kInstaller + programFiles, FolderVerdict::kSafe},
      // Owned by the user, who could give themselves any right.
      {L"O:" + user + programFiles, FolderVerdict::kUntrustedOwner},
      {L"O:BU" + programFiles, FolderVerdict::kUntrustedOwner},
      // Someone else may add files, delete, or change permissions or owner.
      {L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")", FolderVerdict::kOthersMayChange},
      {L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", FolderVerdict::kOthersMayChange},   // add a file
      {L"O:BAD:(A;;FA;;;BA)(A;;0x40;;;WD)", FolderVerdict::kOthersMayChange},  // delete what it holds
      {L"O:BAD:(A;;FA;;;BA)(A;;SD;;;AU)", FolderVerdict::kOthersMayChange},    // delete it
      {L"O:BAD:(A;;FA;;;BA)(A;;WD;;;AU)", FolderVerdict::kOthersMayChange},    // change its permissions
      {L"O:BAD:(A;;FA;;;BA)(A;;WO;;;AU)", FolderVerdict::kOthersMayChange},    // take it over
      {L"O:BAD:(A;;FA;;;BA)(A;;GW;;;BU)", FolderVerdict::kOthersMayChange},
      {L"O:BA", FolderVerdict::kOthersMayChange},  // no DACL, as a null one, grants everyone everything
      // What grants nothing to others' change: reading, denials, entries
      // that only pass on to what is created inside.
      {L"O:BAD:(A;;FA;;;BA)(A;;FRFX;;;WD)", FolderVerdict::kSafe},
      {L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", FolderVerdict::kSafe},
      {L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;BU)", FolderVerdict::kSafe},
      {L"O:BAD:", FolderVerdict::kSafe},  // an empty DACL grants nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge(c.text), c.verdict) << std::string(c.text.begin(), c.text.end());
  }
}

// What an elevated start creates: owned by Administrators, theirs and
// SYSTEM's to change, the user's to read and run, inherited below, and
// nothing inherited from above.
TEST(FolderCheck, TheDescriptorOfWhatAnElevatedStartCreates) {
  static launcher::CreatedObjects created;
  EXPECT_EQ(launcher::createdObjectAttributes(&created), nullptr);
  ASSERT_TRUE(launcher::protectCreatedObjects(&created));
  const SECURITY_ATTRIBUTES* attributes = launcher::createdObjectAttributes(&created);
  ASSERT_NE(attributes, nullptr);
  EXPECT_FALSE(attributes->bInheritHandle);
  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      attributes->lpSecurityDescriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
      nullptr));
  const std::wstring got = text;
  LocalFree(text);
  const std::wstring expected = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;" + ownUserSid() + L")";
  EXPECT_EQ(got, expected) << std::string(got.begin(), got.end());
  EXPECT_EQ(judge(got), FolderVerdict::kSafe) << "what the launcher makes it must accept";
}
