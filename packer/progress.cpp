// The progress display (see progress.h).
#include "packer/progress.h"

#include <chrono>
#include <cstdio>

#include "packer/console_text.h"

namespace pack {

namespace {
// Redraw intervals: a console line, a line in a log.
constexpr std::uint64_t kConsoleIntervalMs = 200;
constexpr std::uint64_t kLogIntervalMs = 2000;

std::uint64_t nowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

struct Display {
  bool on = false;
  bool console = false;
  // Only the pointer is kept, so the caller's string must stay valid until the last draw.
  const char* verb = "";
  std::uint64_t totalBytes = 0;
  std::uint64_t totalFiles = 0;
  std::uint64_t doneBytes = 0;
  std::uint64_t doneFiles = 0;
  std::uint64_t start = 0;  // milliseconds, nowMs()
  // When the last draw ended. progressBegin sets it to the start, so the first draw waits a full
  // interval.
  std::uint64_t shown = 0;
  std::size_t width = 0;  // of the line last drawn on the console
};
// Main thread only: progressBegin sets it up, the others read and update it.
Display gDisplay;
ProgressMode gMode = ProgressMode::kOff;  // set by the command line

// Hours appear only from 3600 seconds on: 65 gives "1:05", 3725 gives "1:02:05".
std::string formatDuration(std::uint64_t total) {
  const unsigned long long seconds = total;  // the type %llu names on every system
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", seconds / 60, seconds % 60);
  }
  return text;
}

std::string line() {
  const Display& d = gDisplay;
  const double elapsed = static_cast<double>(nowMs() - d.start) / 1000.0;
  std::string text = std::string(d.verb) + ": " + std::to_string(d.doneFiles);
  if (d.totalFiles != 0) text += " of " + std::to_string(d.totalFiles);
  text += " files, " + formatBytes(d.doneBytes);
  if (d.totalBytes != 0) text += " of " + formatBytes(d.totalBytes);
  // The first half second gives no steady rate. Requiring some bytes done also keeps the rate
  // above zero for the division below.
  if (elapsed > 0.5 && d.doneBytes > 0) {
    const double rate = static_cast<double>(d.doneBytes) / elapsed;
    text += ", " + formatBytes(static_cast<std::uint64_t>(rate)) + "/s";
    // The strict comparison keeps the unsigned difference from wrapping when more is done than
    // announced, and drops the time left when the total is 0. With 300 of 900 bytes done in 10 s,
    // the rate is 30 and 600 / 30 gives "0:20 left".
    if (d.totalBytes > d.doneBytes) {
      const double left = static_cast<double>(d.totalBytes - d.doneBytes) / rate;
      text += ", " + formatDuration(static_cast<std::uint64_t>(left + 0.5)) + " left";
    }
  }
  return text;
}

void draw() {
  const std::string text = line();
  if (gDisplay.console) {
    std::string out = "\r" + text;
    // Spaces cover the tail of a longer previous line: after 40 characters, a line of 35 gets 5
    // spaces. The width kept is that of the text without this padding.
    if (text.size() < gDisplay.width) out.append(gDisplay.width - text.size(), ' ');
    gDisplay.width = text.size();
    writeErr(out);
  } else {
    writeErr(text + "\n");
  }
  gDisplay.shown = nowMs();
}
}  // namespace

std::string formatBytes(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024ull * 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.2f GiB", bytes / (1024.0 * 1024 * 1024));
  }
  return text;
}

void setProgressMode(ProgressMode mode) { gMode = mode; }

void progressBegin(const char* verb, std::uint64_t totalBytes, std::uint64_t totalFiles) {
  // A fresh Display drops the counts and the width of an earlier run.
  gDisplay = Display();
  gDisplay.console = stderrIsConsole();
  gDisplay.on = gMode == ProgressMode::kOn || (gMode == ProgressMode::kAuto && gDisplay.console);
  gDisplay.verb = verb;
  gDisplay.totalBytes = totalBytes;
  gDisplay.totalFiles = totalFiles;
  gDisplay.start = nowMs();
  gDisplay.shown = gDisplay.start;
}

void progressUpdate(std::uint64_t doneBytes, std::uint64_t doneFiles) {
  if (!gDisplay.on) return;
  gDisplay.doneBytes = doneBytes;
  gDisplay.doneFiles = doneFiles;
  const std::uint64_t interval = gDisplay.console ? kConsoleIntervalMs : kLogIntervalMs;
  // The counts are stored even when nothing is drawn, so the next draw, or the last one in
  // progressEnd, shows the latest.
  if (nowMs() - gDisplay.shown >= interval) draw();
}

void progressEnd() {
  if (!gDisplay.on) return;
  if (gDisplay.console) {
    // A width of 0 means no line was ever drawn, so there is nothing to wipe.
    if (gDisplay.width > 0) writeErr("\r" + std::string(gDisplay.width, ' ') + "\r");
  } else {
    // Written whatever the interval, so even short work leaves one line with its final counts.
    draw();
  }
  gDisplay.on = false;
}

}  // namespace pack
