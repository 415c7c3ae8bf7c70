// Two launchers at once on one extraction directory (see concurrent_trial.h).
#include "tests/reliability/concurrent_trial.h"

#include <thread>

#include "tests/packer/packer_harness.h"
#include "tests/reliability/payload.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace reliability {

namespace {

// One limit for all starts of a runStarts call together, counted from the moment the last of them
// is released.
constexpr DWORD kTrialTimeoutMs = 120000;
constexpr DWORD kRemoveRetryMs = 20;
// 250 rounds with 20 ms of sleep after each failed one: at least 5 seconds before
// removeWithRetries gives up.
constexpr int kRemoveAttempts = 250;

// Plain handles without a destructor: whoever holds a Suspended must pass it to closeAll once, or
// to runStarts, which does so. A null `process` means the creation failed; the two pipe ends may
// still be open then.
struct Suspended {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  HANDLE outRead = nullptr, errRead = nullptr;
  DWORD error = 0;  // of a failed creation
};

// Skips null handles, so it also serves a start whose creation failed. The handles in `s` aren't
// reset, so a second call on the same start, or on a copy of it, would close them twice.
void closeAll(const Suspended& s) {
  for (HANDLE h : {s.process, s.thread, s.outRead, s.errRead}) {
    if (h != nullptr) CloseHandle(h);
  }
}

// Reads until ReadFile fails or returns nothing, which happens once the last write end of the pipe
// is closed. A process that inherited the write end therefore keeps this loop going while it runs.
// Bytes are appended by count, so embedded zeros survive.
void drain(HANDLE pipe, std::string* into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
}

// A start of the launcher whose main thread waits for ResumeThread, with
// standard output and error on pipes of their own; its checking child
// lingers `lingerMs` after its check.
Suspended startSuspended(const std::wstring& launcher, const std::wstring& manifest, DWORD lingerMs = 0) {
  Suspended s;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE outWrite = nullptr, errWrite = nullptr;
  CreatePipe(&s.outRead, &outWrite, &sa, 0);
  CreatePipe(&s.errRead, &errWrite, &sa, 0);
  // The pipes were created inheritable for the sake of their write ends; the read ends stay with
  // this process and must not leak into a launcher.
  SetHandleInformation(s.outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(s.errRead, HANDLE_FLAG_INHERIT, 0);
  // Both starts inherit this process's environment, set here once more for
  // each (the trial runs nothing else that reads these two).
  SetEnvironmentVariableW(L"CHECK_MANIFEST", manifest.c_str());
  SetEnvironmentVariableW(L"CHECK_EXIT", std::to_wstring(kTrialChildExit).c_str());
  // A null value deletes the variable. Without that, the linger time set for one start would carry
  // over to the next one that asks for none.
  SetEnvironmentVariableW(L"CHECK_LINGER_MS", lingerMs == 0 ? nullptr : std::to_wstring(lingerMs).c_str());
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  // CreateProcessW may write into its command line buffer, so it gets a modifiable string of its
  // own.
  std::wstring commandLine = testsupport::commandLineOf(launcher, {});
  PROCESS_INFORMATION pi;
  if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
    s.process = pi.hProcess;
    s.thread = pi.hThread;
  } else {
    // Read before the CloseHandle calls below, which could replace the thread's last error.
    s.error = GetLastError();
  }
  // This process must give up its copies of the write ends: with one left open, drain would never
  // see the end of the pipe and the joins in runStarts would hang. It also keeps the next start
  // from inheriting them.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  return s;
}

LARGE_INTEGER now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

double msBetween(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // Ticks to milliseconds: at a frequency of 10,000,000, a difference of 25,000 ticks gives 1000 *
  // 25,000 / 10,000,000 = 2.5 ms.
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// How one start of runStarts ended.
struct Ran {
  DWORD exitCode = 0;
  std::string out, err;
  double runMs = 0;       // from its release to its end
  LARGE_INTEGER ended{};  // when its end was seen
};

// Lets the first of `starts` go, the others `offsetMs` later, and waits for
// all of them, seeing each one's end as it comes; past the trial's time
// limit the rest are terminated. Closes every handle of `starts`.
std::vector<Ran> runStarts(const std::vector<Suspended>& starts, DWORD offsetMs) {
  const std::size_t n = starts.size();
  // Sized once and never resized, because the reader threads hold pointers to the strings inside
  // it.
  std::vector<Ran> ran(n);
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < n; ++i) {
    // Both pipes of each start get a thread before anything is resumed. Read one after the other,
    // a full second pipe could block a launcher that is still writing to it while the first is
    // being drained.
    readers.emplace_back(drain, starts[i].outRead, &ran[i].out);
    readers.emplace_back(drain, starts[i].errRead, &ran[i].err);
  }
  std::vector<LARGE_INTEGER> resumed(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Sleeps only ahead of the second start; any further ones would follow it without a pause.
    if (i == 1 && offsetMs > 0) Sleep(offsetMs);
    ResumeThread(starts[i].thread);
    resumed[i] = now();
  }
  // `pending` and `which` run in parallel: which[k] is the index in `starts` of the process
  // pending[k]. Every erase must hit both at the same position.
  std::vector<HANDLE> pending;
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < n; ++i) {
    pending.push_back(starts[i].process);
    which.push_back(i);
  }
  const ULONGLONG deadline = GetTickCount64() + kTrialTimeoutMs;
  while (!pending.empty()) {
    const ULONGLONG at = GetTickCount64();
    // The test against the deadline comes first because the subtraction is unsigned: 1 ms past the
    // deadline, `deadline - at` would wrap to a huge wait instead of ending it.
    const DWORD got = at >= deadline ? WAIT_TIMEOUT
                                     : WaitForMultipleObjects(static_cast<DWORD>(pending.size()), pending.data(), FALSE,
                                                              static_cast<DWORD>(deadline - at));
    // WAIT_TIMEOUT (258) and WAIT_FAILED (0xFFFFFFFF) both lie above the indexes of the few
    // handles waited for, so a failed wait ends the trial just as a timeout does.
    if (got >= WAIT_OBJECT_0 + pending.size()) {
      for (HANDLE p : pending) TerminateProcess(p, 0xDEAD);
      // TerminateProcess only starts the ending; without this wait the end times and exit codes
      // below could be read too early.
      WaitForMultipleObjects(static_cast<DWORD>(pending.size()), pending.data(), TRUE, INFINITE);
      for (std::size_t i : which) ran[i].ended = now();
      break;
    }
    // With several processes ended, the lowest index is reported; the others follow in later
    // rounds, each stamped when its round comes.
    const std::size_t k = got - WAIT_OBJECT_0;
    ran[which[k]].ended = now();
    pending.erase(pending.begin() + k);
    which.erase(which.begin() + k);
  }
  // The output texts are complete, and may be read by this thread, only after the joins.
  for (auto& r : readers) r.join();
  for (std::size_t i = 0; i < n; ++i) {
    GetExitCodeProcess(starts[i].process, &ran[i].exitCode);
    ran[i].runMs = msBetween(resumed[i], ran[i].ended);
    closeAll(starts[i]);
  }
  return ran;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test also keeps the subtraction from wrapping when `s` is shorter than `tail`.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

LauncherEnd classify(std::uint32_t exitCode, std::string out, std::string err) {
  // The outcome starts as kOther and stays so when no branch below matches, for instance when a
  // verified child's exit code comes with unexpected output.
  LauncherEnd e;
  e.exitCode = exitCode;
  e.out = std::move(out);
  e.err = std::move(err);
  const std::string open = "Error, failed to open '";
  const std::string openTail = "' for writing.\r\n";
  if (exitCode == kTrialChildExit && e.out.empty() && e.err.empty()) {
    e.outcome = Outcome::kChildVerified;
  } else if (exitCode == kMismatchExit) {
    e.outcome = Outcome::kChildSawMismatch;
    const std::string mark = "checking-child: mismatch ";
    // Takes the rest of the line after each mark. For "checking-child: mismatch a.txt (size)\r\n"
    // the mark is 25 long, so `from` is 25, the line end is found at 37 and the 12 characters
    // "a.txt (size)" are kept. Without a line end the count becomes huge and substr stops at the
    // end of the text.
    for (std::size_t at = e.err.find(mark); at != std::string::npos; at = e.err.find(mark, at + 1)) {
      const std::size_t from = at + mark.size();
      e.mismatched.push_back(e.err.substr(from, e.err.find_first_of("\r\n", from) - from));
    }
  } else if (exitCode == 2 && e.out.empty() && e.err.compare(0, open.size(), open) == 0 && endsWith(e.err, openTail) &&
             e.err.find('\n') == e.err.size() - 1) {
    // Reached only when the message is the whole of standard error: its first newline must also be
    // its last character. Further lines leave the outcome at kOther.
    e.outcome = Outcome::kOpenFailed;
  } else if (exitCode == 2 && e.err.compare(0, 28, "Error, couldn't launch child") == 0) {
    // 28 is the length of the literal, as 43 is below: only the fixed beginning is compared, since
    // the details after it vary. Change the number together with the text.
    e.outcome = Outcome::kLaunchFailed;
  } else if (exitCode == 2 && e.err.compare(0, 43, "Error, couldn't unpack file to target path.") == 0) {
    e.outcome = Outcome::kUnpackFailed;
  }
  return e;
}

bool removeWithRetries(const std::wstring& dir) {
  for (int i = 0; i < kRemoveAttempts; ++i) {
    // Repeated in each round, before the removal, because Windows won't delete the file of a
    // running program. Success is judged by the directory being gone, so one that never existed
    // passes in the first round.
    endProcessesBelow(dir);
    testsupport::removeTree(dir);
    if (!testsupport::fileExists(dir)) return true;
    Sleep(kRemoveRetryMs);
  }
  return false;
}

}  // namespace

const char* outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kChildVerified: return "child ran, tree complete";
    case Outcome::kChildSawMismatch: return "child ran, saw a file being written";
    case Outcome::kOpenFailed: return "failed to open for writing";
    case Outcome::kLaunchFailed: return "couldn't launch child";
    case Outcome::kUnpackFailed: return "couldn't unpack file";
    case Outcome::kOther: return "other";
  }
  // The switch has no default, so that compilers can warn about an enumerator left out; only a
  // value outside the enum gets here.
  return "?";
}

Trial runConcurrentTrial(const std::wstring& launcher, const std::wstring& cache, const std::wstring& manifest,
                         const std::vector<format::Record>& records, DWORD offsetMs) {
  Trial t;
  t.offsetMs = offsetMs;
  if (!removeWithRetries(cache)) {
    t.setupProblem = "can't empty the extraction directory";
    return t;
  }
  // Both processes exist before either is released, so the cost of creating them doesn't fall
  // between the two releases.
  Suspended a = startSuspended(launcher, manifest);
  Suspended b = startSuspended(launcher, manifest);
  if (a.process == nullptr || b.process == nullptr) {
    // A start that succeeded has error 0, so when just one failed the combined value is that one's
    // code.
    t.setupProblem = "can't create the launchers (error " + std::to_string(a.error | b.error) + ")";
    for (const Suspended* s : {&a, &b}) {
      // A suspended process never ends by itself, so the one that was created must be terminated
      // before its handles are closed.
      if (s->process != nullptr) TerminateProcess(s->process, 0xDEAD);
      closeAll(*s);
    }
    return t;
  }
  const std::vector<Ran> both = runStarts({a, b}, offsetMs);
  t.first = classify(both[0].exitCode, both[0].out, both[0].err);
  t.second = classify(both[1].exitCode, both[1].out, both[1].err);
  t.first.runMs = both[0].runMs;
  t.second.runMs = both[1].runMs;
  // Equal times count as the second having ended last.
  t.secondEndedLast = both[1].ended.QuadPart >= both[0].ended.QuadPart;
  // Compared before the single start below, which may repair the tree and hide what the two left
  // behind.
  t.treeAfterBoth = treeDifference(cache, records);

  // Started and timed as the two were, so that its time compares with theirs.
  const Suspended alone = startSuspended(launcher, manifest);
  if (alone.process == nullptr) {
    t.repairProblem = "can't create the launcher (error " + std::to_string(alone.error) + ")";
    closeAll(alone);
    return t;
  }
  const Ran r = runStarts({alone}, 0)[0];
  t.aloneMs = r.runMs;
  const std::string after = treeDifference(cache, records);
  t.repaired = r.exitCode == kTrialChildExit && r.out.empty() && r.err.empty() && after.empty();
  if (!t.repaired) {
    t.repairProblem =
        "exit " + std::to_string(r.exitCode) + ", out '" + r.out + "', err '" + r.err + "', tree: " + after;
  }
  return t;
}

namespace {

// How long the newer version's child runs after its check: its launcher
// tidies up only while it runs, and its tidy-up begins once it has started.
constexpr DWORD kNewerLingersMs = 1500;

// `records` is taken by value, so version.txt is added to a copy. The application folder is named
// by version alone and written once: older.exe and older-keep.exe are both packed from app-older.
// Returns the launcher's path, or an empty string when the packer failed.
std::wstring packedVersion(const std::wstring& dir, const std::wstring& name, std::vector<format::Record> records,
                           const std::string& version, bool keep) {
  records.push_back({u"version.txt", version});
  const std::wstring app = dir + L"\\app-" + testsupport::widen(version);
  if (!testsupport::fileExists(app)) packertest::writeApp(app, records);
  const std::wstring out = dir + L"\\" + name;
  std::vector<std::wstring> args = {
      L"pack",    app,  L"--main", L"app.exe", L"-o", out, L"--extraction-spec", L"{PROGRAM_DIR}\\cache\\{VERSION}",
      L"--level", L"3", L"--quiet"};
  if (keep) args.push_back(L"--keep-old-versions");
  return packertest::runPacker(args).exitCode == 0 ? out : std::wstring();
}

// The file id of the older version's main program below `cache` (the
// folder whose version.txt says "older"), 0 when there is none.
std::uint64_t olderProgramId(const std::wstring& cache) {
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileW((cache + L"\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return 0;
  std::uint64_t id = 0;
  do {
    const std::wstring folder = cache + L"\\" + found.cFileName;
    bool ok = false;
    // Names beginning with a dot are skipped, which covers "." and "..". readFile is evaluated
    // before `ok` is looked at, so the flag is already set by then.
    if (found.cFileName[0] == L'.' || testsupport::readFile(folder + L"\\version.txt", &ok) != "older" || !ok) {
      // In a do-while loop this jumps to the condition, so the listing still moves on to the next
      // folder.
      continue;
    }
    // Asks for attributes only and shares everything, so that opening the program neither fails
    // over nor hinders others who read, write or delete it.
    HANDLE program =
        CreateFileW((folder + L"\\app.exe").c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (program != INVALID_HANDLE_VALUE && GetFileInformationByHandle(program, &info)) {
      // The two 32-bit halves form one number: high 1 and low 2 give 0x100000002.
      id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    if (program != INVALID_HANDLE_VALUE) CloseHandle(program);
  } while (id == 0 && FindNextFileW(listing, &found));
  FindClose(listing);
  return id;
}

// Runs `launcher` alone to its end; an empty text when its child verified
// its tree.
std::string runAlone(const std::wstring& launcher, const std::wstring& manifest, double* ms = nullptr) {
  const Suspended s = startSuspended(launcher, manifest);
  if (s.process == nullptr) {
    closeAll(s);
    return "can't create " + testsupport::narrow(launcher) + " (error " + std::to_string(s.error) + ")";
  }
  const Ran r = runStarts({s}, 0)[0];
  if (ms != nullptr) *ms = r.runMs;
  if (r.exitCode == kTrialChildExit && r.out.empty() && r.err.empty()) return std::string();
  return testsupport::narrow(launcher) + ": exit " + std::to_string(r.exitCode) + ", out '" + r.out + "', err '" +
         r.err + "'";
}

}  // namespace

// Each manifest must list the same version.txt that packedVersion adds to the packed records, or
// the child would check for another tree than the one unpacked. The launchers all lie in `dir`,
// which makes `cache` below it their common versions folder.
VersionLaunchers makeVersionLaunchers(const std::wstring& dir, const std::vector<format::Record>& records) {
  VersionLaunchers v;
  v.cache = dir + L"\\cache";
  v.olderRecords = records;
  v.olderRecords.push_back({u"version.txt", "older"});
  v.newerRecords = records;
  v.newerRecords.push_back({u"version.txt", "newer"});
  std::vector<format::Record> kept = records;
  kept.push_back({u"version.txt", "kept"});
  v.olderManifest = dir + L"\\older.txt";
  v.keptManifest = dir + L"\\kept.txt";
  v.newerManifest = dir + L"\\newer.txt";
  const bool written = testsupport::writeFile(v.olderManifest, manifestOf(v.olderRecords)) &&
                       testsupport::writeFile(v.keptManifest, manifestOf(kept)) &&
                       testsupport::writeFile(v.newerManifest, manifestOf(v.newerRecords));
  v.older = packedVersion(dir, L"older.exe", records, "older", false);
  v.olderSetup = packedVersion(dir, L"older-keep.exe", records, "older", true);
  v.keptSetup = packedVersion(dir, L"kept-keep.exe", records, "kept", true);
  v.newer = packedVersion(dir, L"newer.exe", records, "newer", false);
  v.ready = written && !v.older.empty() && !v.olderSetup.empty() && !v.keptSetup.empty() && !v.newer.empty();
  return v;
}

VersionsTrial runVersionsTrial(const VersionLaunchers& v, DWORD offsetMs) {
  VersionsTrial t;
  t.offsetMs = offsetMs;
  if (!v.ready) {
    t.setupProblem = "the versions could not be packed";
    return t;
  }
  if (!removeWithRetries(v.cache)) {
    t.setupProblem = "can't empty the versions folder";
    return t;
  }
  // The older version, then the kept one after it: the newer version's
  // tidy-up removes the older, unless it runs or unpacks.
  t.setupProblem = runAlone(v.olderSetup, v.olderManifest);
  if (t.setupProblem.empty()) t.setupProblem = runAlone(v.keptSetup, v.keptManifest);
  if (!t.setupProblem.empty()) return t;
  // Remembered before the race, to tell the original program file from one written again later.
  const std::uint64_t unpacked = olderProgramId(v.cache);
  // Only the newer start lingers; the next call removes the variable again for the older one.
  Suspended newer = startSuspended(v.newer, v.newerManifest, kNewerLingersMs);
  Suspended older = startSuspended(v.older, v.olderManifest);
  if (newer.process == nullptr || older.process == nullptr) {
    t.setupProblem = "can't create the launchers (error " + std::to_string(newer.error | older.error) + ")";
    for (const Suspended* s : {&newer, &older}) {
      if (s->process != nullptr) TerminateProcess(s->process, 0xDEAD);
      closeAll(*s);
    }
    return t;
  }
  // The newer version is at index 0 and is released first; the offset applies to the older one.
  const std::vector<Ran> both = runStarts({newer, older}, offsetMs);
  t.newer = classify(both[0].exitCode, both[0].out, both[0].err);
  t.older = classify(both[1].exitCode, both[1].out, both[1].err);
  t.newer.runMs = both[0].runMs;
  t.older.runMs = both[1].runMs;
  // Must be read before runAlone below, which would unpack a removed folder again and make it look
  // as if the race had done so.
  const std::uint64_t after = olderProgramId(v.cache);
  // With id 70 before the race: 0 now means removed, 70 untouched, and 91 a new file, hence a
  // folder unpacked anew.
  t.olderFolder = after == 0          ? OlderFolder::kRemoved
                  : after == unpacked ? OlderFolder::kUntouched
                                      : OlderFolder::kUnpackedAnew;
  t.repairProblem = runAlone(v.older, v.olderManifest);
  t.repaired = t.repairProblem.empty();
  return t;
}

const char* olderFolderName(OlderFolder what) {
  switch (what) {
    case OlderFolder::kUntouched: return "untouched";
    case OlderFolder::kUnpackedAnew: return "removed, then unpacked anew by its start";
    case OlderFolder::kRemoved: return "removed after its start";
  }
  return "?";
}

// If the second ended last after 1400 ms and the single start took 500 ms, the delay is 900 ms,
// whatever the first one's time.
double lastLauncherDelayMs(const Trial& t) { return (t.secondEndedLast ? t.second.runMs : t.first.runMs) - t.aloneMs; }

}  // namespace reliability
