/*
 * Draws a one-line progress bar on standard error and redraws it in place. Update clamps the
 * count, works out the percentage and skips redraws that would change nothing; otherwise RateText
 * and ProgressLine build the text, which depends only on their arguments. Nothing runs on a timer,
 * so the bar moves only when Update is called. Hide erases the line until the next Update, while
 * Done ends drawing for good.
 */
#include "tools/ogghost/render/progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "hostkit/platform.h"
#include "tools/ogghost/text/text.h"

namespace ogghost {

Progress::Progress(std::string label, int64_t total, bool wanted, bool rate)
    : label_(std::move(label)),
      total_(total),
      active_(wanted && support::StderrIsTerminal()),
      rate_(rate),
      start_(std::chrono::steady_clock::now()),
      drawn_(start_) {}

Progress::~Progress() { Done(); }

std::string ProgressLine(const std::string& label, int percent, const std::string& detail,
                         size_t width, const std::string& rate) {
  // Writing the last column makes some terminals wrap, and Ctrl-C's echo
  // "^C" takes two more: the "^" would be left on the line after the C
  // wrapped to the next.
  constexpr size_t kFree = 3;
  const size_t room = width > kFree ? width - kFree : 0;
  // The rate where a bar of 10 still fits beside it.
  const size_t rateColumns = rate.empty() ? 0 : 1 + TextColumns(rate);
  // The 8 is the fixed " [", "] " and "100%".
  const bool withRate = rateColumns > 0 && room >= TextColumns(label) + 8 + rateColumns + 10;
  const size_t fixed =
      TextColumns(label) + 4 + 4 + (withRate ? rateColumns : 0);  // " [", "] ", "100%"
  const size_t spare = room > fixed ? room - fixed : 0;
  // The bar leaves 20 columns for the detail, within 10 to 30. For width 80, label "verify" and no
  // rate: room 77, fixed 14, spare 63, so the bar gets 30. At width 40 spare is 23, and the bar
  // gets 10 rather than 3.
  const size_t barWidth =
      std::min<size_t>(30, std::max(spare > 20 ? spare - 20 : 0, std::min<size_t>(10, spare)));
  const auto filled = static_cast<size_t>(percent) * barWidth / 100;
  std::string line = fmt::format("{} [{}{}] {:3}%", label, std::string(filled, '#'),
                                 std::string(barWidth - filled, '.'), percent);
  if (withRate) line += " " + rate;
  const size_t used = TextColumns(line);
  // Leaves the detail out unless it gets at least 5 columns after its space.
  if (!detail.empty() && room > used + 5) {
    line += " " + ShortenMiddle(TerminalText(detail), room - used - 1);
  }
  return line;
}

std::string RateText(int64_t done, int64_t total, double seconds) {
  if (seconds < 0.5 || done <= 0) return "";
  const double speed = static_cast<double>(done) / seconds;
  // Rounded up, so 0:00 appears only when nothing is left: 10,000,000 of 95,000,000 bytes in 2 s
  // gives "5.0 MB/s, 0:17 left".
  const auto left = static_cast<int64_t>(
      std::ceil(static_cast<double>(std::max<int64_t>(total - done, 0)) / speed));
  const std::string clock =
      left >= 3600 ? fmt::format("{}:{:02}:{:02}", left / 3600, left / 60 % 60, left % 60)
                   : fmt::format("{}:{:02}", left / 60, left % 60);
  return fmt::format("{:.1f} MB/s, {} left", speed / 1e6, clock);
}

void Progress::Update(int64_t done, const std::string& detail) {
  if (!active_) return;
  done_ = std::max(done_, std::min<int64_t>(std::max<int64_t>(done, 0), total_));
  const int percent = total_ <= 0 ? 100 : static_cast<int>(done_ * 100 / total_);
  const auto now = std::chrono::steady_clock::now();
  const bool tick = rate_ && now - drawn_ >= std::chrono::seconds(1);
  if (percent == lastPercent_ && detail == lastDetail_ && !tick) return;
  lastPercent_ = percent;
  lastDetail_ = detail;
  drawn_ = now;
  const std::string rate =
      rate_ ? RateText(done_, total_, std::chrono::duration<double>(now - start_).count()) : "";
  fmt::print(stderr, "\r\033[K{}",
             ProgressLine(label_, percent, detail, OutputColumns(stderr), rate));
  std::fflush(stderr);
}

void Progress::Hide() {
  if (!active_ || lastPercent_ < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  // No real percentage is -1, so the next Update redraws even with an unchanged count.
  lastPercent_ = -1;
}

void Progress::Done() {
  if (!active_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  // Makes later Update and Hide calls, and the destructor's own Done, do nothing.
  active_ = false;
}

}  // namespace ogghost
