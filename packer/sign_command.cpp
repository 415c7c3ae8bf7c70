// The sign command (see sign_command.h), run through the system's command
// interpreter (shell_command.h). Portable.
#include "packer/sign_command.h"

#include <cwctype>
#include <utility>
#include <vector>

#include "packer/file_io.h"
#include "packer/path_forms.h"
#include "packer/shell_command.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
constexpr const wchar_t* kInPlaceholder = L"{in}";
constexpr const wchar_t* kOutPlaceholder = L"{out}";
// The private folder (its name, then a dot and random digits) and the two
// files in it.
constexpr const wchar_t* kPrivateFolderName = L"ormix-sign";
constexpr const wchar_t* kUnsignedName = L"launcher.exe";
constexpr const wchar_t* kSignedName = L"signed.exe";

void replaceAll(std::wstring* text, const std::wstring& what, const std::wstring& with) {
  for (std::size_t at = 0; (at = text->find(what, at)) != std::wstring::npos; at += with.size()) {
    text->replace(at, what.size(), with);
  }
}

void replacePlaceholder(std::wstring* text, const std::wstring& placeholder, const std::wstring& variable) {
  const std::wstring reference = quotedVariableReference(variable);
  replaceAll(text, L"\"" + placeholder + L"\"", reference);
  replaceAll(text, placeholder, reference);
}

// Option names that take a password in signing tools: -pass, -password,
// --password, -storepass, /p, ... (compared in lower case, without the
// leading dashes or slash and anything after '=' or ':').
bool passwordOption(std::wstring word) {
  if (word.empty() || (word[0] != L'-' && word[0] != L'/')) return false;
  word.erase(0, word.find_first_not_of(word[0] == L'/' ? L"/" : L"-"));
  word = word.substr(0, word.find_first_of(L"=:"));
  for (wchar_t& c : word) c = static_cast<wchar_t>(std::towlower(c));
  return word == L"p" || word.find(L"pass") != std::wstring::npos || word.find(L"pwd") != std::wstring::npos ||
         word.find(L"secret") != std::wstring::npos;
}

// The command as a message ends with it.
std::string shownCommand(const std::wstring& command) {
  if (holdsPassword(command)) return " (its command line is not shown: it holds a password option)";
  return ": " + utf8(command);
}

// `path` up to and with its last separator: its folder, or nothing.
std::wstring folderPartOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(kPathSeparator == L'\\' ? L"\\/" : L"/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}
}  // namespace

std::wstring expandSignCommand(const std::wstring& command) {
  std::wstring text = command;
  replacePlaceholder(&text, kInPlaceholder, kSignInVariable);
  replacePlaceholder(&text, kOutPlaceholder, kSignOutVariable);
  return text;
}

bool holdsPassword(const std::wstring& command) {
  std::size_t at = 0;
  while (at < command.size()) {
    const std::size_t start = command.find_first_not_of(L" \t\"'", at);
    if (start == std::wstring::npos) break;
    const std::size_t end = command.find_first_of(L" \t\"'", start);
    if (passwordOption(command.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start))) {
      return true;
    }
    at = end;
  }
  return false;
}

bool signLauncher(const std::wstring& command, const std::wstring& output,
                  const std::function<bool(const std::wstring& file, std::string* error)>& write, std::string* shown,
                  std::string* error) {
  const bool writesCopy = command.find(kOutPlaceholder) != std::wstring::npos;
  std::wstring folder;
  std::string why;
  if (!createPrivateFolder(folderPartOf(output) + kPrivateFolderName, L"", &folder, &why)) {
    *error = "cannot make a temporary folder beside '" + utf8(output) + "' for the sign command: " + why;
    return false;
  }
  // Names of the packer's own: the output's name may hold what an
  // interpreter reads even in a variable's value (Wine's cmd.exe expands
  // %NAME% there again). {out} does not exist yet, as tools that write a
  // copy expect.
  const std::wstring in = folder + kPathSeparator + kUnsignedName;
  const std::wstring out = folder + kPathSeparator + kSignedName;
  // Whatever is left when the packer stops here, interrupted or failing.
  const std::vector<std::wstring> temporaries = {in, temporaryPathFor(in), out, folder};
  removeOnInterrupt(temporaries);
  const auto cleanUp = [&] {
    for (const std::wstring& t : temporaries) removeFile(t);
    removeEmptyFolder(folder);
    removeOnInterrupt({});
  };
  if (!write(in, error)) {
    cleanUp();
    return false;
  }
  std::vector<std::pair<std::wstring, std::wstring>> variables = {{kSignInVariable, in}};
  if (writesCopy) variables.emplace_back(kSignOutVariable, out);
  std::uint32_t status = 0;
  if (!runShellCommand(expandSignCommand(command), variables, shown, &status, &why)) {
    *error = "cannot run the sign command: " + why;
    cleanUp();
    return false;
  }
  if (status != 0) {
    *error = "the sign command failed (exit status " + std::to_string(status) + ")" + shownCommand(command);
    cleanUp();
    return false;
  }
  FileIdentity written;
  if (writesCopy && !fileIdentity(out, &written)) {
    *error = "the sign command wrote nothing to {out}" + shownCommand(command);
    cleanUp();
    return false;
  }
  const bool placed = replaceFile(writesCopy ? out : in, output, &why);
  if (!placed) *error = "cannot put the launcher in place as '" + utf8(output) + "': " + why;
  cleanUp();
  return placed;
}

}  // namespace pack
