// Frame difference from the DC coefficients of the DCT blocks, region by region.
#include "engine/dv_compare.h"

#include <cstring>

#include "engine/dv_dif.h"

namespace dvcompare {
namespace {

// Byte offsets of the six DCT blocks inside a video DIF block: four luma blocks of 14 bytes
// after the ID and the STA/QNO byte, then two chroma blocks of 10 bytes.
constexpr uint32_t kLumaOffsets[4] = {4, 18, 32, 46};
constexpr uint32_t kCbOffset = 60;
constexpr uint32_t kCrOffset = 70;

// The five macroblocks of a video segment come from five super blocks: the k-th from the
// super block column kColumnOf[k], in the row kRowShift[k] rows below the sequence's own.
constexpr uint32_t kRowShift[5] = {2, 6, 8, 0, 4};
constexpr uint32_t kColumnOf[5] = {2, 1, 3, 0, 4};
constexpr uint32_t kColumns = 5;
constexpr uint32_t kSegmentsPerSequence = dvdif::kVideoBlocksPerSequence / kColumns;  // 27

constexpr uint32_t kMaxRegions = dvdif::kSequences625 * kColumns;
constexpr uint32_t kBins = 16;

struct RegionHistogram {
  uint16_t luma[kBins];  // four blocks a macroblock
  uint16_t cb[kBins];    // one a macroblock
  uint16_t cr[kBins];
  uint16_t macroblocks;
};
struct FrameHistograms {
  RegionHistogram region[kMaxRegions];
  uint32_t macroblocks;  // intact ones in the whole frame
};

// A region with fewer intact macroblocks than this in either frame says nothing.
constexpr uint32_t kMinMacroblocks = 5;

// The bin of a luma block's DC coefficient from the block's first byte (the top 8 of the 9
// bits of the two's-complement DC): its top 4 bits with the sign flipped, DC steps of 32.
inline uint32_t LumaBin(uint8_t first) { return (first >> 4) ^ 8u; }

// Chroma DC steps are twice as coarse in level: the chroma bins are twice as fine, DC steps
// of 16 over -128..127 (beyond them, the end bins). A table by the block's first byte.
struct ChromaBins {
  uint8_t of[256];
  constexpr ChromaBins() : of() {
    for (int b = 0; b < 256; ++b) {
      const int half = b < 128 ? b : b - 256;  // DC / 2
      const int bin = (half + 64) >> 3;
      of[b] = static_cast<uint8_t>(bin < 0 ? 0 : bin > 15 ? 15 : bin);
    }
  }
};
constexpr ChromaBins kChromaBins;

// A macroblock counts when its block is a video block (section type 4) without an error
// status: the DC words of damaged blocks are noise, and the status is how the recorder says
// so.
inline bool Intact(const uint8_t* block) {
  return (block[0] & 0xE0) == 0x80 && (block[3] & 0xF0) == 0;
}

// pair: a 4:2:2 macroblock, whose two luma blocks are in the first and third areas.
inline void Count(const uint8_t* block, bool pair, RegionHistogram* r) {
  ++r->luma[LumaBin(block[kLumaOffsets[0]])];
  ++r->luma[LumaBin(block[kLumaOffsets[2]])];
  if (!pair) {
    ++r->luma[LumaBin(block[kLumaOffsets[1]])];
    ++r->luma[LumaBin(block[kLumaOffsets[3]])];
  }
  ++r->cb[kChromaBins.of[block[kCbOffset]]];
  ++r->cr[kChromaBins.of[block[kCrOffset]]];
  ++r->macroblocks;
}

// Half the L1 distance of two histograms normalised to their masses (perBlock entries a
// macroblock): the share of the mass that moved, 0 to 1.
double HistogramDistance(const uint16_t* a, uint32_t aBlocks, const uint16_t* b, uint32_t bBlocks,
                         uint32_t perBlock) {
  // Counts of at most 4 x 27 and macroblock counts of at most 27: the products fit 32 bits.
  const int32_t na = static_cast<int32_t>(aBlocks);
  const int32_t nb = static_cast<int32_t>(bBlocks);
  int32_t sum = 0;
  for (uint32_t k = 0; k < kBins; ++k) {
    const int32_t d = a[k] * nb - b[k] * na;
    sum += d < 0 ? -d : d;
  }
  return static_cast<double>(sum) / (2.0 * perBlock * aBlocks * bBlocks);
}

// The first DIF channel only: in a 50 Mb/s frame it holds every other 24-line half of each
// region, which is enough to tell shots apart.
void Gather(bool is625, bool pair, const uint8_t* frame, FrameHistograms* out) {
  std::memset(out, 0, sizeof(*out));
  const uint32_t sequences = dvdif::Sequences(is625);
  uint32_t intact = 0;
  for (uint32_t s = 0; s < sequences; ++s) {
    RegionHistogram* regions[kColumns];
    for (uint32_t k = 0; k < kColumns; ++k) {
      regions[k] = &out->region[((s + kRowShift[k]) % sequences) * kColumns + kColumnOf[k]];
    }
    // The 27 video segments of a sequence, five consecutive video blocks each (never split
    // by an audio block). Every other segment is enough: each segment visits the same five
    // super blocks, so half of them still cover every region evenly, at half the work.
    for (uint32_t segment = 0; segment < kSegmentsPerSequence; segment += 2) {
      const uint8_t* block = dvdif::Block(frame, s, dvdif::VideoBlockIndex(segment * kColumns));
      for (uint32_t k = 0; k < kColumns; ++k, block += dvdif::kBlockSize) {
        if (!Intact(block)) continue;
        Count(block, pair, regions[k]);
        ++intact;
      }
    }
  }
  out->macroblocks = intact;
}

uint32_t HistogramDifference(bool is625, uint32_t lumaBlocks, const FrameHistograms& a,
                             const FrameHistograms& b) {
  // A frame without a single intact video block (blank tape, zeros) has nothing in common
  // with a picture.
  if ((a.macroblocks == 0) != (b.macroblocks == 0)) return kLargestDifference;
  const uint32_t regions = dvdif::Sequences(is625) * kColumns;
  double total = 0;
  uint32_t used = 0;
  for (uint32_t r = 0; r < regions; ++r) {
    const RegionHistogram& ra = a.region[r];
    const RegionHistogram& rb = b.region[r];
    if (ra.macroblocks < kMinMacroblocks || rb.macroblocks < kMinMacroblocks) continue;
    // Luma and each chroma component weigh alike: a cut between shots of one brightness but
    // other colours counts.
    total += HistogramDistance(ra.luma, ra.macroblocks, rb.luma, rb.macroblocks, lumaBlocks) +
             HistogramDistance(ra.cb, ra.macroblocks, rb.cb, rb.macroblocks, 1) +
             HistogramDistance(ra.cr, ra.macroblocks, rb.cr, rb.macroblocks, 1);
    ++used;
  }
  if (used == 0) return 0;
  const double share = total / (3.0 * used);  // 0 to 1
  return static_cast<uint32_t>(share * kLargestDifference);
}

}  // namespace

uint32_t FrameDifference(dvdif::System system, const uint8_t* earlier, const uint8_t* later) {
  const bool pair = system.family != dvdif::Family::kDv25;
  FrameHistograms a;
  FrameHistograms b;
  Gather(system.is625, pair, earlier, &a);
  Gather(system.is625, pair, later, &b);
  return HistogramDifference(system.is625, pair ? 2 : 4, a, b);
}

}  // namespace dvcompare
