// Band-limited interpolation of 16-bit audio at fractional positions: a Kaiser-windowed sinc,
// tabulated at a fine phase step, its cutoff at the lower of the two rates' Nyquist
// frequencies.
#ifndef TAVDV_AUDIO_BAND_LIMITED_H_
#define TAVDV_AUDIO_BAND_LIMITED_H_

#include <cstdint>
#include <vector>

namespace tavrawdv {

class BandLimitedKernel {
 public:
  // ratio: recorded samples per output sample (below or near 1: the recorded band is kept
  // whole; above 1: cut at the output's Nyquist frequency). Returns false when out of memory.
  bool Prepare(double ratio);
  // Half the taps: samples used on each side of a position.
  int HalfWidth() const { return half_; }
  // The value at position (in samples of `samples`, which holds `count` of them with
  // `stride` values between consecutive samples), the channel at `samples` itself; positions
  // past either end take the end sample.
  double At(const int16_t* samples, int64_t count, int stride, double position) const;
  // The value at position of a channel held as floats, one after the other (count of them);
  // positions whose taps reach past either end take the end samples.
  float AtPlanar(const float* samples, int64_t count, double position) const;
  // Both channels of a pair held as two such rows at once.
  void PairAt(const float* left, const float* right, int64_t count, double position,
              float* out) const;

 private:
  double ratio_ = 0;
  int half_ = 0;
  std::vector<float> taps_;  // (kPhases + 1) rows of 2 x half_ taps
};

}  // namespace tavrawdv

#endif  // TAVDV_AUDIO_BAND_LIMITED_H_
