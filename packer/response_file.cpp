// Response files (see response_file.h).
#include "packer/response_file.h"

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "packer/file_io.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// The text as UTF-16 units; false for bytes that are neither.
bool decodeText(const std::string& bytes, std::u16string* text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    if (bytes.size() % 2 != 0) return false;
    text->clear();
    const unsigned char* units = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 2; i < bytes.size(); i += 2) text->push_back(static_cast<char16_t>(le::read16(units + i)));
    return true;
  }
  const std::size_t bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::string utf8Text = bytes.substr(bom);
  *text = format::utf16FromUtf8(utf8Text);
  // The conversion turns what is no UTF-8 into U+FFFD; only valid text
  // comes back the same.
  return format::utf8FromUtf16(*text) == utf8Text;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }
}  // namespace

bool splitResponseText(const std::string& bytes, std::vector<std::wstring>* args, std::string* error,
                       std::size_t* errorLine) {
  args->clear();
  *errorLine = 0;
  std::u16string text;
  if (!decodeText(bytes, &text)) {
    *error = "is not UTF-8 or UTF-16 LE text (save it as UTF-8)";
    return false;
  }
  std::size_t line = 1;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto at = [&](const std::string& what) {
    *error = what;
    *errorLine = line;
    return false;
  };
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'\n') ++line;
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (c == u'#') {
      while (i < n && text[i] != u'\n') ++i;
      continue;
    }
    if (c == u'@')
      return at("a response file cannot name another ('" +
                printable(text.substr(i, text.find_first_of(u" \t\r\n", i) - i)) +
                "'); name both on the command line, or quote an argument that begins with @");
    std::u16string word;
    while (i < n && !isBlank(text[i])) {
      const char16_t q = text[i];
      if (q == u'"' || q == u'\'') {
        const std::size_t close = text.find_first_of(std::u16string(1, q) + u"\n", i + 1);
        if (close == std::u16string::npos || text[close] != q) {
          return at(std::string("a quote (") + static_cast<char>(q) + ") is not closed on its line");
        }
        word += text.substr(i + 1, close - i - 1);
        i = close + 1;
        continue;
      }
      word.push_back(q);
      ++i;
    }
    if (word.find(u'\0') != std::u16string::npos) return at("the text holds a NUL character");
    args->push_back(wide(word));
  }
  return true;
}

ResponseFiles expandResponseFiles(const std::vector<std::wstring>& args, std::vector<std::wstring>* expanded,
                                  std::string* error) {
  expanded->clear();
  bool optionsEnded = false;
  for (const std::wstring& a : args) {
    if (a == L"--") optionsEnded = true;
    if (optionsEnded || a.size() < 2 || a[0] != L'@') {
      expanded->push_back(a);
      continue;
    }
    const std::wstring path = a.substr(1);
    std::string bytes, why;
    if (!readFilePiece(path, 0, kMaxResponseFileBytes + 1, &bytes, &why)) {
      *error = "cannot read the response file '" + utf8(path) + "': " + why;
      return ResponseFiles::kUnreadable;
    }
    if (bytes.size() > kMaxResponseFileBytes) {
      *error = "the response file '" + utf8(path) + "' is larger than " + std::to_string(kMaxResponseFileBytes >> 20) +
               " MiB: not an option list";
      return ResponseFiles::kMalformed;
    }
    std::vector<std::wstring> inside;
    std::size_t line = 0;
    if (!splitResponseText(bytes, &inside, &why, &line)) {
      *error =
          "the response file '" + utf8(path) + "'" + (line != 0 ? ", line " + std::to_string(line) + ": " : " ") + why;
      return ResponseFiles::kMalformed;
    }
    expanded->insert(expanded->end(), inside.begin(), inside.end());
  }
  return ResponseFiles::kExpanded;
}

}  // namespace pack
