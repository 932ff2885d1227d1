// A read-ahead worker's frame reader (see read_ahead_worker.h).
#include "video/read_ahead_worker.h"

#include <new>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "video/pulldown.h"

// Decodes video frames on behalf of a read-ahead, using an engine, buffers and copied stream
// fields of its own and sharing the file object and the frame index. Make yields a complete worker
// or null. DecodeVideoFrame then either decodes the native frame directly, which reads through
// ReadFrame, or first maps a film frame to native frame numbers.
std::unique_ptr<CReadAheadWorker> CReadAheadWorker::Make(const CVideoReadAhead::Stream& stream) {
  std::unique_ptr<CReadAheadWorker> worker(new (std::nothrow) CReadAheadWorker(stream));
  if (worker == nullptr) return nullptr;
  // One engine thread a worker: the workers are already one a core.
  worker->engine = CreateSingleThreadTavDvEngine();
  if (worker->engine == nullptr) return nullptr;
  if (stream.cadencePlan != nullptr) {
    // Unlike the nothrow allocation above, this new can throw; catching bad_alloc gives the same
    // null result, and the unique_ptr frees the half-built worker.
    try {
      worker->cadencePlan_.reset(new CTavCadencePlan(*stream.cadencePlan));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return worker;
}

// The file is held by reference and must outlive the worker; the shared pointer keeps the frame
// index alive.
CReadAheadWorker::CReadAheadWorker(const CVideoReadAhead::Stream& stream)
    : file_(*stream.file),
      frameIndex_(stream.frameIndex),
      removePulldown_(stream.frameRateMode == TAV_FRAMERATE_REMOVE_PULLDOWN),
      pulldownPhase_(stream.pulldownPhase) {
  // Inherited fields cannot go in the initializer list. DecodeOneFrame sizes its buffer from
  // frameSize.
  is625 = stream.is625;
  frameSize = stream.frameSize;
  frameCount = stream.frameCount;
  streamParam = stream.streamParam;
}

uint32_t CReadAheadWorker::ReadFrame(int64_t frameNumber, uint8_t* buffer) {
  return ReadDvFrame(file_, frameIndex_.get(), frameSize, frameNumber, buffer);
}

uint32_t CReadAheadWorker::DecodeVideoFrame(int64_t frameNumber, uint8_t* buffer,
                                            uint32_t* bufferSize, uint32_t* pixelFormat,
                                            uint32_t* decodeInfo) {
  // Fixed at construction: a later change of the stream's frame rate mode does not reach this
  // worker.
  if (!removePulldown_) {
    return DecodeOneFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
  }
  int64_t first = -1;
  int64_t second = -1;
  MapPulldown(cadencePlan_.get(), pulldownPhase_, frameNumber, &first, &second);
  const PulldownBuffers buffers{pulldownPicture_, firstField_, secondField_};
  return DecodeFilmFrame(*this, first, second, buffers, buffer, bufferSize, pixelFormat,
                         decodeInfo);
}
