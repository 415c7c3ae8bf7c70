// The launcher's entry point: one pass through the start-up sequence, in
// order, then the child's exit code as the launcher's own.
#include <windows.h>

#include <cstdlib>

#include "archive/archive_stream.h"
#include "archive/attached_data.h"
#include "archive/extract.h"
#include "driver/bounded_text.h"
#include "driver/child.h"
#include "driver/extraction_spec.h"
#include "driver/fatal.h"
#include "paths/environment.h"
#include "paths/expand_spec.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // 1. The run time's argument vector; only argv[0] is used, at step 12.
  wchar_t** argv = __wargv;
  // 2. No DLLs from the current directory.
  SetDllDirectoryW(L"");
  // 3. The expansion below reads the launcher's pid from here.
  exportParentPid();
  // 4. Expand the spec; a failure is reported only at step 6.
  const wchar_t* spec = compiledExtractionSpec();
  const bool expanded = expandSpec(extractionDirectory(), spec, kPathUnits);
  // 5. Locate the attached data.
  const AttachedData attached = findAttachedData();
  // 6.
  if (!expanded) fatalSpecFailed(spec);
  // 7.
  if (!SetConsoleCtrlHandler(consoleCtrlHandler, TRUE)) {
    fatalError("Error, failed to register signal handler.");
  }
  // 8.
  const CompressedSpan span = checkAttachedDataHeader(attached);
  // 9.
  openArchiveStream(span.bytes, span.size);
  // 10.
  extractArchive();
  // 11.
  closeArchiveStream();
  // 12.
  exportLauncherLocation(argv[0]);
  // 13.
  launchChild();
  // 14.
  return static_cast<int>(waitForChild());
}
