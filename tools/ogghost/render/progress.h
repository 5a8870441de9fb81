// The progress bar on standard error, while a long command works.
#ifndef OGGHOST_RENDER_PROGRESS_H
#define OGGHOST_RENDER_PROGRESS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace ogghost {

// One line of a progress bar: the label, the bar, the percentage and the
// detail (a file's name, shortened in the middle) in fewer than `width`
// columns, so that the terminal never wraps it.
std::string ProgressLine(const std::string& label, int percent, const std::string& detail,
                         size_t width);

// A one-line bar on standard error, drawn only when that is a terminal and
// `wanted`, as wide as the terminal is at each redraw; erased when done. It
// never goes backwards: a count below one shown before is not shown.
class Progress {
 public:
  Progress(std::string label, int64_t total, bool wanted);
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
  int64_t done_ = 0;  // the most shown so far
  int lastPercent_ = -1;
  std::string lastDetail_;
};

}  // namespace ogghost

#endif  // OGGHOST_RENDER_PROGRESS_H
