// Frame decoding: segments to blocks to planes, one DIF sequence per task.
#include "engine/dv_picture_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform/tav_worker_pool.h"
#include "engine/dv_dif.h"
#include "engine/dv_idct.h"
#include "engine/dv_frame_header.h"
#include "engine/dv_hd_picture_decoder.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_noise_check.h"
#include "engine/dv_segment_decoder.h"
#include "engine/dv_worker_pool.h"

namespace dvvideo {
namespace {

constexpr uint8_t kGrey = 128;
// Stands in for a misplaced block: a section type that is not video makes it unusable.
const uint8_t kLostBlock[dvdif::kBlockSize] = {0xff, 0xff, 0xff, 0xff};
constexpr uint32_t kMaxThreads = 4;
constexpr uint32_t kPerSequence = kMacroblocksPerSequence;
static_assert(kPerSequence == dvdif::kVideoBlocksPerSequence, "a macroblock a video block");

struct FrameJob {
  const uint8_t* frame;
  dvdif::System system;
  DvChroma chroma;
  DvPlaneTargets targets;
  uint8_t* concealedMap;
  const MacroblockPlace* places;  // every macroblock's place, by sequence * 135 + k * 5 + j
  std::atomic<bool> concealed;
};

// The places of the macroblocks of the three layouts, worked out once.
const MacroblockPlace* Places(DvChroma chroma, bool is625) {
  struct Layouts {
    MacroblockPlace ntsc[10 * kPerSequence];
    MacroblockPlace pal420[12 * kPerSequence];
    MacroblockPlace pal411[12 * kPerSequence];
    Layouts() {
      for (uint32_t n = 0; n < 12 * kPerSequence; ++n) {
        const uint32_t s = n / kPerSequence, k = (n % kPerSequence) / 5, j = n % 5;
        if (s < 10) ntsc[n] = PlaceMacroblock(DvChroma::k411, false, s, k, j);
        pal420[n] = PlaceMacroblock(DvChroma::k420, true, s, k, j);
        pal411[n] = PlaceMacroblock(DvChroma::k411, true, s, k, j);
      }
    }
  };
  static const Layouts layouts;
  if (!is625) return layouts.ntsc;
  return chroma == DvChroma::k420 ? layouts.pal420 : layouts.pal411;
}

// The places of a 50 Mb/s frame's macroblocks, both channels, by sequence * 135 + k * 5 + j
// with the second channel's sequences after the first's.
const MacroblockPlace* Places422(bool is625) {
  struct Layouts {
    MacroblockPlace ntsc[20 * kPerSequence];
    MacroblockPlace pal[24 * kPerSequence];
    Layouts() {
      for (uint32_t n = 0; n < 24 * kPerSequence; ++n) {
        const uint32_t s = n / kPerSequence, k = (n % kPerSequence) / 5, j = n % 5;
        if (s < 20) ntsc[n] = PlaceMacroblock422(false, s / 10, s % 10, k, j);
        pal[n] = PlaceMacroblock422(true, s / 12, s % 12, k, j);
      }
    }
  };
  static const Layouts layouts;
  return is625 ? layouts.pal : layouts.ntsc;
}

void Fill(uint8_t* at, uint32_t stride, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) std::memset(at + y * stride, kGrey, width);
}

void Transform(const DecodedBlock& block, uint8_t* out, ptrdiff_t stride) {
  if (!block.acPresent) {
    IdctDcOnly(block.coefficients[0], out, stride);
  } else {
    Idct(block.mode)(block.coefficients, out, stride);
  }
}

// Two blocks, at once where the machine can and both need the full transform of one mode.
void TransformPair(const DecodedBlock& a, uint8_t* outA, ptrdiff_t strideA, const DecodedBlock& b,
                   uint8_t* outB, ptrdiff_t strideB) {
  if (a.acPresent && b.acPresent && a.mode == b.mode) {
    if (const IdctPairFunction pair = IdctPair(a.mode)) {
      pair(a.coefficients, outA, strideA, b.coefficients, outB, strideB);
      return;
    }
  }
  Transform(a, outA, strideA);
  Transform(b, outB, strideB);
}

// The 4x16 chroma column of a right-edge macroblock from its 8x8 block.
void TransformEdgeChroma(const DecodedBlock& block, uint8_t* out, uint32_t stride) {
  uint8_t square[64];
  Transform(block, square, 8);
  for (uint32_t r = 0; r < 8; ++r) {
    std::memcpy(out + r * stride, square + r * 8, 4);
    std::memcpy(out + (r + 8) * stride, square + r * 8 + 4, 4);
  }
}

// A 4:2:2 macroblock: Y0 and Y1 from the first and third areas, Cr and Cb 8x8 beside them.
void WritePair(const DecodedMacroblock& mb, MacroblockPlace place, const DvPlaneTargets& t) {
  const uint32_t ys = t.yStride;
  const uint32_t cs = t.cStride;
  uint8_t* y = t.y + place.y * ys + place.x;
  uint8_t* cr = t.cr + place.y * cs + place.x / 2;
  uint8_t* cb = t.cb + place.y * cs + place.x / 2;
  if (mb.unusable) {
    Fill(y, ys, 16, 8);
    Fill(cr, cs, 8, 8);
    Fill(cb, cs, 8, 8);
    return;
  }
  TransformPair(mb.blocks[0], y, ys, mb.blocks[2], y + 8, ys);
  TransformPair(mb.blocks[4], cr, cs, mb.blocks[5], cb, cs);
}

void WriteMacroblock(const DecodedMacroblock& mb, MacroblockPlace place, const DvPlaneTargets& t) {
  const uint32_t ys = t.yStride;
  const uint32_t cs = t.cStride;
  if (place.shape == MacroblockShape::kPair) {
    WritePair(mb, place, t);
    return;
  }
  uint8_t* y = t.y + place.y * ys + place.x;
  if (place.shape == MacroblockShape::kWide) {
    uint8_t* cr = t.cr + place.y * cs + place.x / 4;
    uint8_t* cb = t.cb + place.y * cs + place.x / 4;
    if (mb.unusable) {
      Fill(y, ys, 32, 8);
      Fill(cr, cs, 8, 8);
      Fill(cb, cs, 8, 8);
      return;
    }
    TransformPair(mb.blocks[0], y, ys, mb.blocks[1], y + 8, ys);
    TransformPair(mb.blocks[2], y + 16, ys, mb.blocks[3], y + 24, ys);
    TransformPair(mb.blocks[4], cr, cs, mb.blocks[5], cb, cs);
    return;
  }
  const bool edge = place.shape == MacroblockShape::kEdge;
  uint8_t* cr = edge ? t.cr + place.y * cs + place.x / 4 : t.cr + (place.y / 2) * cs + place.x / 2;
  uint8_t* cb = edge ? t.cb + place.y * cs + place.x / 4 : t.cb + (place.y / 2) * cs + place.x / 2;
  const uint32_t chromaWidth = edge ? 4 : 8;
  const uint32_t chromaHeight = edge ? 16 : 8;
  if (mb.unusable) {
    Fill(y, ys, 16, 16);
    Fill(cr, cs, chromaWidth, chromaHeight);
    Fill(cb, cs, chromaWidth, chromaHeight);
    return;
  }
  TransformPair(mb.blocks[0], y, ys, mb.blocks[1], y + 8, ys);
  TransformPair(mb.blocks[2], y + 8 * ys, ys, mb.blocks[3], y + 8 * ys + 8, ys);
  if (edge) {
    TransformEdgeChroma(mb.blocks[4], cr, cs);
    TransformEdgeChroma(mb.blocks[5], cb, cs);
  } else {
    TransformPair(mb.blocks[4], cr, cs, mb.blocks[5], cb, cs);
  }
}

// The DIF blocks of segment k of a sequence. A block out of its place (a dropout that left
// another block's bytes, or a different sequence) is lost, and its bytes lend no space to the
// others of the segment.
void SegmentBlocks(const FrameJob& job, uint32_t sequence, uint32_t k,
                   const uint8_t* blocks[kMacroblocksPerSegment]) {
  const uint32_t perChannel = dvdif::Sequences(job.system.is625);
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    const uint32_t number = k * kMacroblocksPerSegment + j;
    blocks[j] = dvdif::Block(job.frame, sequence, dvdif::VideoBlockIndex(number));
    if (dvdif::SequenceOf(blocks[j]) != sequence % perChannel ||
        dvdif::BlockNumberOf(blocks[j]) != number) {
      blocks[j] = kLostBlock;
    }
  }
}

// What became of a decoded macroblock whose picture is written at place.
MacroblockState StateOf(const DecodedMacroblock& mb, const MacroblockPlace& place,
                        const DvPlaneTargets& targets) {
  if (mb.unusable) return MacroblockState::kLost;
  // Codes read from noise may all be valid; the picture they make is not.
  uint32_t withAc = 0;
  for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) {
    withAc |= mb.blocks[b].acPresent ? 1u << b : 0u;
  }
  if (LooksLikeNoise(targets, place, withAc)) return MacroblockState::kLost;
  for (const DecodedBlock& b : mb.blocks) {
    if (b.damaged) return MacroblockState::kDegraded;
  }
  return MacroblockState::kIntact;
}

void DecodeSequence(void* context, uint32_t sequence) {
  FrameJob& job = *static_cast<FrameJob*>(context);
  bool concealed = false;
  DecodedMacroblock mbs[kMacroblocksPerSegment];
  for (uint32_t k = 0; k < kSegmentsPerSequence; ++k) {
    const uint8_t* blocks[kMacroblocksPerSegment];
    SegmentBlocks(job, sequence, k, blocks);
    DecodeSegment(blocks, mbs);
    for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
      const uint32_t n = sequence * kPerSequence + k * kMacroblocksPerSegment + j;
      WriteMacroblock(mbs[j], job.places[n], job.targets);
      const MacroblockState state = StateOf(mbs[j], job.places[n], job.targets);
      concealed |= state != MacroblockState::kIntact;
      if (job.concealedMap != nullptr) job.concealedMap[n] = static_cast<uint8_t>(state);
    }
  }
  if (concealed) job.concealed.store(true, std::memory_order_relaxed);
}

void DecodeHdSequence(void* context, uint32_t sequence) {
  FrameJob& job = *static_cast<FrameJob*>(context);
  if (DecodeHd1080Sequence(job.frame, job.system.is625, sequence, job.targets, job.concealedMap)) {
    job.concealed.store(true, std::memory_order_relaxed);
  }
}

void DecodeHd720Sequence(void* context, uint32_t sequence) {
  FrameJob& job = *static_cast<FrameJob*>(context);
  if (DecodeHd720Sequence(job.frame, job.system.is625, sequence, job.targets, job.concealedMap)) {
    job.concealed.store(true, std::memory_order_relaxed);
  }
}

using SequenceDecoder = void (*)(void* context, uint32_t sequence);

SequenceDecoder SequenceDecoderOf(dvdif::Family family) {
  if (family == dvdif::Family::kHd1080) return DecodeHdSequence;
  if (family == dvdif::Family::kHd720) return DecodeHd720Sequence;
  return DecodeSequence;
}

}  // namespace

const MacroblockPlace* MacroblockPlaces(DvChroma chroma, bool is625) {
  return chroma == DvChroma::k422 ? Places422(is625) : Places(chroma, is625);
}

const MacroblockPlace* MacroblockPlaces(dvdif::System system, DvChroma chroma) {
  if (system.family == dvdif::Family::kHd1080) return Hd1080Places(system.is625);
  if (system.family == dvdif::Family::kHd720) return Hd720Places(system.is625);
  return MacroblockPlaces(chroma, system.is625);
}

bool HeaderChroma(const uint8_t* frame, dvdif::System system, DvChroma* chroma) {
  if (system.family != dvdif::Family::kDv25) {  // 50 and 100 Mb/s: 4:2:2 alone
    *chroma = DvChroma::k422;
    return true;
  }
  if (!system.is625) {
    *chroma = DvChroma::k411;
    return true;
  }
  const dvheader::HeaderReading header = dvheader::ReadHeaders(frame, true);
  if (!header.found || !header.is625) return false;
  *chroma = header.apt != 0 ? DvChroma::k411 : DvChroma::k420;
  return true;
}

DvChroma ChromaOf(const uint8_t* frame, dvdif::System system) {
  DvChroma chroma = DvChroma::k420;
  return HeaderChroma(frame, system, &chroma) ? chroma : DvChroma::k420;
}

CDvPictureDecoder::CDvPictureDecoder(int threads) : threads_(threads) {}

CDvPictureDecoder::~CDvPictureDecoder() = default;

uint32_t CDvPictureDecoder::HelperThreads() const { return pool_ ? pool_->Helpers() : 0; }

void CDvPictureDecoder::StartPool() {
  uint32_t threads =
      threads_ > 0 ? static_cast<uint32_t>(threads_) : std::min(kMaxThreads, TavAvailableCores());
  threads = std::min(threads, dvdif::kSequences625);
  // When the system refuses the helpers, none: the caller's thread decodes alone.
  while (!pool_) {
    try {
      pool_.reset(new (std::nothrow) CDvWorkerPool(threads - 1));
    } catch (const std::system_error&) {
      pool_.reset();
    }
    if (!pool_ && threads == 1) return;
    if (!pool_) threads = 1;
  }
}

bool CDvPictureDecoder::Decode(const uint8_t* frame, dvdif::System system,
                               const DvPlaneTargets& targets, uint8_t* concealedMap) {
  return Decode(frame, system, ChromaOf(frame, system), targets, concealedMap);
}

bool CDvPictureDecoder::Decode(const uint8_t* frame, dvdif::System system, DvChroma chroma,
                               const DvPlaneTargets& targets, uint8_t* concealedMap) {
  if (!pool_) StartPool();
  const MacroblockPlace* places = MacroblockPlaces(system, chroma);
  FrameJob job{frame, system, chroma, targets, concealedMap, places, {false}};
  const uint32_t sequences = dvdif::Sequences(system);
  const SequenceDecoder decode = SequenceDecoderOf(system.family);
  if (pool_) {
    pool_->Run(decode, &job, sequences);
  } else {
    for (uint32_t s = 0; s < sequences; ++s) decode(&job, s);
  }
  return job.concealed.load();
}

}  // namespace dvvideo
