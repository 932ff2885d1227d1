// What one read-ahead worker decodes with: a frame reader of its own (a single-threaded engine,
// its frame buffers, the stream fields as the host's decoder had them when the read-ahead
// started), the film frame map under pulldown removal, and the host's file object, read at
// absolute positions only (its reads keep no position, so threads may share it).
#ifndef TAVDV_VIDEO_READ_AHEAD_WORKER_H_
#define TAVDV_VIDEO_READ_AHEAD_WORKER_H_

#include <cstdint>
#include <memory>

#include "decoder/dv_frame.h"
#include "platform/tav_file.h"
#include "platform/tav_frame_index.h"
#include "platform/tav_memory.h"
#include "video/cadence_plan.h"
#include "video/read_ahead.h"

class CReadAheadWorker final : public CDvFrame {
 public:
  // Null when its engine or its copy of the cadence map cannot be made.
  static std::unique_ptr<CReadAheadWorker> Make(const CVideoReadAhead::Stream& stream);

  // GetVideoFrame as the host's thread runs it without read-ahead: a native frame, or a film
  // frame under pulldown removal.
  [[nodiscard]] uint32_t DecodeVideoFrame(int64_t frameNumber, uint8_t* buffer,
                                          uint32_t* bufferSize, uint32_t* pixelFormat,
                                          uint32_t* decodeInfo);
  [[nodiscard]] uint32_t ReadFrame(int64_t frameNumber, uint8_t* buffer) override;

 private:
  explicit CReadAheadWorker(const CVideoReadAhead::Stream& stream);

  CTavFile& file_;
  const std::shared_ptr<const CTavFrameIndex> frameIndex_;
  const bool removePulldown_;
  const int32_t pulldownPhase_;
  std::unique_ptr<CTavCadencePlan> cadencePlan_;
  TavMemory pulldownPicture_;
  TavMemory firstField_;
  TavMemory secondField_;
};

#endif  // TAVDV_VIDEO_READ_AHEAD_WORKER_H_
