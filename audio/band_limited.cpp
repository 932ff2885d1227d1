// The windowed-sinc table and the interpolation at one position.
#include "audio/band_limited.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace tavrawdv {

namespace {

constexpr int kPhases = 1024;      // table rows per sample step
constexpr int kZeroCrossings = 8;  // of the sinc, on each side
constexpr double kBeta = 7.0;      // Kaiser window: about 70 dB of stop-band attenuation
constexpr double kPi = 3.14159265358979323846;

// The modified Bessel function I0, by its series.
double BesselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

}  // namespace

bool BandLimitedKernel::Prepare(double ratio) {
  if (ratio == ratio_ && !taps_.empty()) return true;
  // Near or below 1 the output rate is at least the recorded one: the recorded band passes
  // whole. Above, the band is cut at the output's Nyquist frequency.
  const double cutoff = ratio > 1.0 ? 1.0 / ratio : 1.0;
  // Whole groups of four taps on either side together.
  const int half = (static_cast<int>(std::ceil(kZeroCrossings / cutoff)) + 1) / 2 * 2;
  try {
    taps_.assign(static_cast<size_t>(kPhases + 1) * 2 * half, 0.0f);
  } catch (const std::bad_alloc&) {
    taps_.clear();
    return false;
  }
  const double norm = BesselI0(kBeta);
  for (int phase = 0; phase <= kPhases; ++phase) {
    const double frac = static_cast<double>(phase) / kPhases;
    float* row = &taps_[static_cast<size_t>(phase) * 2 * half];
    for (int k = 0; k < 2 * half; ++k) {
      // Tap k weighs the sample at floor(position) - half + 1 + k.
      const double x = (k - half + 1) - frac;
      const double edge = x / half;
      if (edge <= -1.0 || edge >= 1.0) continue;
      const double window = BesselI0(kBeta * std::sqrt(1 - edge * edge)) / norm;
      const double arg = kPi * cutoff * x;
      const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
      row[k] = static_cast<float>(cutoff * sinc * window);
    }
  }
  ratio_ = ratio;
  half_ = half;
  return true;
}

double BandLimitedKernel::At(const int16_t* samples, int64_t count, int stride,
                             double position) const {
  const double base = std::floor(position);
  const auto whole = static_cast<int64_t>(base);
  const auto phase = static_cast<int>(std::lrint((position - base) * kPhases));
  const float* row = &taps_[static_cast<size_t>(phase) * 2 * half_];
  double sum = 0;
  const int64_t first = whole - half_ + 1;
  for (int k = 0; k < 2 * half_; ++k) {
    int64_t n = first + k;
    if (n < 0) n = 0;
    if (n >= count) n = count - 1;
    sum += row[k] * samples[n * stride];
  }
  return sum;
}

float BandLimitedKernel::AtPlanar(const float* samples, int64_t count, double position) const {
  const double base = std::floor(position);
  const auto whole = static_cast<int64_t>(base);
  const auto phase = static_cast<int>(std::lrint((position - base) * kPhases));
  const float* row = &taps_[static_cast<size_t>(phase) * 2 * half_];
  const int64_t first = whole - half_ + 1;
  const int taps = 2 * half_;
  if (first < 0 || first + taps > count) {
    float sum = 0;
    for (int k = 0; k < taps; ++k) {
      const int64_t n = std::min<int64_t>(std::max<int64_t>(first + k, 0), count - 1);
      sum += row[k] * samples[n];
    }
    return sum;
  }
  // Four sums side by side (the taps come in multiples of four): the compiler keeps them in
  // one vector register where it has them.
  typedef float Four __attribute__((vector_size(16)));
  Four sum = {0, 0, 0, 0};
  const float* x = samples + first;
  for (int k = 0; k < taps; k += 4) {
    Four t;
    Four v;
    std::memcpy(&t, row + k, sizeof t);
    std::memcpy(&v, x + k, sizeof v);
    sum += t * v;
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

void BandLimitedKernel::PairAt(const float* left, const float* right, int64_t count,
                               double position, float* out) const {
  const auto whole = static_cast<int64_t>(std::floor(position));
  const int64_t first = whole - half_ + 1;
  const int taps = 2 * half_;
  if (first < 0 || first + taps > count) {
    out[0] = AtPlanar(left, count, position);
    out[1] = AtPlanar(right, count, position);
    return;
  }
  const auto phase =
      static_cast<int>(std::lrint((position - static_cast<double>(whole)) * kPhases));
  const float* row = &taps_[static_cast<size_t>(phase) * taps];
  typedef float Four __attribute__((vector_size(16)));
  Four a = {0, 0, 0, 0};
  Four b = {0, 0, 0, 0};
  for (int k = 0; k < taps; k += 4) {
    Four t;
    Four l;
    Four r;
    std::memcpy(&t, row + k, sizeof t);
    std::memcpy(&l, left + first + k, sizeof l);
    std::memcpy(&r, right + first + k, sizeof r);
    a += t * l;
    b += t * r;
  }
  out[0] = (a[0] + a[1]) + (a[2] + a[3]);
  out[1] = (b[0] + b[1]) + (b[2] + b[3]);
}

}  // namespace tavrawdv
