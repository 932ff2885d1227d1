// The picture of a 25, 50 or 100 Mb/s 1080-line frame: every video segment decoded, inverse
// transformed and written to planes, the DIF sequences shared by the caller's thread and its
// helper threads (by default up to three).
//
// Damage is concealed deterministically, so the same bytes always give the same picture:
//   - a block whose codes in its own area run past its 64th coefficient keeps its DC and loses
//     its AC coefficients (a flat block of its mean);
//   - in a video segment where codes break (in a block's own area or in the free space of
//     others), the blocks whose codes go on in the free space of other blocks (which the broken
//     codes leave in doubt) keep only what their own area holds;
//   - a macroblock whose DIF block is not a video block in its place (section type, sequence
//     and block number) or whose status (STA) reports an uncorrected error is painted neutral
//     grey (Y, Cb and Cr 128), and so is one whose picture only noise makes (dv_noise_check.h).
// Each sets the concealed result and marks the macroblock in the map (MacroblockState), for
// the caller to conceal further (dv_conceal.h).
#ifndef TAVDV_ENGINE_DV_PICTURE_DECODER_H_
#define TAVDV_ENGINE_DV_PICTURE_DECODER_H_

#include <cstdint>
#include <memory>

#include "engine/dv_dif.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_planes.h"

namespace dvvideo {

class CDvWorkerPool;

// What became of a macroblock, as the decoder's map tells it.
enum class MacroblockState : uint8_t {
  kIntact = 0,
  kDegraded = 1,  // decoded from what could be read (codes broke): its DC, or its own area
  kLost = 2,      // nothing of it could be read, or only noise (grey)
};

// The chroma sampling of a frame: 4:2:2 for 50 and 100 Mb/s; 4:1:1 for 525/60 and for 625/50 with a
// nonzero APT in the DIF header (SMPTE 314M), 4:2:0 for 625/50 with APT 0 (IEC 61834).
// The APT is read from the intact header blocks (HeaderChroma: false when a 625/50 frame has
// none; ChromaOf then takes 4:2:0).
bool HeaderChroma(const uint8_t* frame, dvdif::System system, DvChroma* chroma);
DvChroma ChromaOf(const uint8_t* frame, dvdif::System system);
inline DvChroma ChromaOf(const uint8_t* frame, bool is625) {
  return ChromaOf(frame, dvdif::Dv25(is625));
}

// Macroblocks of a frame (1350 or 1620 a DIF channel), indexed sequence * 135 + segment * 5 +
// macroblock, the sequences of the channels one after the other.
inline uint32_t MacroblockCount(dvdif::System system) {
  return dvdif::Sequences(system) * kMacroblocksPerSequence;
}
inline uint32_t MacroblockCount(bool is625) { return MacroblockCount(dvdif::Dv25(is625)); }
// The most any frame holds (of the largest frame's DIF sequences).
constexpr uint32_t kMaxMacroblocks =
    dvdif::kMaxFrameSize / dvdif::kSequenceSize * kMacroblocksPerSequence;

// Every macroblock's place in the picture of a frame of the sampling, by that index.
const MacroblockPlace* MacroblockPlaces(DvChroma chroma, bool is625);
// The same for a frame of any system (the 1080-line shuffle for 100 Mb/s 1080-line frames).
const MacroblockPlace* MacroblockPlaces(dvdif::System system, DvChroma chroma);

class CDvPictureDecoder {
 public:
  // threads: threads that share one frame (the caller counts as one); 0 picks one per
  // processor the process may run on, at most four.
  explicit CDvPictureDecoder(int threads);
  ~CDvPictureDecoder();
  CDvPictureDecoder(const CDvPictureDecoder&) = delete;
  CDvPictureDecoder& operator=(const CDvPictureDecoder&) = delete;

  // Decodes a frame of FrameSize(system) bytes into planes of ChromaOf(frame, system)'s layout
  // and returns true when something was concealed. concealedMap (may be null) receives one
  // MacroblockState per macroblock. When helper threads cannot be started, the caller's thread
  // decodes alone.
  bool Decode(const uint8_t* frame, dvdif::System system, const DvPlaneTargets& targets,
              uint8_t* concealedMap = nullptr);
  // The same in a sampling the caller chose (a frame whose headers are damaged).
  bool Decode(const uint8_t* frame, dvdif::System system, DvChroma chroma,
              const DvPlaneTargets& targets, uint8_t* concealedMap);
  bool Decode(const uint8_t* frame, bool is625, const DvPlaneTargets& targets,
              uint8_t* concealedMap = nullptr) {
    return Decode(frame, dvdif::Dv25(is625), targets, concealedMap);
  }

  // Helper threads started so far (0 before the first decode).
  uint32_t HelperThreads() const;

 private:
  void StartPool();

  int threads_;
  std::unique_ptr<CDvWorkerPool> pool_;  // created on the first decode
};

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_PICTURE_DECODER_H_
