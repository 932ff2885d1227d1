// A one-line progress bar on standard error.
#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavdv {

namespace {

std::string Clock(double seconds) {
  const long total = std::lround(seconds);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(bool enabled, int64_t totalFrames)
    : enabled_(enabled),
      totalFrames_(totalFrames),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

std::string ProgressBar::Render(uint32_t progress, double elapsedSeconds, int64_t totalFrames,
                                int width, const std::string& note) {
  progress = std::min<uint32_t>(progress, 10000);
  const double fraction = progress / 10000.0;
  char stats[96];
  std::string rate = "-- frames/s";
  std::string left = "--:-- left";
  if (elapsedSeconds > 0.05 && progress > 0) {
    char text[48];
    std::snprintf(text, sizeof text, "%.0f frames/s", fraction * totalFrames / elapsedSeconds);
    rate = text;
    left = Clock(elapsedSeconds * (1.0 - fraction) / fraction) + " left";
  }
  std::snprintf(stats, sizeof stats, " %5.1f%%  %s  %s", fraction * 100.0, rate.c_str(),
                left.c_str());
  std::string tail = stats;
  if (!note.empty()) tail += "  " + note;
  const int barWidth = std::max(10, width - 3 - static_cast<int>(tail.size()));
  const int filled = static_cast<int>(std::lround(fraction * barWidth));
  std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]";
  line += tail;
  if (static_cast<int>(line.size()) > width - 1) line.resize(std::max(0, width - 1));
  return line;
}

void ProgressBar::Update(uint32_t progress, bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && progress == progress_ && now - lastDraw_ < std::chrono::seconds(1))
    return;
  if (!force && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  progress_ = progress;
  lastDraw_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const std::string line = Render(progress, elapsed, totalFrames_, TerminalColumns(), note_);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

void ProgressBar::SetNote(const std::string& note) {
  note_ = note;
  Update(progress_, true);
}

void ProgressBar::Finish() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace tavdv
