// The extraction-spec template language, run by spec_probe under the real
// system: results are compared with what the same system calls give this
// process (GetTempPathW, SHGetFolderPathW, GetModuleFileNameW), never with
// typed-in paths. A failed expansion is reported with the template and ends
// by abort; an unfit value ends by silent abort with no message.
#include <gtest/gtest.h>

#include "tests/paths/paths_test_support.h"

using namespace testsupport;
using namespace pathstest;

namespace {

enum class Ends { kExpanded, kFailed, kAborted };

struct Row {
  std::wstring templateText;
  Ends ends;
  // The expansion, or what a failed expansion produced before it failed.
  // "<pid>" stands for the probe's process id, "<time>" for the time stamp
  // it reports in ORMIX_ONEFILE_START.
  std::wstring output;
  Env env = {};
  std::wstring start = L"(none)";  // ORMIX_ONEFILE_START afterwards
};

const wchar_t* kParent = L"ORMIX_ONEFILE_PARENT";
const wchar_t* kStart = L"ORMIX_ONEFILE_START";

std::wstring replaced(std::wstring text, const std::wstring& token, const std::wstring& value) {
  for (size_t at; (at = text.find(token)) != std::wstring::npos;) text.replace(at, token.size(), value);
  return text;
}

void expectRow(const std::wstring& mode, const Row& row) {
  SCOPED_TRACE(narrow(mode + L" " + row.templateText.substr(0, 60)) +
               (row.env.empty() ? "" : " with " + narrow(row.env[0].first + L"=" + row.env[0].second.substr(0, 20))));
  const std::uint64_t before = systemTimeNow();
  const ProbeRun run = runSpecProbe({mode, row.templateText}, row.env);
  const std::uint64_t after = systemTimeNow();
  ASSERT_TRUE(run.result.started) << run.result.startError;
  switch (row.ends) {
    case Ends::kExpanded: {
      EXPECT_EQ(run.result.exitCode, 0u) << run.result.err;
      EXPECT_EQ(run.result.err, "");
      ASSERT_EQ(run.lines.size(), 2u) << run.result.out;
      ASSERT_EQ(run.lines[1].rfind(L"START=", 0), 0u);
      const std::wstring start = run.lines[1].substr(6);
      if (row.start == L"<time>") expectTimeStampBetween(start, before, after);
      EXPECT_EQ(start, replaced(row.start, L"<time>", start));
      std::wstring expected = replaced(row.output, L"<pid>", std::to_wstring(run.result.pid));
      EXPECT_TRUE(sameText(run.lines[0], replaced(expected, L"<time>", start)));
      break;
    }
    case Ends::kFailed:
      EXPECT_EQ(run.result.exitCode, kAbortStatus);
      EXPECT_TRUE(sameText(widen(run.result.err), widen(textMode("Error, couldn't runtime expand spec '" +
                                                                 narrow(row.templateText) + "'.\n"))));
      ASSERT_EQ(run.lines.size(), 1u) << run.result.out;
      EXPECT_TRUE(sameText(run.lines[0], row.output));
      break;
    case Ends::kAborted:
      EXPECT_EQ(run.result.exitCode, kAbortStatus);
      EXPECT_EQ(run.result.out, "");
      EXPECT_EQ(run.result.err, "");
      break;
  }
}

struct SystemValues {
  std::wstring temp = systemTempDir();
  std::wstring home = shellFolder(CSIDL_PROFILE);
  std::wstring cache = shellFolder(CSIDL_LOCAL_APPDATA);
  std::wstring program = specProbePath();  // from this process's GetModuleFileNameW
};

SystemValues systemValues() {
  SystemValues v;
  EXPECT_FALSE(v.temp.empty());
  EXPECT_FALSE(v.home.empty());
  EXPECT_FALSE(v.cache.empty());
  return v;
}

}  // namespace

// The launcher's own steps (its pid exported, then the expansion), with the
// documented examples, in the environment Wine gives a real process.
TEST(ExpandSpec, ExamplesTableInTheRealEnvironment) {
  const SystemValues s = systemValues();
  const std::wstring programLessExe = s.program.substr(0, s.program.size() - 4);
  const std::vector<Row> rows = {
      {L"C:\\Users\\tovek\\AppData\\Local\\Quorvane\\onefile_cache", Ends::kExpanded,
       L"C:\\Users\\tovek\\AppData\\Local\\Quorvane\\onefile_cache"},
      {L"{TEMP}\\unpack_{PID}_{TIME}", Ends::kExpanded, s.temp + L"\\unpack_<pid>_<time>", {}, L"<time>"},
      {L"{CACHE_DIR}\\Viewer\\cache", Ends::kExpanded, s.cache + L"\\Viewer\\cache"},
      {L"{HOME}", Ends::kExpanded, s.home},
      {L"{TEMP}", Ends::kExpanded, s.temp},
      {L"{PROGRAM}", Ends::kExpanded, s.program},
      {L"{program_base}_files", Ends::kExpanded, programLessExe + L"_files"},
      {L"{PROGRAM_DIR}\\data", Ends::kExpanded, binDir() + L"\\data"},
      {L"x{TEMP", Ends::kExpanded, L"x"},
      {L"{USER}", Ends::kFailed, L""},
      {L"{}", Ends::kFailed, L""},
  };
  for (const Row& row : rows) expectRow(L"driver", row);
}

TEST(ExpandSpec, KeysValuesAndLimits) {
  const SystemValues s = systemValues();
  const std::wstring a4089(4089, L'a'), a4090(4090, L'a');
  const std::vector<Row> rows = {
      // Keys ignore ASCII case; a second "{" starts the key anew.
      {L"{temp}", Ends::kExpanded, s.temp},
      {L"{Temp}", Ends::kExpanded, s.temp},
      {L"{AB{HOME}", Ends::kExpanded, s.home},
      {L"{TEMP}\\a", Ends::kExpanded, s.temp + L"\\a"},
      // A temp path with no room adds nothing, and the trimming then takes
      // the literal backslash before it: it works on the whole output.
      {a4089 + L"\\{TEMP}", Ends::kExpanded, a4089},
      // The module path is taken as the query cut it to the free space.
      {a4090 + L"{PROGRAM}", Ends::kExpanded, a4090 + s.program.substr(0, 5)},
      // "{PID}": the variable when it has a value (iswdigit digits), else the pid.
      {L"{PID}", Ends::kExpanded, L"<pid>"},
      {L"{PID}", Ends::kExpanded, L"<pid>", {{kParent, L""}}},
      {L"{PID}", Ends::kExpanded, L"123", {{kParent, L"123"}}},
      {L"{pid}", Ends::kExpanded, L"12\u00b3\u00b9", {{kParent, L"12\u00b3\u00b9"}}},
      // "{TIME}": taken once and stored; an inherited value is used unchanged.
      {L"{TIME}{TIME}", Ends::kExpanded, L"<time><time>", {}, L"<time>"},
      {L"{TIME}", Ends::kExpanded, L"42", {{kStart, L"42"}}, L"42"},
      // Lengths: 4095 literal units fit a 4096-unit path buffer; an open
      // placeholder at the end is dropped, however long its key.
      {std::wstring(4095, L'a'), Ends::kExpanded, std::wstring(4095, L'a')},
      {L"x{" + std::wstring(2000, L'K'), Ends::kExpanded, L"x"},
  };
  for (const Row& row : rows) expectRow(L"expand", row);
}

// What fails the expansion (reported with the template) and what ends the
// launcher by silent abort instead.
TEST(ExpandSpec, FailedExpansionVersusSilentAbort) {
  const std::vector<Row> rows = {
      {L"{}", Ends::kFailed, L""},
      {L"{USER}", Ends::kFailed, L""},
      {L"}", Ends::kFailed, L""},
      {L"abc}", Ends::kFailed, L"abc"},
      {std::wstring(4096, L'a'), Ends::kFailed, std::wstring(4095, L'a')},
      {L"{TEMP" + std::wstring(1019, L'K') + L"}", Ends::kFailed, L""},  // 1023-unit key
      {L"{TEMP" + std::wstring(1020, L'K') + L"}", Ends::kFailed, L""},  // 1024 units
      // A value that does not fit, or a variable holding a non-digit.
      {L"{PID}", Ends::kAborted, L"", {{kParent, std::wstring(4096, L'7')}}},
      {std::wstring(4090, L'a') + L"{HOME}", Ends::kAborted, L""},
      {L"{PID}", Ends::kAborted, L"", {{kParent, L"12a"}}},
      {L"{TIME}", Ends::kAborted, L"", {{kStart, L"4x2"}}},
  };
  for (const Row& row : rows) expectRow(L"expand", row);
}

// "{PROGRAM_BASE}" drops a final ".exe" of any case and nothing else;
// "{PROGRAM_DIR}" cuts at the last backslash, at a drive root too.
TEST(ExpandSpec, ProgramBaseAndDirFollowTheExecutablesName) {
  const std::wstring dir = freshDir(L"program-names");
  const std::wstring root = L"C:\\ormix_paths_" + std::to_wstring(GetCurrentProcessId());
  const struct {
    std::wstring path, base, dir;
  } cases[] = {
      {dir + L"\\TOOL.EXE", dir + L"\\TOOL", dir},
      {dir + L"\\tool.exe.bak", dir + L"\\tool.exe.bak", dir},
      {dir + L"\\tool", dir + L"\\tool", dir},
      {root + L".Exe", root, L"C:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.path));
    ASSERT_TRUE(CopyFileW(specProbePath().c_str(), c.path.c_str(), FALSE));
    const ProbeRun run = runSpecProbe({L"expand", L"{PROGRAM_BASE}|{PROGRAM_DIR}"}, {}, c.path);
    DeleteFileW(c.path.c_str());
    EXPECT_EQ(run.result.exitCode, 0u) << run.result.err;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines[0], c.base + L"|" + c.dir);
  }
  removeTree(dir);
}
