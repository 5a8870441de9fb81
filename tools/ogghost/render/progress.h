// The progress bar on standard error, while a long command works.
#ifndef OGGHOST_RENDER_PROGRESS_H
#define OGGHOST_RENDER_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ogghost {

// One line of a progress bar: the label, the bar, the percentage, the rate
// (where it fits) and the detail (a file's name, shortened in the middle),
// leaving the terminal's last three columns free: the terminal never wraps
// it, and the "^C" a terminal echoes for Ctrl-C stays on its line, to be
// erased with it.
std::string ProgressLine(const std::string& label, int percent, const std::string& detail,
                         size_t width, const std::string& rate = std::string());

// The speed of `done` bytes in `seconds` and the time the rest of `total`
// takes at it, as pv and ffmpeg give them: "12.3 MB/s, 0:07 left"
// (H:MM:SS from an hour); "" before half a second or a first byte.
std::string RateText(int64_t done, int64_t total, double seconds);

// A one-line bar on standard error, drawn only when that is a terminal and
// `wanted`, as wide as the terminal is at each redraw; erased when done. It
// never goes backwards: a count below one shown before is not shown. With
// `rate`, it shows the speed and the time left (RateText), redrawn each
// second.
class Progress {
 public:
  Progress(std::string label, int64_t total, bool wanted, bool rate = false);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(int64_t done, const std::string& detail = std::string());
  // Erases the bar, to be drawn again by the next Update, so that a line can
  // be printed on the terminal.
  void Hide();
  void Done();

 private:
  std::string label_;
  int64_t total_;
  bool active_;
  bool rate_;
  std::chrono::steady_clock::time_point start_, drawn_;
  int64_t done_ = 0;  // the most shown so far
  int lastPercent_ = -1;
  std::string lastDetail_;
};

}  // namespace ogghost

#endif  // OGGHOST_RENDER_PROGRESS_H
