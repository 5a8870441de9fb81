#include "tools/ogghost/render/progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "hostkit/platform.h"
#include "tools/ogghost/render/text.h"

namespace ogghost {

Progress::Progress(std::string label, int64_t total, bool wanted)
    : label_(std::move(label)), total_(total), active_(wanted && support::StderrIsTerminal()) {}

Progress::~Progress() { Done(); }

std::string ProgressLine(const std::string& label, int percent, const std::string& detail,
                         size_t width) {
  // The last column is left free: writing it makes some terminals wrap.
  const size_t room = width > 0 ? width - 1 : 0;
  const size_t fixed = TextColumns(label) + 4 + 4;  // " [", "] ", "100%"
  const size_t spare = room > fixed ? room - fixed : 0;
  const size_t barWidth =
      std::min<size_t>(30, std::max(spare > 20 ? spare - 20 : 0, std::min<size_t>(10, spare)));
  const auto filled = static_cast<size_t>(percent) * barWidth / 100;
  std::string line = fmt::format("{} [{}{}] {:3}%", label, std::string(filled, '#'),
                                 std::string(barWidth - filled, '.'), percent);
  const size_t used = TextColumns(line);
  if (!detail.empty() && room > used + 5) {
    line += " " + ShortenMiddle(TerminalText(detail), room - used - 1);
  }
  return line;
}

void Progress::Update(int64_t done, const std::string& detail) {
  if (!active_) return;
  done_ = std::max(done_, std::min<int64_t>(std::max<int64_t>(done, 0), total_));
  const int percent = total_ <= 0 ? 100 : static_cast<int>(done_ * 100 / total_);
  if (percent == lastPercent_ && detail == lastDetail_) return;
  lastPercent_ = percent;
  lastDetail_ = detail;
  fmt::print(stderr, "\r\033[K{}", ProgressLine(label_, percent, detail, OutputColumns(stderr)));
  std::fflush(stderr);
}

void Progress::Hide() {
  if (!active_ || lastPercent_ < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  lastPercent_ = -1;
}

void Progress::Done() {
  if (!active_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  active_ = false;
}

}  // namespace ogghost
