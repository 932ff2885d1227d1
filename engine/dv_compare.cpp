// Frame difference from the DC coefficients of the DCT blocks: region histograms beside a
// motion-compensated map of the levels.
#include "engine/dv_compare.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dv_dif.h"
#include "engine/dv_hd_macroblock_map.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_video_tables.h"

namespace dvcompare {
namespace {

using dvvideo::MacroblockPlace;
using dvvideo::MacroblockShape;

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

// The level map: cells of 16 x 16 luma samples. Every other video segment leaves holes in the
// map of some layouts (4:2:0 super blocks alternate their macroblocks down the columns); they
// are filled from their neighbours.
constexpr uint32_t kCellWidth = 16;
constexpr uint32_t kCellHeight = 16;
constexpr uint32_t kMapColumns = (720 + kCellWidth - 1) / kCellWidth;  // 45
constexpr uint32_t kMapRows = 576 / kCellHeight;                       // 36
constexpr uint32_t kCells = kMapColumns * kMapRows;

struct RegionHistogram {
  uint16_t luma[kBins];  // four blocks a macroblock
  uint16_t cb[kBins];    // one a macroblock
  uint16_t cr[kBins];
  // Luma blocks by activity (ActivityBin, 0 to 7), a count in each byte: a region holds at
  // most 14 x 4 blocks of the channel's every other segment, so a macroblock adds its four
  // at once.
  uint64_t texture;
  uint16_t macroblocks;
};
// A map cell's sums in one word, so that a macroblock adds to its cell at once: the DC
// coefficients of its luma blocks, of the chroma blocks added to it (each DC + 256, so that
// no field carries into the next: a cell holds at most 8 blocks), and their counts.
struct LevelMap {
  uint64_t cell[kCells];
};
constexpr uint32_t kDcBias = 256;
constexpr uint32_t kCbShift = 16;
constexpr uint32_t kCrShift = 32;
constexpr uint32_t kBlocksShift = 48;
constexpr uint32_t kChromaShift = 56;
struct FrameFeatures {
  RegionHistogram region[kMaxRegions];
  LevelMap map;
  uint32_t macroblocks;  // intact ones in the whole frame
  uint32_t rows;         // rows of the map the system's picture fills
  uint32_t regions;      // regions of the system's picture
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

// How busy a luma block is, from its first AC code (the codes start right after the 12 bits of
// DC, mode and class): no AC at all, or the size of the first coefficient sent, in 8 bins. The
// DC levels of two fine grey textures are alike; their first coefficients are not. Looked up
// by the code's first 8 bits: exact for the short codes (small coefficients, the end of the
// block), the longer ones taken by their first code of those bits.
struct ActivityBins {
  uint64_t count[256];  // a block's count in RegionHistogram::texture: 1 in its bin's byte
  ActivityBins() : count() {
    for (uint32_t p = 0; p < 256; ++p) {
      const dvvideo::VlcEntry e = dvvideo::VlcEntryAt(p << (dvvideo::kVlcIndexBits - 8));
      uint32_t bin = kBins / 2 - 1;  // the amplitude escape: a large coefficient
      if (e.length != 0 && e.skip == dvvideo::kEndOfBlock) {
        bin = 0;
      } else if (e.length != 0) {
        const int32_t a = e.amplitude < 0 ? -e.amplitude : e.amplitude;
        bin = a >= 9 ? 7 : a >= 6 ? 6 : a >= 4 ? 5 : static_cast<uint32_t>(a) + 1;  // 1..4
      }
      count[p] = uint64_t{1} << (8 * bin);
    }
  }
};

// A luma block's part of its macroblock's counts, from its first four bytes taken as one
// big-endian word: 9 bits of DC, the mode and class bits, then the first AC code.
inline void CountLuma(const uint8_t* dct, const ActivityBins& activity, RegionHistogram* r,
                      uint64_t* dcSum, uint64_t* texture) {
  const uint32_t w = (static_cast<uint32_t>(dct[0]) << 24) | (static_cast<uint32_t>(dct[1]) << 16) |
                     (static_cast<uint32_t>(dct[2]) << 8) | dct[3];
  ++r->luma[LumaBin(static_cast<uint8_t>(w >> 24))];
  *dcSum += (w >> 23) ^ kDcBias;                 // the DC + kDcBias: its sign bit flipped
  *texture += activity.count[(w >> 12) & 0xFF];  // by the first AC code's first 8 bits
}

inline uint32_t CellOf(uint32_t x, uint32_t y) {
  return (y / kCellHeight) * kMapColumns + x / kCellWidth;
}

// The map cells of a macroblock's luma blocks, by its shape (dv_macroblock_map.h).
void CellsOf(const MacroblockPlace& p, uint16_t cells[4]) {
  const auto at = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(CellOf(x, y)); };
  switch (p.shape) {
    case MacroblockShape::kWide:
      for (uint32_t k = 0; k < 4; ++k) cells[k] = at(p.x + 8 * k, p.y);
      return;
    case MacroblockShape::kPair:
      cells[0] = at(p.x, p.y);
      cells[1] = at(p.x + 8, p.y);
      cells[2] = cells[3] = cells[1];
      return;
    default:
      cells[0] = at(p.x, p.y);
      cells[1] = at(p.x + 8, p.y);
      cells[2] = at(p.x, p.y + 8);
      cells[3] = at(p.x + 8, p.y + 8);
      return;
  }
}

// The cells of every macroblock of the first DIF channel (by sequence * 135 + segment * 5 +
// macroblock), for each layout the picture decoder knows, worked out once. Each of them puts
// its first two luma blocks into one cell and its last two into one (the same or the next one
// across): a 4:1:1 macroblock of 32 x 8 spans two cells, the others lie inside one. A 4:2:2
// macroblock's two luma blocks lie in its first cell.
struct MacroblockCells {
  uint16_t first;
  uint16_t second;
};
constexpr uint32_t kChannelMacroblocks = dvdif::kSequences625 * dvdif::kVideoBlocksPerSequence;
struct LayoutCells {
  MacroblockCells of[kChannelMacroblocks];
  // Only the macroblocks of the segments Gather reads, placed as the picture decoder places
  // them (the first DIF channel's of a 4:2:2 picture).
  LayoutCells(dvvideo::DvChroma chroma, bool is625) : of() {
    constexpr uint32_t kPerSequence = dvdif::kVideoBlocksPerSequence;
    for (uint32_t n = 0; n < dvdif::Sequences(is625) * kPerSequence; ++n) {
      const uint32_t s = n / kPerSequence, segment = (n % kPerSequence) / kColumns;
      const uint32_t k = n % kColumns;
      if (segment % 2 != 0) continue;
      const MacroblockPlace place = chroma == dvvideo::DvChroma::k422
                                        ? dvvideo::PlaceMacroblock422(is625, 0, s, segment, k)
                                        : dvvideo::PlaceMacroblock(chroma, is625, s, segment, k);
      uint16_t cells[4];
      CellsOf(place, cells);
      of[n] = MacroblockCells{cells[0], cells[2]};
    }
  }
};
// Each layout's worked out when it is first met: a scan meets one.
template <dvvideo::DvChroma kChroma, bool kIs625>
const MacroblockCells* CellsOfLayout() {
  static const LayoutCells cells(kChroma, kIs625);
  return cells.of;
}
const MacroblockCells* CellTable(dvvideo::DvChroma chroma, bool is625) {
  using dvvideo::DvChroma;
  if (chroma == DvChroma::k422) {
    return is625 ? CellsOfLayout<DvChroma::k422, true>() : CellsOfLayout<DvChroma::k422, false>();
  }
  // 525/60 has no 4:2:0 layout.
  if (chroma == DvChroma::k420 && is625) return CellsOfLayout<DvChroma::k420, true>();
  return is625 ? CellsOfLayout<DvChroma::k411, true>() : CellsOfLayout<DvChroma::k411, false>();
}

// A luma block's DC + kDcBias, as the map's sums take it.
// The two's-complement DC + 256 is the 9-bit code with its sign bit flipped.
inline uint64_t BiasedDc(const uint8_t* b) {
  return static_cast<uint64_t>(((b[0] << 1) | (b[1] >> 7)) ^ kDcBias);
}

// Pair: a 4:2:2 macroblock, whose two luma blocks are in the first and third areas.
template <bool kPair>
inline void Count(const uint8_t* block, MacroblockCells place, const ActivityBins& activity,
                  RegionHistogram* r, LevelMap* map) {
  constexpr uint64_t kTwoBlocks = uint64_t{2} << kBlocksShift;
  const uint64_t chroma = (BiasedDc(block + kCbOffset) << kCbShift) |
                          (BiasedDc(block + kCrOffset) << kCrShift) | (uint64_t{1} << kChromaShift);
  uint64_t top = kTwoBlocks;
  uint64_t bottom = kTwoBlocks;
  uint64_t texture = 0;
  CountLuma(block + kLumaOffsets[0], activity, r, &top, &texture);
  if (kPair) {
    CountLuma(block + kLumaOffsets[2], activity, r, &top, &texture);
    map->cell[place.first] += top + chroma;
  } else {
    CountLuma(block + kLumaOffsets[1], activity, r, &top, &texture);
    CountLuma(block + kLumaOffsets[2], activity, r, &bottom, &texture);
    CountLuma(block + kLumaOffsets[3], activity, r, &bottom, &texture);
    if (place.second == place.first) {
      map->cell[place.first] += top + bottom + chroma;
    } else {
      map->cell[place.first] += top + chroma;
      map->cell[place.second] += bottom + chroma;
    }
  }
  r->texture += texture;
  ++r->cb[kChromaBins.of[block[kCbOffset]]];
  ++r->cr[kChromaBins.of[block[kCrOffset]]];
  ++r->macroblocks;
}

// The L1 distance of two histograms of kBins counts, each weighed by the other one's
// macroblocks. Counts of at most 4 x 27 and macroblock counts of at most 27: the products fit
// 16 bits.
#if defined(__SSE2__)
int32_t ScaledDistance(const uint16_t* a, int16_t na, const uint16_t* b, int16_t nb) {
  const __m128i wa = _mm_set1_epi16(nb);
  const __m128i wb = _mm_set1_epi16(na);
  __m128i sum = _mm_setzero_si128();
  for (uint32_t k = 0; k < kBins; k += 8) {
    const __m128i ca = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const __m128i d = _mm_sub_epi16(_mm_mullo_epi16(ca, wa), _mm_mullo_epi16(cb, wb));
    const __m128i magnitude = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(magnitude, _mm_set1_epi16(1)));
  }
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}
#else
int32_t ScaledDistance(const uint16_t* a, int16_t na, const uint16_t* b, int16_t nb) {
  int32_t sum = 0;
  for (uint32_t k = 0; k < kBins; ++k) {
    const int32_t d = a[k] * nb - b[k] * na;
    sum += d < 0 ? -d : d;
  }
  return sum;
}
#endif

// Half the L1 distance of two histograms normalised to their masses (perBlock entries a
// macroblock): the share of the mass that moved, 0 to 1.
double HistogramDistance(const uint16_t* a, uint32_t aBlocks, const uint16_t* b, uint32_t bBlocks,
                         uint32_t perBlock) {
  const int32_t sum =
      ScaledDistance(a, static_cast<int16_t>(aBlocks), b, static_cast<int16_t>(bBlocks));
  return static_cast<double>(sum) / (2.0 * perBlock * aBlocks * bBlocks);
}

// HistogramDistance of two activity histograms (RegionHistogram::texture).
double ActivityDistance(uint64_t a, uint32_t aBlocks, uint64_t b, uint32_t bBlocks,
                        uint32_t perBlock) {
  const int32_t na = static_cast<int32_t>(aBlocks);
  const int32_t nb = static_cast<int32_t>(bBlocks);
  int32_t sum = 0;
  for (uint32_t k = 0; k < 64; k += 8) {
    const int32_t d =
        static_cast<int32_t>((a >> k) & 0xFF) * nb - static_cast<int32_t>((b >> k) & 0xFF) * na;
    sum += d < 0 ? -d : d;
  }
  return static_cast<double>(sum) / (2.0 * perBlock * aBlocks * bBlocks);
}

// The sampling whose macroblock places the frame's picture has (4:2:2 for the wider families,
// whose first DIF channel is measured).
dvvideo::DvChroma SamplingOf(dvdif::System system, const uint8_t* frame) {
  if (system.family != dvdif::Family::kDv25) return dvvideo::DvChroma::k422;
  return dvvideo::ChromaOf(frame, system.is625);
}

// What a frame's features depend on, besides the system and the sampling: of every macroblock
// read, the bytes its features are taken from (ID, status, the first 4 bytes of each luma
// block, the first 2 of each chroma block), put side by side in three words; equal keys mean
// equal features. Taken while the features are gathered.
constexpr uint32_t kKeyWordsPerBlock = 3;
constexpr uint32_t kMaxKeyWords = kCells * kKeyWordsPerBlock;  // 100 Mb/s: one a cell
static_assert(dvdif::kSequences625 * (kSegmentsPerSequence / 2 + 1) * kColumns <= kCells,
              "the key of a 25 or 50 Mb/s frame fits");

template <typename Word>
inline uint64_t Bytes(const uint8_t* at) {
  Word w;
  std::memcpy(&w, at, sizeof(w));
  return w;
}
inline void KeyWordsOf(const uint8_t* block, uint64_t* words) {
  words[0] = Bytes<uint64_t>(block);  // ID, status and the first luma block's start
  words[1] = Bytes<uint32_t>(block + kLumaOffsets[1]) | Bytes<uint32_t>(block + kLumaOffsets[2])
                                                            << 32;
  words[2] = Bytes<uint32_t>(block + kLumaOffsets[3]) | Bytes<uint16_t>(block + kCbOffset) << 32 |
             Bytes<uint16_t>(block + kCrOffset) << 48;
}

// The first DIF channel only: in a 50 Mb/s frame it holds every other 24-line half of each
// region, which is enough to tell shots apart. keyWords takes the frame's key words.
template <bool kPair>
void GatherOf(bool is625, dvvideo::DvChroma chroma, const uint8_t* frame, FrameFeatures* out,
              uint64_t* keyWords) {
  std::memset(out, 0, sizeof(*out));
  const uint32_t sequences = dvdif::Sequences(is625);
  const MacroblockCells* places = CellTable(chroma, is625);
  static const ActivityBins activity;
  out->rows = (is625 ? 576 : 480) / kCellHeight;
  out->regions = sequences * kColumns;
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
      const MacroblockCells* place =
          places + s * dvdif::kVideoBlocksPerSequence + segment * kColumns;
      for (uint32_t k = 0; k < kColumns; ++k, block += dvdif::kBlockSize) {
        KeyWordsOf(block, keyWords);
        keyWords += kKeyWordsPerBlock;
        if (!Intact(block)) continue;
        Count<kPair>(block, place[k], activity, regions[k], &out->map);
        ++intact;
      }
    }
  }
  out->macroblocks = intact;
}
// 100 Mb/s frames: the same map of 45 x 36 cells and 60 regions over the larger picture, so
// that its cells and the move search cover the same share of the picture as at 625/50: cells of
// 32 x 30 samples at 1080/50i, 28.4 x 30 at 1080/60i, 21.3 x 20 at 720p. The DIF channels hold
// about four macroblocks a cell at 1080 lines, 1.7 at 720; one of them is read for each cell
// (the first of the frame whose centre lies in it), a sample as the 25 and 50 Mb/s layouts
// take, at twice their work. Macroblocks in no picture (the last two sequences of each channel
// of a 50 Hz 720-line frame) are never read.
// A 100 Mb/s macroblock: Y0..Y3 in 10 bytes each, Cr0, Cr1 in 10, Cb0, Cb1 in 8 (the upper
// chroma blocks are read).
constexpr uint32_t kHdLumaOffsets[4] = {4, 14, 24, 34};
constexpr uint32_t kHdCrOffset = 44;
constexpr uint32_t kHdCbOffset = 64;
constexpr uint32_t kHdRegionColumns = kMapColumns / kColumns;        // 9 cells
constexpr uint32_t kHdRegionRows = kMapRows / dvdif::kSequences625;  // 3 cells
constexpr uint32_t kHdRegions = kColumns * dvdif::kSequences625;
struct HdRead {
  uint32_t offset;  // of the macroblock's DIF block in the frame
  uint16_t cell;
  uint16_t region;
};
static_assert(dvvideo::kMaxHd720Macroblocks <= dvvideo::kMaxHd1080Macroblocks,
              "one room for the places of both layouts");
struct HdReads {
  uint32_t count = 0;
  HdRead read[kCells];
  explicit HdReads(dvdif::System system) {
    const bool is625 = system.is625;
    const bool lines720 = system.family == dvdif::Family::kHd720;
    std::unique_ptr<dvvideo::HdMacroblockPlace[]> owned(
        new dvvideo::HdMacroblockPlace[dvvideo::kMaxHd1080Macroblocks]);
    const dvvideo::HdMacroblockPlace* places = owned.get();
    if (lines720) {
      dvvideo::PlaceHd720Macroblocks(is625, owned.get());
    } else {
      dvvideo::PlaceHd1080Macroblocks(is625, owned.get());
    }
    const uint32_t macroblocks =
        lines720 ? dvvideo::Hd720Macroblocks(is625) : dvvideo::Hd1080Macroblocks(is625);
    const uint32_t width = lines720 ? dvvideo::kHd720Width : dvvideo::Hd1080Width(is625);
    const uint32_t height = lines720 ? dvvideo::kHd720Height : dvvideo::kHd1080Height;
    bool taken[kCells] = {};
    for (uint32_t n = 0; n < macroblocks; ++n) {
      const dvvideo::HdMacroblockPlace& p = places[n];
      if (!p.shown) continue;
      const uint32_t cx = p.x + (p.wide ? 16u : 8u);
      const uint32_t cy = p.y + (p.wide ? 4u : 8u);
      const uint32_t column = cx * kMapColumns / width;
      const uint32_t row = cy * kMapRows / height;
      const uint32_t cell = row * kMapColumns + column;
      if (taken[cell]) continue;
      taken[cell] = true;
      const uint32_t s = n / dvdif::kVideoBlocksPerSequence;
      const uint32_t index = dvdif::VideoBlockIndex(n % dvdif::kVideoBlocksPerSequence);
      read[count++] = HdRead{
          s * dvdif::kSequenceSize + index * dvdif::kBlockSize, static_cast<uint16_t>(cell),
          static_cast<uint16_t>((row / kHdRegionRows) * kColumns + column / kHdRegionColumns)};
    }
  }
};
template <dvdif::Family kFamily, bool kIs625>
const HdReads* HdReadsOfLayout() {
  static const HdReads reads(dvdif::System{kIs625, kFamily});
  return &reads;
}
// The reads of a 100 Mb/s system, worked out when it is first met; null for the others.
const HdReads* HdReadsOf(dvdif::System system) {
  using dvdif::Family;
  if (system.family == Family::kHd1080) {
    return system.is625 ? HdReadsOfLayout<Family::kHd1080, true>()
                        : HdReadsOfLayout<Family::kHd1080, false>();
  }
  if (system.family == Family::kHd720) {
    return system.is625 ? HdReadsOfLayout<Family::kHd720, true>()
                        : HdReadsOfLayout<Family::kHd720, false>();
  }
  return nullptr;
}

inline void HdKeyWordsOf(const uint8_t* block, uint64_t* words) {
  words[0] = Bytes<uint64_t>(block);  // ID, status and the first luma block's start
  words[1] = Bytes<uint32_t>(block + kHdLumaOffsets[1]) | Bytes<uint32_t>(block + kHdLumaOffsets[2])
                                                              << 32;
  words[2] = Bytes<uint32_t>(block + kHdLumaOffsets[3]) |
             Bytes<uint16_t>(block + kHdCbOffset) << 32 |
             Bytes<uint16_t>(block + kHdCrOffset) << 48;
}

void GatherHd(const HdReads& reads, const uint8_t* frame, FrameFeatures* out, uint64_t* keyWords) {
  std::memset(out, 0, sizeof(*out));
  out->rows = kMapRows;
  out->regions = kHdRegions;
  static const ActivityBins activity;
  uint32_t intact = 0;
  for (uint32_t i = 0; i < reads.count; ++i, keyWords += kKeyWordsPerBlock) {
    const HdRead& at = reads.read[i];
    const uint8_t* block = frame + at.offset;
    HdKeyWordsOf(block, keyWords);
    if (!Intact(block)) continue;
    RegionHistogram* r = &out->region[at.region];
    uint64_t sum = uint64_t{4} << kBlocksShift;
    uint64_t texture = 0;
    for (uint32_t k = 0; k < 4; ++k)
      CountLuma(block + kHdLumaOffsets[k], activity, r, &sum, &texture);
    out->map.cell[at.cell] += sum | (BiasedDc(block + kHdCbOffset) << kCbShift) |
                              (BiasedDc(block + kHdCrOffset) << kCrShift) |
                              (uint64_t{1} << kChromaShift);
    r->texture += texture;
    ++r->cb[kChromaBins.of[block[kHdCbOffset]]];
    ++r->cr[kChromaBins.of[block[kHdCrOffset]]];
    ++r->macroblocks;
    ++intact;
  }
  out->macroblocks = intact;
}

bool HdSameWords(const HdReads& reads, const uint8_t* frame, const uint64_t* words) {
  for (uint32_t i = 0; i < reads.count; ++i, words += kKeyWordsPerBlock) {
    uint64_t mine[kKeyWordsPerBlock];
    HdKeyWordsOf(frame + reads.read[i].offset, mine);
    if (((mine[0] ^ words[0]) | (mine[1] ^ words[1]) | (mine[2] ^ words[2])) != 0) return false;
  }
  return true;
}

void Gather(dvdif::System system, dvvideo::DvChroma chroma, const uint8_t* frame,
            FrameFeatures* out, uint64_t* keyWords) {
  if (const HdReads* reads = HdReadsOf(system)) {
    GatherHd(*reads, frame, out, keyWords);
  } else if (system.family != dvdif::Family::kDv25) {
    GatherOf<true>(system.is625, chroma, frame, out, keyWords);
  } else {
    GatherOf<false>(system.is625, chroma, frame, out, keyWords);
  }
}

double HistogramShare(uint32_t lumaBlocks, const FrameFeatures& a, const FrameFeatures& b,
                      double* textureShare) {
  const uint32_t regions = a.regions;
  double total = 0;
  double texture = 0;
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
    texture += ActivityDistance(ra.texture, ra.macroblocks, rb.texture, rb.macroblocks, lumaBlocks);
    ++used;
  }
  *textureShare = used == 0 ? 0 : texture / used;
  return used == 0 ? 0 : total / (3.0 * used);
}

constexpr uint32_t kTail = 8;

// The map as levels: luma, and chroma weighed a quarter (each component), a cell without a block
// taking the mean of its neighbours that have one.
struct Levels {
  // kNoCell, 0: where a hole's missing neighbours point; and past the picture's cells, 0s that
  // a row's last lanes read (ZeroTail).
  int16_t luma[kCells + kTail];
  int16_t cb[kCells + kTail];
  int16_t cr[kCells + kTail];
};
constexpr uint16_t kNoCell = kCells;

// 65536 / n, so that the means need no division.
constexpr int32_t kReciprocal[9] = {0, 65536, 32768, 21845, 16384, 13107, 10923, 9362, 8192};
inline int16_t Mean(int32_t sum, uint32_t count) {
  return static_cast<int16_t>((sum * kReciprocal[count]) >> 16);
}

// The mean of a cell's field at shift, from its sum of count values each biased by kDcBias.
inline int16_t FieldMean(uint64_t cell, uint32_t shift, uint32_t count) {
  const int32_t sum = static_cast<int32_t>((cell >> shift) & 0xFFFF);
  return Mean(sum - static_cast<int32_t>(kDcBias * count), count);
}

// Mean(sum, n) as one 16-bit product's high half: (sum * scale) * reciprocal / 65536, with the
// reciprocals of 1 and 2 taken as 16384 and the sum scaled up instead (sums of one or two
// blocks are small enough for it).
struct MeanFactors {
  int16_t scale;
  int16_t reciprocal;
};
constexpr MeanFactors FactorsOf(uint32_t n) {
  return n == 0   ? MeanFactors{0, 0}
         : n <= 2 ? MeanFactors{static_cast<int16_t>(4 / n), 16384}
                  : MeanFactors{1, static_cast<int16_t>(kReciprocal[n])};
}
inline int16_t ProductMean(int16_t sum, int16_t scale, int16_t reciprocal) {
  return static_cast<int16_t>(
      (static_cast<int32_t>(static_cast<int16_t>(sum * scale)) * reciprocal) >> 16);
}

// A layout's map when every block the map reads is intact, worked out once: how many blocks
// each cell sums, the factors of their means, and the cells that stay holes with their
// neighbours that do not. The map of such a frame needs no look-up per cell.
struct FillPlan {
  uint32_t layout;  // PlanLayout; 0 until made
  uint32_t cells;
  uint16_t counts[kCells];  // as in the cell words: luma blocks | chroma blocks << 8
  int16_t lumaScale[kCells];
  int16_t lumaReciprocal[kCells];
  int16_t chromaScale[kCells];
  int16_t chromaReciprocal[kCells];
  struct Hole {
    uint16_t cell;
    uint16_t neighbour[4];  // kNoCell for none
    MeanFactors factors;
  };
  uint32_t holes;
  Hole hole[kCells];
  // Where holes are many (every other cell of 4:2:0), all cells at once instead: a hole takes
  // the mean of the neighbours whose masks are set, the others keep their level.
  bool stencil;
  int16_t fromLeft[kCells];
  int16_t fromRight[kCells];
  int16_t fromAbove[kCells];
  int16_t fromBelow[kCells];
  int16_t keep[kCells];
  MeanFactors holeFactors[kCells];
};
// The levels before their holes are filled, a row of 0s before and after them, for the
// stencil's neighbours above the first row and below the last.
struct PlainLevels {
  static constexpr uint32_t kMargin = kMapColumns + 3;
  int16_t luma[kMargin + kCells + kMargin];
  int16_t cb[kMargin + kCells + kMargin];
  int16_t cr[kMargin + kCells + kMargin];
};
uint32_t PlanLayout(dvdif::System system, dvvideo::DvChroma chroma) {
  if (system.family == dvdif::Family::kHd1080) return 64 + (system.is625 ? 1u : 0u);
  if (system.family == dvdif::Family::kHd720) return 66 + (system.is625 ? 1u : 0u);
  const bool pair = system.family != dvdif::Family::kDv25;
  return 1 + (static_cast<uint32_t>(chroma) << 2) + (system.is625 ? 2u : 0u) + (pair ? 1u : 0u);
}

// How many luma and chroma blocks each cell of a layout sums when all are intact.
void CountBlocks(bool is625, dvvideo::DvChroma chroma, bool pair, uint8_t* luma,
                 uint8_t* chromaBlocks) {
  const MacroblockCells* places = CellTable(chroma, is625);
  constexpr uint32_t kPerSequence = dvdif::kVideoBlocksPerSequence;
  for (uint32_t n = 0; n < dvdif::Sequences(is625) * kPerSequence; ++n) {
    if (((n % kPerSequence) / kColumns) % 2 != 0) continue;  // the segments Gather reads
    const MacroblockCells& p = places[n];
    luma[p.first] += 2;
    ++chromaBlocks[p.first];
    if (pair) continue;
    luma[p.second] += 2;
    if (p.second != p.first) ++chromaBlocks[p.second];
  }
}

// The plan's holes: the cells without a luma block, with those of their neighbours that have.
void PlanHoles(uint32_t rows, const uint8_t* luma, FillPlan* plan) {
  plan->holes = 0;
  for (uint32_t c = 0; c < rows * kMapColumns; ++c) {
    plan->keep[c] = -1;
    plan->fromLeft[c] = plan->fromRight[c] = plan->fromAbove[c] = plan->fromBelow[c] = 0;
    plan->holeFactors[c] = FactorsOf(0);
    if (luma[c] != 0) continue;
    const uint32_t x = c % kMapColumns, y = c / kMapColumns;
    FillPlan::Hole& h = plan->hole[plan->holes++];
    h.cell = static_cast<uint16_t>(c);
    uint32_t n = 0;
    const auto take = [&](bool inside, uint32_t at) {
      if (inside && luma[at] != 0) h.neighbour[n++] = static_cast<uint16_t>(at);
    };
    take(x > 0, c - 1);
    take(x + 1 < kMapColumns, c + 1);
    take(y > 0, c - kMapColumns);
    take(y + 1 < rows, c + kMapColumns);
    h.factors = FactorsOf(n);
    for (uint32_t k = n; k < 4; ++k) h.neighbour[k] = kNoCell;
    const auto mask = [&](bool inside, uint32_t at) {
      return static_cast<int16_t>(inside && luma[at] != 0 ? -1 : 0);
    };
    plan->keep[c] = 0;
    plan->fromLeft[c] = mask(x > 0, c - 1);
    plan->fromRight[c] = mask(x + 1 < kMapColumns, c + 1);
    plan->fromAbove[c] = mask(y > 0, c - kMapColumns);
    plan->fromBelow[c] = mask(y + 1 < rows, c + kMapColumns);
    plan->holeFactors[c] = h.factors;
  }
  plan->stencil = plan->holes * 4 > rows * kMapColumns;
}

void MakePlan(dvdif::System system, dvvideo::DvChroma chroma, FillPlan* plan) {
  const HdReads* hd = HdReadsOf(system);
  const uint32_t rows = hd != nullptr ? kMapRows : (system.is625 ? 576 : 480) / kCellHeight;
  plan->layout = PlanLayout(system, chroma);
  plan->cells = rows * kMapColumns;
  uint8_t luma[kCells] = {};
  uint8_t chromaBlocks[kCells] = {};
  if (hd != nullptr) {
    for (uint32_t i = 0; i < hd->count; ++i) {
      luma[hd->read[i].cell] += 4;
      ++chromaBlocks[hd->read[i].cell];
    }
  } else {
    CountBlocks(system.is625, chroma, system.family != dvdif::Family::kDv25, luma, chromaBlocks);
  }
  for (uint32_t c = 0; c < plan->cells; ++c) {
    plan->counts[c] = static_cast<uint16_t>(luma[c] | chromaBlocks[c] << 8);
    plan->lumaScale[c] = FactorsOf(luma[c]).scale;
    plan->lumaReciprocal[c] = FactorsOf(luma[c]).reciprocal;
    plan->chromaScale[c] = FactorsOf(chromaBlocks[c]).scale;
    plan->chromaReciprocal[c] = FactorsOf(chromaBlocks[c]).reciprocal;
  }
  PlanHoles(rows, luma, plan);
}

// Fill for a frame whose cells hold what the plan says; false (the levels half made) when one
// does not.
// A hole's level from its neighbours' in plain (the mean of those the masks keep), or the
// cell's own.
void FillHoles(const PlainLevels& plain, const FillPlan& plan, Levels* out) {
  constexpr int kAbove = static_cast<int>(kMapColumns);
  const auto field = [&plan](const int16_t* from, int16_t* to) {
    for (uint32_t c = 0; c < plan.cells; ++c) {
      const int16_t* at = from + PlainLevels::kMargin + c;
      const auto sum = static_cast<int16_t>(
          (at[-1] & plan.fromLeft[c]) + (at[1] & plan.fromRight[c]) +
          (at[-kAbove] & plan.fromAbove[c]) + (at[kAbove] & plan.fromBelow[c]));
      to[c] = static_cast<int16_t>(
          (at[0] & plan.keep[c]) |
          ProductMean(sum, plan.holeFactors[c].scale, plan.holeFactors[c].reciprocal));
    }
  };
  field(plain.luma, out->luma);
  field(plain.cb, out->cb);
  field(plain.cr, out->cr);
}

// Fill for a frame whose cells hold what the plan says; false (the levels half made) when one
// does not. plain: room for the levels before the holes are filled.
bool FillByPlan(const LevelMap& m, const FillPlan& plan, PlainLevels* plain, Levels* out) {
  int16_t* luma = out->luma;
  int16_t* cb = out->cb;
  int16_t* cr = out->cr;
  if (plan.stencil) {
    luma = plain->luma + PlainLevels::kMargin;
    cb = plain->cb + PlainLevels::kMargin;
    cr = plain->cr + PlainLevels::kMargin;
  }
  uint16_t differ = 0;
  for (uint32_t c = 0; c < plan.cells; ++c) {
    const uint64_t cell = m.cell[c];
    const uint16_t counts = static_cast<uint16_t>(cell >> kBlocksShift);
    differ |= static_cast<uint16_t>(counts ^ plan.counts[c]);
    // The biases: kDcBias times the luma blocks, and times the chroma blocks.
    const auto lumaBias = static_cast<uint16_t>(counts << 8);
    const auto chromaBias = static_cast<uint16_t>(counts & 0xFF00);
    const auto y = static_cast<int16_t>(static_cast<uint16_t>(cell) - lumaBias);
    const auto u = static_cast<int16_t>(static_cast<uint16_t>(cell >> kCbShift) - chromaBias);
    const auto v = static_cast<int16_t>(static_cast<uint16_t>(cell >> kCrShift) - chromaBias);
    luma[c] = ProductMean(y, plan.lumaScale[c], plan.lumaReciprocal[c]);
    cb[c] = ProductMean(u, plan.chromaScale[c], plan.chromaReciprocal[c]);
    cr[c] = ProductMean(v, plan.chromaScale[c], plan.chromaReciprocal[c]);
  }
  if (differ != 0) return false;
  if (plan.stencil) {
    // The margins are 0s (their masks are 0 too; they are read all the same).
    for (int16_t* field : {plain->luma, plain->cb, plain->cr}) {
      std::memset(field, 0, PlainLevels::kMargin * sizeof(int16_t));
      std::memset(field + PlainLevels::kMargin + plan.cells, 0,
                  (PlainLevels::kMargin + kCells - plan.cells) * sizeof(int16_t));
    }
    FillHoles(*plain, plan, out);
    return true;
  }
  out->luma[kNoCell] = out->cb[kNoCell] = out->cr[kNoCell] = 0;
  for (uint32_t k = 0; k < plan.holes; ++k) {
    const FillPlan::Hole& h = plan.hole[k];
    const auto sum = [&h](const int16_t* field) {
      return static_cast<int16_t>(field[h.neighbour[0]] + field[h.neighbour[1]] +
                                  field[h.neighbour[2]] + field[h.neighbour[3]]);
    };
    out->luma[h.cell] = ProductMean(sum(out->luma), h.factors.scale, h.factors.reciprocal);
    out->cb[h.cell] = ProductMean(sum(out->cb), h.factors.scale, h.factors.reciprocal);
    out->cr[h.cell] = ProductMean(sum(out->cr), h.factors.scale, h.factors.reciprocal);
  }
  return true;
}

void Fill(const LevelMap& m, uint32_t rows, Levels* out) {
  const uint32_t cells = rows * kMapColumns;
  int16_t held[kCells];  // -1 where the cell has a block, else 0
  uint32_t holes = 0;
  for (uint32_t c = 0; c < cells; ++c) {
    const uint64_t cell = m.cell[c];
    const uint32_t blocks = static_cast<uint32_t>(cell >> kBlocksShift) & 0xFF;
    const uint32_t chroma = static_cast<uint32_t>(cell >> kChromaShift);
    out->luma[c] = FieldMean(cell, 0, blocks);
    out->cb[c] = FieldMean(cell, kCbShift, chroma);
    out->cr[c] = FieldMean(cell, kCrShift, chroma);
    held[c] = static_cast<int16_t>(-static_cast<int32_t>(blocks != 0));
    holes += static_cast<uint32_t>(blocks == 0);
  }
  if (holes == 0) return;
  // A cell without a block: the mean of the means of its neighbours that have one.
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < kMapColumns; ++x) {
      const uint32_t c = y * kMapColumns + x;
      if (held[c] != 0) continue;
      int32_t l = 0, u = 0, v = 0, n = 0;
      const auto take = [&](bool inside, uint32_t neighbour) {
        const uint32_t at = inside ? neighbour : c;  // c itself is a hole: it adds nothing
        const int32_t mask = held[at];
        l += out->luma[at] & mask;
        u += out->cb[at] & mask;
        v += out->cr[at] & mask;
        n -= mask;
      };
      take(x > 0, c - 1);
      take(x + 1 < kMapColumns, c + 1);
      take(y > 0, c - kMapColumns);
      take(y + 1 < rows, c + kMapColumns);
      out->luma[c] = Mean(l, static_cast<uint32_t>(n));
      out->cb[c] = Mean(u, static_cast<uint32_t>(n));
      out->cr[c] = Mean(v, static_cast<uint32_t>(n));
    }
  }
}

// Mean absolute level difference of b's cells and a's moved by (dx, dy) cells, over b's cells
// inside the margins that any move keeps within the map. The distances stop, as kBeyond, once
// their sum is past limit: a move that far off is not the best one.
constexpr int kShiftX = 4;  // cells: 64 samples
constexpr int kShiftY = 3;  // 48 lines
constexpr int32_t kBeyond = INT32_MAX;
#if defined(__SSE2__)
// Sums of weights[i] x |a[i] - b[i]| over a row of count values, eight at a time: the lanes
// past count weigh 0 (they read the next row's first values, or the tail of 0s).
class RowDistance {
 public:
  RowDistance(int count, int16_t weight) : count_(count) {
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i last = _mm_set1_epi16(static_cast<int16_t>(count - (count - 1) / 8 * 8));
    full_ = _mm_set1_epi16(weight);
    last_ = _mm_and_si128(full_, _mm_cmplt_epi16(lanes, last));
  }
  __m128i Add(__m128i sum, const int16_t* a, const int16_t* b) const {
    int x = 0;
    for (; x + 8 < count_; x += 8) sum = _mm_add_epi32(sum, Lanes(a + x, b + x, full_));
    return _mm_add_epi32(sum, Lanes(a + x, b + x, last_));
  }
  static int32_t Total(__m128i sum) {
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
  }

 private:
  static __m128i Lanes(const int16_t* a, const int16_t* b, __m128i weights) {
    const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    const __m128i magnitude = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    return _mm_madd_epi16(magnitude, weights);
  }
  int count_;
  __m128i full_;
  __m128i last_;
};
#endif

int32_t ShiftedDistance(const Levels& a, const Levels& b, int rows, int dx, int dy, int32_t limit) {
  const int columns = static_cast<int>(kMapColumns);
  int32_t sum = 0;
#if defined(__SSE2__)
  const RowDistance luma(columns - 2 * kShiftX, 4);
  const RowDistance chroma(columns - 2 * kShiftX, 1);
#endif
  for (int y = kShiftY; y < rows - kShiftY; ++y) {
    const int at = (y + dy) * columns + dx + kShiftX;
    const int bt = y * columns + kShiftX;
#if defined(__SSE2__)
    __m128i row = luma.Add(_mm_setzero_si128(), a.luma + at, b.luma + bt);
    row = chroma.Add(row, a.cb + at, b.cb + bt);
    row = chroma.Add(row, a.cr + at, b.cr + bt);
    sum += RowDistance::Total(row);
#else
    int32_t row = 0;
    for (int x = 0; x < columns - 2 * kShiftX; ++x) {
      row += 4 * std::abs(a.luma[at + x] - b.luma[bt + x]) + std::abs(a.cb[at + x] - b.cb[bt + x]) +
             std::abs(a.cr[at + x] - b.cr[bt + x]);
    }
    sum += row;
#endif
    if (sum > limit) return kBeyond;
  }
  return sum;
}

// Luma only, on the map halved both ways (cells of 32 x 32), for moves of whole coarse cells.
constexpr uint32_t kCoarseColumns = kMapColumns / 2;  // 22
constexpr uint32_t kCoarseRows = kMapRows / 2;        // 18
constexpr int kCoarseShift = 2;                       // 64 samples or lines
int32_t CoarseDistance(const int16_t* a, const int16_t* b, int rows, int dx, int dy,
                       int32_t limit) {
  const int columns = static_cast<int>(kCoarseColumns);
  int32_t sum = 0;
#if defined(__SSE2__)
  const RowDistance levels(columns - 2 * kCoarseShift, 1);
#endif
  for (int y = kCoarseShift; y < rows - kCoarseShift; ++y) {
    const int16_t* ar = a + (y + dy) * columns + dx + kCoarseShift;
    const int16_t* br = b + y * columns + kCoarseShift;
#if defined(__SSE2__)
    sum += RowDistance::Total(levels.Add(_mm_setzero_si128(), ar, br));
#else
    for (int x = 0; x < columns - 2 * kCoarseShift; ++x) sum += std::abs(ar[x] - br[x]);
#endif
    if (sum > limit) return kBeyond;
  }
  return sum;
}
void Coarsen(const Levels& l, int rows, int16_t* out) {
  for (int y = 0; y < rows; ++y) {
    const int16_t* top = l.luma + 2 * y * static_cast<int>(kMapColumns);
    const int16_t* bottom = top + kMapColumns;
    for (uint32_t x = 0; x < kCoarseColumns; ++x) {
      out[y * static_cast<int>(kCoarseColumns) + static_cast<int>(x)] = static_cast<int16_t>(
          (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]) >> 2);
    }
  }
}

// Everything the difference needs of one frame, worked out once per frame: a scan compares
// each frame with the one before and then with the one after it.
struct FrameKey {
  bool held;  // false until a frame was kept (zero-initialised)
  uint32_t system;
  dvvideo::DvChroma chroma;
  uint64_t words[kMaxKeyWords];
};
struct PreparedFrame {
  FrameFeatures features;
  Levels levels;
  int16_t coarse[kCoarseColumns * kCoarseRows + kTail];
  FrameKey key;  // of the frame prepared
};

// plan: the last layout's, made again for another one.
void Prepare(dvdif::System system, dvvideo::DvChroma chroma, const uint8_t* frame,
             PreparedFrame* out, FillPlan* plan, PlainLevels* plain) {
  out->key.held = true;
  out->key.system = dvdif::WordOf(system);
  out->key.chroma = chroma;
  Gather(system, chroma, frame, &out->features, out->key.words);
  if (plan->layout != PlanLayout(system, chroma)) MakePlan(system, chroma, plan);
  if (!FillByPlan(out->features.map, *plan, plain, &out->levels)) {
    Fill(out->features.map, out->features.rows, &out->levels);
  }
  const uint32_t rows = out->features.rows;
  Coarsen(out->levels, static_cast<int>(rows / 2), out->coarse);
  // The rows' last lanes read past the picture's cells.
  for (uint32_t k = 0; k < kTail; ++k) {
    out->levels.luma[rows * kMapColumns + k] = out->levels.cb[rows * kMapColumns + k] =
        out->levels.cr[rows * kMapColumns + k] = 0;
    out->coarse[rows / 2 * kCoarseColumns + k] = 0;
  }
}

// The level maps' difference after the best global move of up to 64 samples and 48 lines:
// camera motion is taken out, a new arrangement of alike levels stays. The move is sought on
// the coarse map first, then among the fine moves around it.
double SpatialDistance(const PreparedFrame& a, const PreparedFrame& b) {
  const int rows = static_cast<int>(a.features.rows);
  const int coarseRows = rows / 2;
  // No move first: the camera mostly stands or moves little, and the moves past it stop as
  // soon as they are worse. The first best move in this order is the one taken.
  const int32_t still = CoarseDistance(a.coarse, b.coarse, coarseRows, 0, 0, kBeyond);
  int32_t coarseBest = kBeyond;
  int bx = 0, by = 0;
  for (int dy = -kCoarseShift; dy <= kCoarseShift; ++dy) {
    for (int dx = -kCoarseShift; dx <= kCoarseShift; ++dx) {
      const int32_t d = dx == 0 && dy == 0 ? still
                                           : CoarseDistance(a.coarse, b.coarse, coarseRows, dx, dy,
                                                            std::min(still, coarseBest));
      if (d < coarseBest) coarseBest = d, bx = dx, by = dy;
    }
  }
  // The fine moves around it, the one it stands for first.
  int32_t best = kBeyond;
  for (int k = 0; k < 10; ++k) {
    const int dx = 2 * bx + (k == 0 ? 0 : (k - 1) % 3 - 1);
    const int dy = 2 * by + (k == 0 ? 0 : (k - 1) / 3 - 1);
    if (k == 5) continue;  // the one it stands for, taken first
    if (dx < -kShiftX || dx > kShiftX || dy < -kShiftY || dy > kShiftY) continue;
    best = std::min(best, ShiftedDistance(a.levels, b.levels, rows, dx, dy, best));
  }
  const int cells = (rows - 2 * kShiftY) * (static_cast<int>(kMapColumns) - 2 * kShiftX);
  return static_cast<double>(best) / (4.0 * cells);
}

// Whether the frame's key words are those of the key, read until the first that differs.
bool SameWords(bool is625, const uint8_t* frame, const uint64_t* words) {
  for (uint32_t s = 0; s < dvdif::Sequences(is625); ++s) {
    for (uint32_t segment = 0; segment < kSegmentsPerSequence; segment += 2) {
      const uint8_t* block = dvdif::Block(frame, s, dvdif::VideoBlockIndex(segment * kColumns));
      for (uint32_t k = 0; k < kColumns; ++k, block += dvdif::kBlockSize) {
        uint64_t mine[kKeyWordsPerBlock];
        KeyWordsOf(block, mine);
        if (((mine[0] ^ words[0]) | (mine[1] ^ words[1]) | (mine[2] ^ words[2])) != 0) return false;
        words += kKeyWordsPerBlock;
      }
    }
  }
  return true;
}

bool Matches(dvdif::System system, dvvideo::DvChroma chroma, const uint8_t* frame,
             const FrameKey& key) {
  if (!key.held || key.system != dvdif::WordOf(system) || key.chroma != chroma) return false;
  if (const HdReads* reads = HdReadsOf(system)) return HdSameWords(*reads, frame, key.words);
  return SameWords(system.is625, frame, key.words);
}

}  // namespace

// The later frame of the last comparison, which a scan's next comparison takes as its earlier
// one.
struct ComparisonCache {
  PreparedFrame frames[2];
  FillPlan plan;
  PlainLevels plain;
  uint32_t later;  // the slot of the last later frame
};

namespace {

// The weights of the shares beside the level change (in DC units): a cut that replaces every
// region's histogram adds as much as a level change of 40.
constexpr double kHistogramWeight = 40;
constexpr double kTextureWeight = 40;

}  // namespace

namespace {

// The terms from two prepared frames.
Terms TermsOf(dvdif::System system, const PreparedFrame& a, const PreparedFrame& b) {
  Terms t;
  t.blank = (a.features.macroblocks == 0) != (b.features.macroblocks == 0);
  const bool pair = system.family == dvdif::Family::kDv50;
  const uint32_t lumaBlocks = pair ? 2 : 4;
  t.histogram = HistogramShare(lumaBlocks, a.features, b.features, &t.texture);
  t.spatial = SpatialDistance(a, b);
  return t;
}

// With the later frame of the cache's last comparison taken again when it is this earlier one.
Terms TermsWith(ComparisonCache* cache, dvdif::System system, const uint8_t* earlier,
                const uint8_t* later) {
  const dvvideo::DvChroma earlierChroma = SamplingOf(system, earlier);
  const dvvideo::DvChroma laterChroma = SamplingOf(system, later);
  const uint32_t kept = cache->later;
  uint32_t ia = kept;
  if (!Matches(system, earlierChroma, earlier, cache->frames[kept].key)) {
    ia = 1 - kept;
    Prepare(system, earlierChroma, earlier, &cache->frames[ia], &cache->plan, &cache->plain);
  }
  const uint32_t ib = 1 - ia;
  Prepare(system, laterChroma, later, &cache->frames[ib], &cache->plan, &cache->plain);
  cache->later = ib;
  return TermsOf(system, cache->frames[ia], cache->frames[ib]);
}

}  // namespace

namespace {

// Left uninitialised but for what says nothing is kept yet: most of it is written before it is
// read, and zeroing it all would cost a scan's first comparison more than the comparison.
ComparisonCache* NewCache() {
  auto* cache = new (std::nothrow) ComparisonCache;
  if (cache == nullptr) return nullptr;
  cache->frames[0].key.held = cache->frames[1].key.held = false;
  cache->plan.layout = 0;
  cache->later = 0;
  return cache;
}

}  // namespace

FrameComparer::FrameComparer() = default;
FrameComparer::~FrameComparer() = default;
void FrameComparer::CacheDeleter::operator()(ComparisonCache* cache) const { delete cache; }

bool FrameComparer::Measure(dvdif::System system, const uint8_t* earlier, const uint8_t* later,
                            dvcompare::Terms* out) {
  // One comparison at a time uses the cache; one that comes in meanwhile (another thread) works
  // on its own.
  if (!busy_.exchange(true, std::memory_order_acquire)) {
    // Taken at the first comparison: most decoders never scan.
    if (cache_ == nullptr) cache_.reset(NewCache());
    const bool kept = cache_ != nullptr;
    if (kept) *out = TermsWith(cache_.get(), system, earlier, later);
    busy_.store(false, std::memory_order_release);
    if (kept) return true;
  }
  std::unique_ptr<ComparisonCache, CacheDeleter> own(NewCache());
  if (own == nullptr) return false;
  *out = TermsWith(own.get(), system, earlier, later);
  return true;
}

bool FrameComparer::Difference(dvdif::System system, const uint8_t* earlier, const uint8_t* later,
                               uint32_t* difference) {
  dvcompare::Terms t;
  if (!Measure(system, earlier, later, &t)) return false;
  *difference = DifferenceOf(t);
  return true;
}

Terms FrameTerms(dvdif::System system, const uint8_t* earlier, const uint8_t* later) {
  FrameComparer comparer;
  dvcompare::Terms t;
  static_cast<void>(comparer.Measure(system, earlier, later, &t));  // zero terms without memory
  return t;
}

uint32_t FrameDifference(dvdif::System system, const uint8_t* earlier, const uint8_t* later) {
  return DifferenceOf(FrameTerms(system, earlier, later));
}

uint32_t DifferenceOf(const Terms& t) {
  // A frame without a single intact video block (blank tape, zeros) has nothing in common
  // with a picture.
  if (t.blank) return kLargestDifference;
  const double d =
      1000.0 * (t.spatial + kHistogramWeight * t.histogram + kTextureWeight * t.texture);
  return d >= kLargestDifference ? kLargestDifference : static_cast<uint32_t>(d);
}

}  // namespace dvcompare
