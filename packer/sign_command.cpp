// The sign command (see sign_command.h), run through the system's command
// interpreter (shell_command.h). Portable.
#include "packer/sign_command.h"

#include "packer/file_io.h"
#include "packer/shell_command.h"
#include "packer/system_facts.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr const wchar_t* kInPlaceholder = L"{in}";
constexpr const wchar_t* kOutPlaceholder = L"{out}";

void replaceAll(std::wstring* text, const std::wstring& what, const std::wstring& with) {
  for (std::size_t at = 0; (at = text->find(what, at)) != std::wstring::npos; at += with.size()) {
    text->replace(at, what.size(), with);
  }
}
}  // namespace

std::wstring expandSignCommand(const std::wstring& command, const std::wstring& in, const std::wstring& out) {
  std::wstring text = command;
  replaceAll(&text, kInPlaceholder, L"\"" + in + L"\"");
  replaceAll(&text, kOutPlaceholder, L"\"" + out + L"\"");
  return text;
}

std::wstring unsignedPathFor(const std::wstring& output) {
  return output + L"." + std::to_wstring(processId()) + L".unsigned.exe";
}

std::wstring signedPathFor(const std::wstring& output) {
  return output + L"." + std::to_wstring(processId()) + L".signed.exe";
}

bool runSignCommand(const std::wstring& command, const std::wstring& file, const std::wstring& signedCopy,
                    std::string* shown, std::string* error) {
  const bool writesCopy = command.find(kOutPlaceholder) != std::wstring::npos;
  removeFile(signedCopy);
  std::uint32_t status = 0;
  std::string why;
  if (!runShellCommand(expandSignCommand(command, file, signedCopy), shown, &status, &why)) {
    *error = "cannot run the sign command: " + why;
    return false;
  }
  if (status != 0) {
    *error = "the sign command failed (exit status " + std::to_string(status) + "): " + utf8(command);
    removeFile(signedCopy);
    return false;
  }
  if (writesCopy) {
    FileIdentity written;
    if (!fileIdentity(signedCopy, &written)) {
      *error = "the sign command wrote nothing to {out}: " + utf8(command);
      return false;
    }
    if (!replaceFile(signedCopy, file, &why)) {
      *error = "cannot take the signed launcher from {out}: " + why;
      removeFile(signedCopy);
      return false;
    }
  }
  return true;
}

}  // namespace pack
