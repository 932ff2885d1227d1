// The inverse DCTs: the 8-8 transform against IEEE 1180 (its own random-input procedure and
// limits), the 2-4-8 transform against a double-precision inverse with the same limits, the
// SIMD forms equal to the scalar forms, and a DC-only block as the full transform gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/dv_idct.h"

namespace {

using dvvideo::DctMode;

// The transform matrices in double precision: [output][frequency].
struct Exact {
  double horizontal[8][8];
  double vertical[2][8][8];
  Exact() {
    const double pi = 3.14159265358979323846;
    auto c = [](int k) { return k == 0 ? 1.0 / std::sqrt(8.0) : 0.5; };
    for (int n = 0; n < 8; ++n) {
      for (int k = 0; k < 8; ++k) {
        horizontal[n][k] = vertical[0][n][k] = c(k) * std::cos((2 * n + 1) * k * pi / 16);
      }
    }
    for (int z = 0; z < 4; ++z) {
      for (int v = 0; v < 4; ++v) {
        const double b = c(v) * std::cos((2 * z + 1) * v * pi / 8);
        vertical[1][2 * z][v] = vertical[1][2 * z][v + 4] = vertical[1][2 * z + 1][v] = b;
        vertical[1][2 * z + 1][v + 4] = -b;
      }
    }
  }
  // Both matrices are orthogonal: the forward transform is the transposed product.
  void Forward(DctMode mode, const double* pixels, double* coefficients) const {
    double t[64];
    for (int y = 0; y < 8; ++y) {
      for (int h = 0; h < 8; ++h) {
        double s = 0;
        for (int x = 0; x < 8; ++x) s += horizontal[x][h] * pixels[y * 8 + x];
        t[y * 8 + h] = s;
      }
    }
    for (int v = 0; v < 8; ++v) {
      for (int h = 0; h < 8; ++h) {
        double s = 0;
        for (int y = 0; y < 8; ++y) s += vertical[mode][y][v] * t[y * 8 + h];
        coefficients[v * 8 + h] = s;
      }
    }
  }
  void Inverse(DctMode mode, const double* coefficients, double* pixels) const {
    double t[64];
    for (int y = 0; y < 8; ++y) {
      for (int h = 0; h < 8; ++h) {
        double s = 0;
        for (int v = 0; v < 8; ++v) s += vertical[mode][y][v] * coefficients[v * 8 + h];
        t[y * 8 + h] = s;
      }
    }
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double s = 0;
        for (int h = 0; h < 8; ++h) s += horizontal[x][h] * t[y * 8 + h];
        pixels[y * 8 + x] = s;
      }
    }
  }
};

// The pseudo-random generator of IEEE 1180: integers in [-low, high].
class Ieee1180Random {
 public:
  explicit Ieee1180Random(uint32_t seed) : x_(seed) {}
  int Next(int low, int high) {
    x_ = x_ * 1103515245u + 12345u;
    const uint32_t i = x_ & 0x7ffffffeu;
    const double v = static_cast<double>(i) / static_cast<double>(0x7fffffff) * (low + high + 1);
    return static_cast<int>(v) - low;
  }

 private:
  uint32_t x_;
};

struct AccuracyCase {
  int low, high, sign;
};

// The six runs of the procedure: three ranges, each with the pixels as drawn and negated.
const AccuracyCase kRuns[] = {{256, 255, 1}, {256, 255, -1}, {5, 5, 1},
                              {5, 5, -1},    {300, 300, 1},  {300, 300, -1}};

// Runs 10000 blocks through a transform and checks the limits: peak error <= 1, mean square
// error <= 0.06 per sample and <= 0.02 overall, mean error <= 0.015 per sample and <= 0.0015
// overall.
void CheckAccuracy(DctMode mode, dvvideo::IdctRawFunction transform, const AccuracyCase& run) {
  static const Exact exact;
  Ieee1180Random random(1);
  constexpr int kBlocks = 10000;
  double errorSum[64] = {};
  double squareSum[64] = {};
  int peak = 0;
  for (int b = 0; b < kBlocks; ++b) {
    double pixels[64];
    for (double& p : pixels) p = run.sign * random.Next(run.low, run.high);
    double coefficients[64];
    exact.Forward(mode, pixels, coefficients);
    alignas(16) int16_t input[64];
    double rounded[64];
    for (int i = 0; i < 64; ++i) {
      const double c = std::min(2047.0, std::max(-2048.0, std::nearbyint(coefficients[i])));
      input[i] = static_cast<int16_t>(c * (1 << dvvideo::kCoefficientFractionBits));
      rounded[i] = c;
    }
    double reference[64];
    exact.Inverse(mode, rounded, reference);
    int16_t ours[64];
    transform(input, ours);
    for (int i = 0; i < 64; ++i) {
      const double r = std::min(255.0, std::max(-256.0, std::nearbyint(reference[i])));
      // The procedure clips both results to the 9-bit range of its samples.
      const int o = std::min(255, std::max(-256, static_cast<int>(ours[i])));
      const int e = o - static_cast<int>(r);
      peak = std::max(peak, std::abs(e));
      errorSum[i] += e;
      squareSum[i] += e * e;
    }
  }
  double totalError = 0;
  double totalSquare = 0;
  for (int i = 0; i < 64; ++i) {
    EXPECT_LE(std::abs(errorSum[i]) / kBlocks, 0.015) << "sample " << i;
    EXPECT_LE(squareSum[i] / kBlocks, 0.06) << "sample " << i;
    totalError += errorSum[i];
    totalSquare += squareSum[i];
  }
  EXPECT_LE(peak, 1);
  EXPECT_LE(std::abs(totalError) / (64.0 * kBlocks), 0.0015);
  EXPECT_LE(totalSquare / (64.0 * kBlocks), 0.02);
}

void ScalarRaw88(const int16_t* in, int16_t* out) {
  dvvideo::IdctRawScalar(dvvideo::kDct88, in, out);
}
void ScalarRaw248(const int16_t* in, int16_t* out) {
  dvvideo::IdctRawScalar(dvvideo::kDct248, in, out);
}

class IdctAccuracyTest : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(IdctAccuracyTest, Meets1180Limits) {
  CheckAccuracy(dvvideo::kDct88, ScalarRaw88, GetParam());
  CheckAccuracy(dvvideo::kDct248, ScalarRaw248, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ieee1180Runs, IdctAccuracyTest, ::testing::ValuesIn(kRuns));

TEST(IdctTest, ZeroInGivesZeroOut) {
  alignas(16) int16_t zero[64] = {};
  int16_t out[64];
  for (DctMode mode : {dvvideo::kDct88, dvvideo::kDct248}) {
    dvvideo::IdctRawScalar(mode, zero, out);
    for (int16_t v : out) EXPECT_EQ(v, 0);
  }
}

dvvideo::IdctFunction ScalarSamples(DctMode mode) {
  return mode == dvvideo::kDct88 ? dvvideo::Idct88Scalar : dvvideo::Idct248Scalar;
}

// Random block b of a run: every other block full, the rest sparse; the forms skip the lower
// rows and the right columns when they are zero, as in most decoded blocks, so a quarter of
// the blocks have one, the other or both.
void RandomBlock(std::mt19937& random, std::uniform_int_distribution<int>& value, int b,
                 int16_t* in) {
  for (int i = 0; i < 64; ++i)
    in[i] = static_cast<int16_t>(b % 2 == 0 || random() % 4 == 0 ? value(random) : 0);
  const bool noLowerRows = b % 8 == 1 || b % 8 == 3;
  const bool noRightColumns = b % 8 == 3 || b % 8 == 5;
  for (int i = 0; i < 64; ++i) {
    if ((noLowerRows && i >= 32) || (noRightColumns && i % 8 >= 4)) in[i] = 0;
  }
}

// The SSE2 forms of block b equal the scalar forms: the signed results and the samples.
void ExpectSse2EqualsScalar(DctMode mode, const int16_t* in, int b) {
  const dvvideo::IdctFunction simdSamples =
      mode == dvvideo::kDct88 ? dvvideo::Idct88Sse2() : dvvideo::Idct248Sse2();
  int16_t scalarRaw[64], simdRaw[64];
  dvvideo::IdctRawScalar(mode, in, scalarRaw);
  dvvideo::IdctRawSse2(mode)(in, simdRaw);
  uint8_t scalarOut[8 * 12], simdOut[8 * 12];
  ScalarSamples(mode)(in, scalarOut, 12);
  simdSamples(in, simdOut, 12);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(scalarRaw[i], simdRaw[i]) << "mode " << mode << " block " << b;
    ASSERT_EQ(scalarOut[(i / 8) * 12 + i % 8], simdOut[(i / 8) * 12 + i % 8]);
  }
}

// The SIMD forms equal the scalar forms on random blocks, from sparse realistic ones to the
// full 16-bit range where the passes saturate, with and without zero lower rows and right
// columns; both the signed results and the samples.
TEST(IdctTest, SimdFormsEqualScalar) {
  if (dvvideo::Idct88Sse2() == nullptr) GTEST_SKIP() << "no SSE2 in this build";
  std::mt19937 random(11);
  const int ranges[] = {64, 2048, 32767};
  for (DctMode mode : {dvvideo::kDct88, dvvideo::kDct248}) {
    for (int range : ranges) {
      std::uniform_int_distribution<int> value(-range, range);
      for (int b = 0; b < 20000; ++b) {
        alignas(16) int16_t in[64];
        RandomBlock(random, value, b, in);
        ASSERT_NO_FATAL_FAILURE(ExpectSse2EqualsScalar(mode, in, b));
      }
    }
  }
}

// A pair of random blocks: a full one, its lower rows zero in odd pairs, and a sparse one,
// its right columns zero in every other two pairs.
void RandomPair(std::mt19937& random, std::uniform_int_distribution<int>& value, int n, int16_t* a,
                int16_t* b) {
  for (int i = 0; i < 64; ++i) {
    a[i] = static_cast<int16_t>((n & 1) && i >= 32 ? 0 : value(random));
    b[i] = static_cast<int16_t>((n & 2) && i % 8 >= 4 ? 0 : random() % 3 == 0 ? value(random) : 0);
  }
}

// The AVX2 form takes two blocks at once: each equals the scalar form of its own block, also
// when only one of the two has zero lower rows or right columns.
TEST(IdctTest, Avx2PairEqualsScalar) {
  if (dvvideo::IdctPairAvx2(dvvideo::kDct88) == nullptr) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 random(17);
  std::uniform_int_distribution<int> value(-4096, 4096);
  for (DctMode mode : {dvvideo::kDct88, dvvideo::kDct248}) {
    for (int n = 0; n < 20000; ++n) {
      alignas(16) int16_t a[64], b[64];
      RandomPair(random, value, n, a, b);
      int16_t rawA[64], rawB[64], scalarA[64], scalarB[64];
      dvvideo::IdctRawPairAvx2(mode)(a, b, rawA, rawB);
      dvvideo::IdctRawScalar(mode, a, scalarA);
      dvvideo::IdctRawScalar(mode, b, scalarB);
      uint8_t outA[64], outB[64 * 2], refA[64], refB[64];
      dvvideo::IdctPairAvx2(mode)(a, outA, 8, b, outB, 16);
      ScalarSamples(mode)(a, refA, 8);
      ScalarSamples(mode)(b, refB, 8);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(rawA[i], scalarA[i]) << "mode " << mode << " pair " << n;
        ASSERT_EQ(rawB[i], scalarB[i]) << "mode " << mode << " pair " << n;
        ASSERT_EQ(outA[i], refA[i]);
        ASSERT_EQ(outB[(i / 8) * 16 + i % 8], refB[i]);
      }
    }
  }
}

TEST(IdctTest, DcOnlyBlockAsTheFullTransform) {
  for (int dc = -2048; dc <= 2047; dc += 7) {
    alignas(16) int16_t in[64] = {};
    in[0] = static_cast<int16_t>(dc * 4);
    uint8_t full[64], flat[64];
    for (DctMode mode : {dvvideo::kDct88, dvvideo::kDct248}) {
      (mode == dvvideo::kDct88 ? dvvideo::Idct88Scalar : dvvideo::Idct248Scalar)(in, full, 8);
      dvvideo::IdctDcOnly(static_cast<int16_t>(dc * 4), flat, 8);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(full[i], flat[i]) << "dc " << dc;
    }
  }
}

}  // namespace
