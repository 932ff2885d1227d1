// Output file names with the frame number in them: "shot_%05d.png".
#ifndef TAVDV_TOOLS_TAVDV_OUTPUT_PATTERN_H_
#define TAVDV_TOOLS_TAVDV_OUTPUT_PATTERN_H_

#include <cstdint>
#include <string>

namespace tavdv {

class OutputPattern {
 public:
  // Accepts at most one number conversion (%d, %5d, %05d), %% for a percent sign, and no
  // other %. On a fault returns false with *error set.
  bool Parse(const std::string& pattern, std::string* error);
  bool HasNumber() const { return hasNumber_; }
  std::string Format(int64_t number) const;

 private:
  std::string prefix_;
  std::string suffix_;
  bool hasNumber_ = false;
  bool zeroPad_ = false;
  int width_ = 0;
};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_OUTPUT_PATTERN_H_
