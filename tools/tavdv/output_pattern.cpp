// Output file names with the frame number in them.
#include "output_pattern.h"

namespace tavdv {

bool OutputPattern::Parse(const std::string& pattern, std::string* error) {
  prefix_.clear();
  suffix_.clear();
  hasNumber_ = false;
  zeroPad_ = false;
  width_ = 0;
  if (pattern.empty()) {
    *error = "empty output name";
    return false;
  }
  for (size_t i = 0; i < pattern.size(); ++i) {
    std::string& text = hasNumber_ ? suffix_ : prefix_;
    if (pattern[i] != '%') {
      text += pattern[i];
      continue;
    }
    size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '%') {
      text += '%';
      i = j;
      continue;
    }
    bool zero = false;
    int width = 0;
    if (j < pattern.size() && pattern[j] == '0') {
      zero = true;
      ++j;
    }
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
      width = width * 10 + (pattern[j] - '0');
      ++j;
    }
    if (j >= pattern.size() || pattern[j] != 'd' || width > 20) {
      *error = "output name '" + pattern + "': only %d, %5d, %05d and %% may follow a %";
      return false;
    }
    if (hasNumber_) {
      *error = "output name '" + pattern + "' holds more than one %d";
      return false;
    }
    hasNumber_ = true;
    zeroPad_ = zero;
    width_ = width;
    i = j;
  }
  return true;
}

std::string OutputPattern::Format(int64_t number) const {
  if (!hasNumber_) return prefix_;
  std::string digits = std::to_string(number < 0 ? -number : number);
  const size_t sign = number < 0 ? 1 : 0;
  while (digits.size() + sign < static_cast<size_t>(width_)) {
    digits.insert(digits.begin(), zeroPad_ ? '0' : ' ');
  }
  if (sign) digits.insert(digits.begin(), '-');
  return prefix_ + digits + suffix_;
}

}  // namespace tavdv
