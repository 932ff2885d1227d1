// The decoder object: construction, destruction, raw frame reads, the file and the buffers.
#include "decoder/tav_raw_dv_decode_impl.h"

#include <cstdint>

#include "video/cadence_plan.h"
#include "video/read_ahead.h"

CTavRawDvDecodeImpl::CTavRawDvDecodeImpl()
    : file(nullptr),
      audioSourceParam(),
      detectThread(nullptr),
      watchThread(nullptr),
      runFlag(0),
      notifySink(nullptr),
      detectStatus(0),
      notifyThread(nullptr),
      frameRateMode(TAV_FRAMERATE_NATIVE),
      repeatPattern(TAV_REPEAT_PATTERN_NONE),
      pulldownPhase(-1) {}

// The file object goes before everything else the decoder holds; the members then follow in
// reverse order of declaration (the scene lists, the converter, the pulldown and audio
// buffers), and last the frame reader (engine, count tables, its buffers).
CTavRawDvDecodeImpl::~CTavRawDvDecodeImpl() {
  StopReadAhead();
  StopAndAwaitSceneDetect();
  if (file != nullptr) {
    delete file;
    file = nullptr;
  }
}

void CTavRawDvDecodeImpl::Release() { delete this; }

bool CTavRawDvDecodeImpl::LocateFrame(int64_t frameNumber, TavFrameSpan* span) const {
  return LocateDvFrame(frameIndex.get(), frameSize, frameNumber, span);
}

bool LocateDvFrame(const CTavFrameIndex* frameIndex, uint32_t frameSize, int64_t frameNumber,
                   TavFrameSpan* span) {
  if (frameIndex == nullptr) {
    // A file object made without an index (a test's) is cut into frames from its start.
    if (frameNumber < 0 || (frameSize != 0 && frameNumber > INT64_MAX / frameSize)) return false;
    span->offset = frameNumber * static_cast<int64_t>(frameSize);
    span->size = frameSize;
    return true;
  }
  // A frame number whose byte offset cannot be formed names no frame: it must not wrap round
  // to the offset of some real frame.
  return frameIndex->Locate(frameNumber, frameSize, span);
}

uint32_t CTavRawDvDecodeImpl::ReadFrame(int64_t frameNumber, uint8_t* buffer) {
  if (file == nullptr) return TAV_E_READ;
  return ReadDvFrame(*file, frameIndex.get(), frameSize, frameNumber, buffer);
}

uint32_t ReadDvFrame(CTavFile& file, const CTavFrameIndex* frameIndex, uint32_t frameSize,
                     int64_t frameNumber, uint8_t* buffer) {
  TavFrameSpan span;
  if (!LocateDvFrame(frameIndex, frameSize, frameNumber, &span) || !file.IsFileOpened()) {
    return TAV_E_READ;
  }
  // A frame of another size is of another system: the buffer is sized for the probe's.
  if (span.size != frameSize) return TAV_E_ENGINE_SYSTEM_MISMATCH;
  uint32_t bytesRead = 0;
  if (file.Read(buffer, frameSize, &bytesRead, nullptr, kTavFileOriginBegin, span.offset) != 0) {
    return TAV_E_READ;
  }
  return TAV_OK;
}

uint32_t CTavRawDvDecodeImpl::IndexFile() {
  std::shared_ptr<const CTavFrameIndex> built;
  const uint32_t rc = TavBuildFrameIndex(file, &built);
  if (rc != kTavIndexOk) return rc;
  frameIndex = std::move(built);
  return TAV_OK;
}

uint32_t CTavRawDvDecodeImpl::ReadRawFrame(int64_t frameNumber, uint8_t* buffer) {
  return ReadFrame(frameNumber, buffer);
}

uint32_t CTavRawDvDecodeImpl::OpenFile() {
  if (file == nullptr) return TAV_E_NO_FILE_OBJECT;
  if (file->IsFileOpened()) return TAV_OK;
  if (file->OpenFile() != 0) return TAV_E_OPEN;
  // The name may lead to another file now; one that cannot be indexed keeps the old index
  // (its frames then read as they can).
  static_cast<void>(IndexFile());
  return TAV_OK;
}

void CTavRawDvDecodeImpl::CloseFile() {
  StopReadAhead();
  if (file != nullptr) file->CloseFile();
}

uint32_t CTavRawDvDecodeImpl::ReleaseBuffers(uint32_t kind, uint32_t release) {
  if (release != 1) return TAV_OK;
  const bool video = kind == 0 || kind == 1;
  const bool audio = kind == 0 || kind == 2;
  if (video) {
    StopReadAhead();
    frameBuffer.ReleaseBuffer();
    earlierFrameBuffer.ReleaseBuffer();
    probeBuffer.ReleaseBuffer();
  }
  if (audio) {
    ReleaseAudioCache();
    audioReadBuffer.ReleaseBuffer();
    audioConvertBuffer.ReleaseBuffer();
    static_cast<void>(audioConverter.ReleaseBuffer());  // releasing cannot fail in a way to report
  }
  if (video) {
    pulldownFrameBuffer.ReleaseBuffer();
    firstFieldBuffer.ReleaseBuffer();
    secondFieldBuffer.ReleaseBuffer();
  }
  return TAV_OK;
}
