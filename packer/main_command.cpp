// The command a start runs (see main_command.h).
#include "packer/main_command.h"

#include "format/argument_quoting.h"
#include "format/main_arguments.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// `value` as the launcher writes it into the child's command line.
std::u16string quoted(const std::u16string& value, bool forceQuotes) {
  std::u16string out;
  auto put = [&out](char16_t c) { out.push_back(c); };
  if (forceQuotes) {
    format::putQuotedArgument(value.data(), value.size(), put);
  } else {
    format::putArgument(value.data(), value.size(), put);
  }
  return out;
}

bool holdsPlaceholder(const std::u16string& value) {
  return format::findExtractionDirPlaceholder(value.data(), value.size(), 0) != value.size();
}
}  // namespace

std::vector<std::u16string> leadingValues(const std::vector<std::wstring>& values) {
  std::vector<std::u16string> out;
  for (const std::wstring& v : values) out.push_back(units(v));
  return out;
}

std::size_t leadingArgumentUnits(const std::vector<std::wstring>& values) {
  std::size_t total = 0;
  for (const std::u16string& value : leadingValues(values)) {
    std::u16string bare;
    for (std::size_t at = 0; at < value.size();) {
      const std::size_t placeholder = format::findExtractionDirPlaceholder(value.data(), value.size(), at);
      bare += value.substr(at, placeholder - at);
      at = placeholder == value.size() ? placeholder : placeholder + format::kExtractionDirPlaceholderUnits;
    }
    total += 1 + quoted(bare, false).size();
  }
  return total;
}

std::string mainArgumentsListing(const std::vector<image::ImageResource>& resources) {
  const image::ImageResource* found =
      image::findResource(resources, image::ResourceKey::number(format::kSettingsResourceType),
                          image::ResourceKey::number(format::kMainArgumentsResourceId));
  if (found == nullptr) return std::string();
  format::MainArguments arguments;
  if (!format::decodeMainArguments(found->bytes, found->size, &arguments)) {
    return "main arguments: unreadable (the launcher refuses to start)\n";
  }
  std::vector<std::u16string> values;
  std::size_t at = 0;
  format::MainArgument value;
  while (format::nextMainArgument(arguments, &at, &value)) {
    std::u16string text;
    for (std::size_t i = 0; i < value.units; ++i) text.push_back(value[i]);
    values.push_back(text);
  }
  return "main arguments: " + mainCommandText(std::u16string(), values) + "\n";
}

std::string mainCommandText(const std::u16string& program, const std::vector<std::u16string>& values) {
  std::string text = program.empty() ? std::string() : printable(quoted(program, false)) + " ";
  for (const std::u16string& value : values) text += printable(quoted(value, holdsPlaceholder(value))) + " ";
  return text + "<arguments>";
}

}  // namespace pack
