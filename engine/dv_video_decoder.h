// The picture of a DV frame in the engine's pixel formats (TAV_PIXEL_FORMAT 1..6, 8, 9): our
// DV25 decoder writes planes, which our conversions turn into the format asked for. One object
// serves one thread at a time.
#ifndef TAVDV_ENGINE_DV_VIDEO_DECODER_H_
#define TAVDV_ENGINE_DV_VIDEO_DECODER_H_

#include <cstdint>
#include <memory>

#include "engine/dv_picture_decoder.h"
#include "platform/tav_dv_engine.h"

namespace dvvideo {

constexpr uint32_t kWidth = 720;
inline uint32_t Height(bool is625) { return is625 ? 576u : 480u; }
// The stored picture of the system: 720 x 480 or 576 (25 and 50 Mb/s), 1280 or 1440 x 1080
// (100 Mb/s 1080-line).
uint32_t Width(dvdif::System system);
uint32_t Height(dvdif::System system);

// Bytes of a decoded picture in the format (tight rows), or 0 for a format that the decoder
// does not produce (7 and unknown codes).
uint32_t PictureSize(uint32_t pixelFormat, dvdif::System system);
inline uint32_t PictureSize(uint32_t pixelFormat, bool is625) {
  return PictureSize(pixelFormat, dvdif::Dv25(is625));
}

// What concealment filled in one picture.
struct ConcealCounts {
  uint32_t lost = 0;          // macroblocks lost or degraded, and concealed
  uint32_t fromPrevious = 0;  // of them, taken from the frame before
};

class CDvVideoDecoder {
 public:
  // threads: threads that share one frame's decode; 0 picks them by the machine's cores. No
  // thread starts before the first decode.
  explicit CDvVideoDecoder(int threads);
  ~CDvVideoDecoder();
  CDvVideoDecoder(const CDvVideoDecoder&) = delete;
  CDvVideoDecoder& operator=(const CDvVideoDecoder&) = delete;

  // Decodes a frame of FrameSize(system) bytes (already checked to be a DV frame of that
  // system; 25, 50 or 100 Mb/s 1080-line) into dest, PictureSize(pixelFormat, system) bytes,
  // top-down with tight rows, converted by ConvertPlanes (dv_pixel_convert.h: BT.601 or BT.709,
  // limited range, DV's chroma positions, 4:2:0 of 4:1:1 field by field). 625/50 4:2:0 pictures are
  // decoded straight into I420/YV12 destinations. *concealed is set when damage was concealed.
  // Codes: 0; TAV_E_ENGINE_MEMORY (no plane buffer); TAV_E_ENGINE_PIXEL_FORMAT.
  uint32_t Decode(const uint8_t* frame, dvdif::System system, uint32_t pixelFormat, uint8_t* dest,
                  bool* concealed) {
    ConcealCounts counts;
    return Decode(frame, system, ChromaOf(frame, system), pixelFormat, dest, nullptr, concealed,
                  &counts);
  }
  uint32_t Decode(const uint8_t* frame, bool is625, uint32_t pixelFormat, uint8_t* dest,
                  bool* concealed) {
    return Decode(frame, dvdif::Dv25(is625), pixelFormat, dest, concealed);
  }
  // The same in the sampling chroma (ChromaOf, unless the frame's headers are damaged), lost
  // and degraded macroblocks taken from history's frame before (history may be null) where that
  // frame has them intact, lost ones without that help from their neighbours (dv_conceal.h);
  // *counts says how many.
  uint32_t Decode(const uint8_t* frame, dvdif::System system, DvChroma chroma, uint32_t pixelFormat,
                  uint8_t* dest, ITavDvFrameHistory* history, bool* concealed,
                  ConcealCounts* counts);

  // Only decodes (no conversion): 0 or TAV_E_ENGINE_MEMORY.
  uint32_t DecodeOnly(const uint8_t* frame, dvdif::System system, bool* concealed);
  uint32_t DecodeOnly(const uint8_t* frame, bool is625, bool* concealed) {
    return DecodeOnly(frame, dvdif::Dv25(is625), concealed);
  }

 private:
  // The plane buffer holds the system's planes (grown on first need).
  static bool PreparePlanes(std::unique_ptr<uint8_t[]>* planes, size_t* capacity,
                            dvdif::System system);
  static DvPlaneTargets PlaneTargets(uint8_t* planes, dvdif::System system, DvChroma chroma);
  void Conceal(dvdif::System system, DvChroma chroma, const DvPlaneTargets& targets,
               ITavDvFrameHistory* history, ConcealCounts* counts);

  CDvPictureDecoder picture_;
  std::unique_ptr<uint8_t[]> planes_;  // Y, Cb, Cr of the picture, on first use
  size_t planesCapacity_ = 0;
  // The frame before, decoded when the picture has lost macroblocks (on first need).
  std::unique_ptr<uint8_t[]> referencePlanes_;
  size_t referenceCapacity_ = 0;
  uint8_t lost_[kMaxMacroblocks];           // MacroblockState of the picture being decoded
  uint8_t referenceLost_[kMaxMacroblocks];  // of the frame before
};

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_VIDEO_DECODER_H_
