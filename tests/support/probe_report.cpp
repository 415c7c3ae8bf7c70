// The probe report parser (see probe_report.h).
#include "tests/support/probe_report.h"

#include "tests/support/fixtures.h"

namespace testsupport {

// Splits the report at newlines, cuts each line at its first '=' and undoes the backslash escapes
// in the value. Lines without '=' are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> readProbeReport(const std::wstring& path) {
  std::map<std::string, std::string> values;
  const std::string text = readFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value;
    for (size_t i = eq + 1; i < line.size(); ++i) {
      // A backslash followed by n becomes a newline and a doubled one a single backslash; a lone
      // backslash ending the line is kept.
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        value.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
      } else {
        value.push_back(line[i]);
      }
    }
    values[line.substr(0, eq)] = value;
  }
  return values;
}

}  // namespace testsupport
