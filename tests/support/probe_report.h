// Reading the child probe's report (see tests/probe/probe.cpp).
#pragma once

#include <map>
#include <string>

namespace testsupport {

// key -> value (UTF-8, unescaped); empty when the file is missing.
std::map<std::string, std::string> readProbeReport(const std::wstring& path);

}  // namespace testsupport
