// A one-line progress bar on standard error: percent, frames per second and time left. It
// draws only when standard error is a terminal.
#ifndef TAVDV_TOOLS_TAVDV_PROGRESS_BAR_H_
#define TAVDV_TOOLS_TAVDV_PROGRESS_BAR_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "terminal.h"

namespace tavdv {

class ProgressBar {
 public:
  // totalFrames: frames the run covers, to turn progress into frames per second.
  ProgressBar(bool enabled, int64_t totalFrames);
  bool Enabled() const { return enabled_; }
  // progress in 1/10000 of the run. Redraws at most ten times a second unless forced.
  void Update(uint32_t progress, bool force = false);
  // A note after the bar ("stopping..."), kept until the next redraw.
  void SetNote(const std::string& note);
  // Clears the line.
  void Finish();

  // The text of the bar for a given state (without the leading carriage return); exposed for
  // testing the layout.
  static std::string Render(uint32_t progress, double elapsedSeconds, int64_t totalFrames,
                            int width, const std::string& note);

 private:
  bool enabled_;
  int64_t totalFrames_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;
  uint32_t progress_ = 0;
  std::string note_;
};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_PROGRESS_BAR_H_
