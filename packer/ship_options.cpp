// The shipping options' checks (see ship_options.h).
#include "packer/ship_options.h"

#include "packer/sign_command.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// Options that set one text of the version information, and its field.
struct TextOption {
  const wchar_t* option;
  const char16_t* field;
};
constexpr TextOption kTextOptions[] = {
    {L"--product-name", image::kProductName},           {L"--company-name", image::kCompanyName},
    {L"--file-description", image::kFileDescription},   {L"--copyright", image::kLegalCopyright},
    {L"--original-filename", image::kOriginalFilename},
};

std::string quoted(const std::wstring& value) { return "'" + utf8(value) + "'"; }

// Names given as values (windows, requireAdministrator) match in any case:
// a build script's spelling is no reason to stop it.
bool sameLetters(const std::wstring& value, const char* name) {
  // Only A to Z are folded, on both sides, so the result does not depend on the locale.
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    // A value that ends early is no match ("win" for windows); one that goes on too long is caught
    // by the size test after the loop.
    if (i >= value.size()) return false;
    const wchar_t a = value[i] >= L'A' && value[i] <= L'Z' ? value[i] + 32 : value[i];
    const char b = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
    if (a != static_cast<wchar_t>(b)) return false;
  }
  return i == value.size();
}

// The length counts UTF-16 units, so a character outside the basic plane counts as two.
bool checkText(const std::u16string& text, const std::wstring& value, std::string* error) {
  if (text.empty() || text.size() > kMaxVersionTextUnits) {
    *error = "takes a text of 1 to " + std::to_string(kMaxVersionTextUnits) + " characters, not " + quoted(value);
    return false;
  }
  return true;
}
}  // namespace

std::wstring optionOfField(const std::u16string& field) {
  for (const TextOption& t : kTextOptions) {
    if (field == t.field) return t.option;
  }
  return std::wstring();
}

bool setVersionText(const char16_t* field, const std::wstring& value, ShipOptions* options, std::string* error) {
  const std::u16string text = units(value);
  if (!checkText(text, value, error)) return false;
  for (auto& existing : options->texts) {
    if (existing.first == field) {
      existing.second = text;
      return true;
    }
  }
  options->texts.emplace_back(field, text);
  return true;
}

bool setFileVersion(const std::wstring& value, ShipOptions* options, std::string* error) {
  if (!image::parseVersionNumber(units(value), &options->fileVersion)) {
    *error = "takes a version A.B.C.D (one to four numbers from 0 to 65535), not " + quoted(value);
    return false;
  }
  options->fileVersionGiven = true;
  return true;
}

bool setProductVersion(const std::wstring& value, ShipOptions* options, std::string* error) {
  const std::u16string text = units(value);
  if (!checkText(text, value, error)) return false;
  if (!image::leadingVersionNumber(text, &options->productVersion)) {
    *error =
        "takes a text that begins with a version A[.B[.C[.D]]] (numbers from 0 to 65535), such as "
        "2.1.0-beta, not " +
        quoted(value);
    return false;
  }
  options->productVersionGiven = true;
  options->productVersionText = text;
  return true;
}

bool setSubsystem(const std::wstring& value, ShipOptions* options, std::string* error) {
  if (sameLetters(value, "windows")) {
    options->subsystem = SubsystemChoice::kWindows;
  } else if (sameLetters(value, "console")) {
    options->subsystem = SubsystemChoice::kConsole;
  } else {
    *error = "takes windows or console, not " + quoted(value);
    return false;
  }
  return true;
}

bool setExecutionLevel(const std::wstring& value, ShipOptions* options, std::string* error) {
  for (const image::ExecutionLevel level : {image::ExecutionLevel::kAsInvoker, image::ExecutionLevel::kHighestAvailable,
                                            image::ExecutionLevel::kRequireAdministrator}) {
    if (sameLetters(value, image::executionLevelName(level))) {
      options->level = level;
      options->levelGiven = true;
      return true;
    }
  }
  *error = "takes asInvoker, highestAvailable or requireAdministrator (in any case), not " + quoted(value);
  return false;
}

bool setProgressWindow(const std::wstring& value, ShipOptions* options, std::string* error) {
  if (value != L"auto" && value != L"never") {
    *error = "takes auto or never, not " + quoted(value);
    return false;
  }
  options->progressWindow = value == L"auto";
  return true;
}

bool setProgressDelay(const std::wstring& value, ShipOptions* options, std::string* error) {
  const std::string digits = utf8(value);
  std::uint32_t ms = 0;
  bool ok = !digits.empty() && digits.size() <= 5;
  for (char c : digits) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) ms = ms * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (!ok || ms > format::kMaxProgressDelayMs) {
    *error = "takes milliseconds from 0 to " + std::to_string(format::kMaxProgressDelayMs) + ", not " + quoted(value);
    return false;
  }
  options->progressDelayMs = ms;
  return true;
}

bool setSplash(const std::wstring& value, ShipOptions* options, std::string* error) {
  if (value.empty()) {
    *error = "takes a PNG or BMP file, not ''";
    return false;
  }
  options->splash = value;
  return true;
}

bool setSignCommand(const std::wstring& value, ShipOptions* options, std::string* error) {
  // {in} names the file to sign; a command that cannot name it cannot sign it.
  if (value.find(L"{in}") == std::wstring::npos) {
    // Not quoted like the other values: the command may hold a password.
    *error =
        "takes a command with {in} (the file to sign) and, for tools that write a new file, {out}; this "
        "one has no {in}" +
        shownSignCommand(value);
    return false;
  }
  options->signCommand = value;
  return true;
}

}  // namespace pack
