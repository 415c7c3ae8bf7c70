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

struct Interpreter {
  const char16_t* name;
  const char* example;  // the --main-arg options that give it a script
};
const Interpreter kInterpreters[] = {
    {u"node.exe", "--main-arg '{EXTRACTION_DIR}\\app\\main.js'"},
    {u"python.exe", "--main-arg -I --main-arg '{EXTRACTION_DIR}\\app\\main.py'"},
    {u"pythonw.exe", "--main-arg -I --main-arg '{EXTRACTION_DIR}\\app\\main.pyw'"},
    {u"deno.exe", "--main-arg run --main-arg '{EXTRACTION_DIR}\\app\\main.ts'"},
    {u"bun.exe", "--main-arg '{EXTRACTION_DIR}\\app\\main.js'"},
};

std::u16string lastPart(const std::u16string& name) {
  const std::size_t slash = name.find_last_of(u"\\/");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

// The name after the placeholder at `at` as a record name ("app\\main.js"):
// empty when it names the directory itself, climbs out, or is no name.
std::u16string nameBelow(const std::u16string& value, std::size_t at) {
  std::size_t from = at + format::kExtractionDirPlaceholderUnits;
  if (from == value.size() || (value[from] != u'\\' && value[from] != u'/')) return std::u16string();
  const std::size_t end = value.find_first_of(u";\"", from);
  const std::u16string written = value.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
  std::u16string name;
  std::size_t start = 0;
  while (start <= written.size()) {
    std::size_t stop = written.find_first_of(u"\\/", start);
    if (stop == std::u16string::npos) stop = written.size();
    const std::u16string part = written.substr(start, stop - start);
    if (part == u"..") return std::u16string();
    if (!part.empty() && part != u".") name += (name.empty() ? u"" : u"\\") + part;
    start = stop + 1;
  }
  return name;
}

// Whether the application holds `name` as a file or as a folder of files.
bool holds(const std::vector<AppFile>& files, const std::u16string& name) {
  for (const AppFile& f : files) {
    if (sameIgnoringCase(f.name, name)) return true;
    if (f.name.size() > name.size() && f.name[name.size()] == u'\\' &&
        sameIgnoringCase(f.name.substr(0, name.size()), name)) {
      return true;
    }
  }
  return false;
}
}  // namespace

std::vector<std::string> mainCommandWarnings(const std::u16string& mainName, const std::vector<std::u16string>& values,
                                             const std::vector<AppFile>& files, const std::u16string& launcher) {
  std::vector<std::string> warnings;
  const std::u16string program = lastPart(mainName);
  for (const Interpreter& i : kInterpreters) {
    if (!values.empty() || !sameIgnoringCase(program, i.name)) continue;
    warnings.push_back("the main program '" + printable(mainName) +
                       "' is a script interpreter, and the launcher starts it with the user's arguments alone ('" +
                       printable(launcher) + " version' would run '" + printable(program) +
                       " version'): give it its script with --main-arg, for example " + i.example);
  }
  for (const std::u16string& value : values) {
    for (std::size_t at = 0;;) {
      at = format::findExtractionDirPlaceholder(value.data(), value.size(), at);
      if (at == value.size()) break;
      const std::u16string name = nameBelow(value, at);
      at += format::kExtractionDirPlaceholderUnits;
      if (name.empty() || holds(files, name)) continue;
      warnings.push_back("the --main-arg value '" + printable(value) + "' names '" + printable(name) +
                         "' below {EXTRACTION_DIR}, which the application folder does not hold: the main program "
                         "would get the name of a file that is not there");
    }
  }
  return warnings;
}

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

namespace {
enum class Leading { kNone, kUnreadable, kRead };

// The leading arguments' resource among `resources`, read into `values`.
Leading readLeading(const std::vector<image::ImageResource>& resources, std::vector<std::u16string>* values) {
  const image::ImageResource* found =
      image::findResource(resources, image::ResourceKey::number(format::kSettingsResourceType),
                          image::ResourceKey::number(format::kMainArgumentsResourceId));
  if (found == nullptr) return Leading::kNone;
  format::MainArguments arguments;
  if (!format::decodeMainArguments(found->bytes, found->size, &arguments)) return Leading::kUnreadable;
  std::size_t at = 0;
  format::MainArgument value;
  while (format::nextMainArgument(arguments, &at, &value)) {
    std::u16string text;
    for (std::size_t i = 0; i < value.units; ++i) text.push_back(value[i]);
    values->push_back(text);
  }
  return Leading::kRead;
}
}  // namespace

std::string mainArgumentsListing(const std::vector<image::ImageResource>& resources) {
  std::vector<std::u16string> values;
  switch (readLeading(resources, &values)) {
    case Leading::kNone: return std::string();
    case Leading::kUnreadable: return "main arguments: unreadable (the launcher refuses to start)\n";
    case Leading::kRead: break;
  }
  return "main arguments: " + mainCommandText(std::u16string(), values) + "\n";
}

std::string mainArgumentsProblem(const std::vector<image::ImageResource>& resources) {
  std::vector<std::u16string> values;
  if (readLeading(resources, &values) != Leading::kUnreadable) return std::string();
  return "the main program's leading arguments (resource " + std::to_string(format::kMainArgumentsResourceId) +
         ") cannot be read: the launcher starts nothing";
}

std::string mainCommandText(const std::u16string& program, const std::vector<std::u16string>& values) {
  std::string text = program.empty() ? std::string() : printable(quoted(program, false)) + " ";
  for (const std::u16string& value : values) text += printable(quoted(value, holdsPlaceholder(value))) + " ";
  return text + "<arguments>";
}

}  // namespace pack
