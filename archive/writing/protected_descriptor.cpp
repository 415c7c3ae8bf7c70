// The descriptor of what an elevated start creates (see protected_descriptor.h).
#include "archive/writing/protected_descriptor.h"

#include "base/bounded_text.h"
#include "base/security_calls.h"

namespace launcher {

namespace {
// The descriptor's text: owner Administrators (BA); a protected DACL (P)
// whose entries folders and files below inherit (OICI): full access (FA)
// for Administrators and SYSTEM (SY), read and execute (FRFX) for the user,
// whose SID closes the text.
constexpr wchar_t kDescriptorHead[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;";
constexpr wchar_t kDescriptorTail[] = L")";
// The head, a SID's text (at most 15 sub-authorities of 10 digits each and
// the authority: under 200 units), the tail and the NUL.
constexpr std::size_t kDescriptorTextUnits = 320;
// TOKEN_USER and the SID it points to (SECURITY_MAX_SID_SIZE, 68 bytes).
constexpr std::size_t kTokenUserBytes = sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE;
}  // namespace

bool protectCreatedObjects(CreatedObjects* created) {
  if (created->protect) return true;
  alignas(TOKEN_USER) unsigned char user[kTokenUserBytes];
  if (!queryOwnToken(TokenUser, user, sizeof user)) return false;
  wchar_t* sid = sidText(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  if (sid == nullptr) return false;
  wchar_t text[kDescriptorTextUnits];
  const bool fits = wideLength(kDescriptorHead) + wideLength(sid) + wideLength(kDescriptorTail) < kDescriptorTextUnits;
  if (fits) {
    copyWide(text, kDescriptorTextUnits, kDescriptorHead);
    appendWide(text, kDescriptorTextUnits, sid);
    appendWide(text, kDescriptorTextUnits, kDescriptorTail);
  }
  LocalFree(sid);
  if (!fits) return false;
  PSECURITY_DESCRIPTOR descriptor = descriptorFromText(text);  // kept for the rest of the run
  if (descriptor == nullptr) return false;
  created->attributes.nLength = sizeof created->attributes;
  created->attributes.lpSecurityDescriptor = descriptor;
  created->attributes.bInheritHandle = FALSE;
  created->protect = true;
  return true;
}

SECURITY_ATTRIBUTES* createdObjectAttributes(CreatedObjects* created) {
  return created != nullptr && created->protect ? &created->attributes : nullptr;
}

}  // namespace launcher
