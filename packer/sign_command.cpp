// The sign command (see sign_command.h), run through the system's command
// interpreter (shell_command.h). Portable.
#include "packer/sign_command.h"

#include <cwchar>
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

// How the interpreter reads the character a placeholder stands at.
enum class Quoting { kNone, kDouble, kSingle };

// A reference to `variable` that reads as its value, untouched, where the
// line stands in `quoting`. "${NAME}" rather than "$NAME", so that letters
// after the placeholder ("{in}x") can't lengthen the name.
std::wstring referenceFor(const std::wstring& variable, ShellSyntax syntax, Quoting quoting) {
  if (syntax == ShellSyntax::kCmd) {
    const std::wstring bare = L"%" + variable + L"%";
    return quoting == Quoting::kDouble ? bare : L"\"" + bare + L"\"";
  }
  const std::wstring bare = L"${" + variable + L"}";
  switch (quoting) {
    case Quoting::kDouble: return bare;
    case Quoting::kSingle: return L"'\"" + bare + L"\"'";
    default: return L"\"" + bare + L"\"";
  }
}

// One level of /bin/sh's reading: the line itself, or a $( ) or ` ` inside
// it, which starts unquoted whatever quotes stand around it.
enum class Nesting { kLine, kParenthesis, kBacktick };
struct ShellLevel {
  Nesting nesting;
  Quoting quoting;
  int parentheses;  // plain ( ) open inside a $( ), so that its ) is not taken for the end
};

// The placeholder that begins at `at`, and its variable; nullptr for none.
const wchar_t* placeholderAt(const std::wstring& text, std::size_t at, std::size_t* length) {
  for (const wchar_t* p : {kInPlaceholder, kOutPlaceholder}) {
    const std::size_t n = std::wcslen(p);
    if (text.compare(at, n, p) == 0) {
      *length = n;
      return p == kInPlaceholder ? kSignInVariable : kSignOutVariable;
    }
  }
  return nullptr;
}

// The shell operators and blanks at which a word of a command line ends,
// for the secret check: a word is what an option or an assignment can be.
bool endsWord(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'"' || c == L'\'' || c == L';' || c == L'&' ||
         c == L'|' || c == L'<' || c == L'>' || c == L'(' || c == L')' || c == L'`' || c == L'?';
}

bool speaksOfSecret(const std::wstring& lowered) {
  for (const wchar_t* s : {L"pass", L"pw", L"pin", L"token", L"secret", L"key"}) {
    if (lowered.find(s) != std::wstring::npos) return true;
  }
  // signtool's /p, Azure's key vault secret and token (-kvs, -kvt).
  return lowered == L"p" || lowered == L"kvs" || lowered == L"kvt";
}

// An option that looks like it takes a secret (compared in lower case,
// without the leading dashes or slash and anything after '=' or ':'), or an
// assignment NAME=VALUE.
bool secretWord(std::wstring word) {
  for (wchar_t& c : word) c = static_cast<wchar_t>(std::towlower(c));
  if (!word.empty() && (word[0] == L'-' || word[0] == L'/')) {
    word.erase(0, word.find_first_not_of(word[0] == L'/' ? L"/" : L"-"));
    return speaksOfSecret(word.substr(0, word.find_first_of(L"=:")));
  }
  const std::size_t eq = word.find(L'=');
  if (eq == 0 || eq == std::wstring::npos) return false;
  for (std::size_t i = 0; i < eq; ++i) {
    const wchar_t c = word[i];
    if (!std::iswalnum(c) && c != L'_' && c != L'-' && c != L'.') return false;
  }
  return true;
}

// `path` up to and with its last separator: its folder, or nothing.
std::wstring folderPartOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(kPathSeparator == L'\\' ? L"\\/" : L"/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}
}  // namespace

std::wstring expandSignCommand(const std::wstring& command, ShellSyntax syntax) {
  std::wstring out;
  std::vector<ShellLevel> levels = {{Nesting::kLine, Quoting::kNone, 0}};
  const bool shell = syntax == ShellSyntax::kPosixShell;
  for (std::size_t i = 0; i < command.size(); ++i) {
    std::size_t length = 0;
    if (const wchar_t* variable = placeholderAt(command, i, &length)) {
      out += referenceFor(variable, syntax, levels.back().quoting);
      i += length - 1;
      continue;
    }
    const wchar_t c = command[i];
    const wchar_t next = i + 1 < command.size() ? command[i + 1] : L'\0';
    out.push_back(c);
    ShellLevel& level = levels.back();
    if (!shell) {
      // cmd: quotes toggle, and outside them ^ takes the next character as it is.
      if (c == L'"') {
        level.quoting = level.quoting == Quoting::kDouble ? Quoting::kNone : Quoting::kDouble;
      } else if (c == L'^' && level.quoting == Quoting::kNone && next != L'\0') {
        out.push_back(next);
        ++i;
      }
      continue;
    }
    if (level.quoting == Quoting::kSingle) {
      if (c == L'\'') level.quoting = Quoting::kNone;
      continue;
    }
    if (c == L'\\' && next != L'\0') {  // the next character is taken as it is
      out.push_back(next);
      ++i;
    } else if (c == L'$' && next == L'(') {
      out.push_back(next);
      ++i;
      levels.push_back({Nesting::kParenthesis, Quoting::kNone, 0});
    } else if (c == L'`') {
      if (level.nesting == Nesting::kBacktick && level.quoting == Quoting::kNone) {
        levels.pop_back();
      } else {
        levels.push_back({Nesting::kBacktick, Quoting::kNone, 0});
      }
    } else if (level.quoting == Quoting::kDouble) {
      if (c == L'"') level.quoting = Quoting::kNone;
    } else if (c == L'"') {
      level.quoting = Quoting::kDouble;
    } else if (c == L'\'') {
      level.quoting = Quoting::kSingle;
    } else if (c == L'(' && level.nesting == Nesting::kParenthesis) {
      ++level.parentheses;
    } else if (c == L')' && level.nesting == Nesting::kParenthesis) {
      if (level.parentheses == 0) {
        levels.pop_back();
      } else {
        --level.parentheses;
      }
    }
  }
  return out;
}

bool holdsSecret(const std::wstring& command) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= command.size(); ++i) {
    if (i < command.size() && !endsWord(command[i])) continue;
    if (i > start && secretWord(command.substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

std::string shownSignCommand(const std::wstring& command) {
  if (holdsSecret(command)) {
    return " (its command line is not shown: it may hold a secret, such as a password option or an assignment)";
  }
  return ": " + utf8(command);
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
  if (!runShellCommand(expandSignCommand(command, systemShellSyntax()), variables, shown, &status, &why)) {
    *error = "cannot run the sign command: " + why;
    cleanUp();
    return false;
  }
  if (status != 0) {
    *error = "the sign command failed (exit status " + std::to_string(status) + ")" + shownSignCommand(command);
    cleanUp();
    return false;
  }
  FileIdentity written;
  if (writesCopy && !fileIdentity(out, &written)) {
    *error = "the sign command wrote nothing to {out}" + shownSignCommand(command);
    cleanUp();
    return false;
  }
  // The tool's copy has whatever mode the tool gave it.
  if (writesCopy) giveProgramMode(out);
  const bool placed = replaceFile(writesCopy ? out : in, output, &why);
  if (!placed) *error = "cannot put the launcher in place as '" + utf8(output) + "': " + why;
  cleanUp();
  return placed;
}

}  // namespace pack
