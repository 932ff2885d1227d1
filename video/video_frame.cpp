// One frame read from the file and decoded by the engine, the host's video request, and the
// engine's check of the file's first frame.
#include "decoder/tav_raw_dv_decode_impl.h"
#include "video/pulldown.h"

namespace {

// The frames before the one a request decodes, read from the file when the engine asks for
// them (a damaged frame), into a buffer of the frame reader's own.
class CEarlierFrames final : public ITavDvFrameHistory {
 public:
  CEarlierFrames(CDvFrame& reader, int64_t frameNumber)
      : reader_(reader), frameNumber_(frameNumber) {}

  const uint8_t* EarlierFrame(uint32_t back) override {
    if (back == 0 || frameNumber_ < static_cast<int64_t>(back)) return nullptr;
    uint8_t* frame = nullptr;
    if (!reader_.earlierFrameBuffer.Initialize(&frame, reader_.frameSize, 16)) return nullptr;
    reader_.earlierFrameBuffer.Clear();
    if (reader_.ReadFrame(frameNumber_ - back, frame) != TAV_OK) return nullptr;
    return frame;
  }

 private:
  CDvFrame& reader_;
  const int64_t frameNumber_;
};

}  // namespace

uint32_t CDvFrame::DecodeOneFrame(int64_t frameNumber, uint8_t* buffer, uint32_t* bufferSize,
                                  uint32_t* pixelFormat, uint32_t* decodeInfo) {
  uint8_t* frame = nullptr;
  if (!frameBuffer.Initialize(&frame, frameSize, 16)) return TAV_E_MEMORY;
  frameBuffer.Clear();
  const uint32_t read = ReadFrame(frameNumber, frame);
  // A frame of the other system is told apart from one that cannot be read.
  if (read == TAV_E_ENGINE_SYSTEM_MISMATCH) return read;
  if (read != TAV_OK) return TAV_E_VIDEO_READ;

  if (pixelFormat != nullptr && *pixelFormat == TAV_PIXEL_RAW_DV) {
    // The engine only validates the frame; its bytes go to the host unchanged, and only into
    // a buffer that holds all of them.
    const uint32_t result =
        engine->DecodeFrame(frame, nullptr, &frameSize, nullptr, pixelFormat, decodeInfo);
    if (result != TAV_OK) return result;
    if (buffer == nullptr || bufferSize == nullptr || *bufferSize < frameSize ||
        !TavMemory::Copy(buffer, *bufferSize, frame, frameSize)) {
      return TAV_E_BUFFER_TOO_SMALL;
    }
    return TAV_OK;
  }
  // The frames before are part of the request, never a cache: the picture is the same in any
  // order of requests, with or without read-ahead.
  CEarlierFrames earlier(*this, frameNumber);
  return engine->DecodeFrameWithHistory(frame, &earlier, buffer, &frameSize, bufferSize,
                                        pixelFormat, decodeInfo);
}

uint32_t CTavRawDvDecodeImpl::GetVideoFrame(int64_t frameNumber, uint8_t* buffer,
                                            uint32_t* bufferSize, uint32_t* pixelFormat,
                                            uint32_t* decodeInfo) {
  if (readAheadAllowed) {
    return GetVideoFrameReadingAhead(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
  }
  return DecodeVideoFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
}

uint32_t CTavRawDvDecodeImpl::DecodeVideoFrame(int64_t frameNumber, uint8_t* buffer,
                                               uint32_t* bufferSize, uint32_t* pixelFormat,
                                               uint32_t* decodeInfo) {
  if (frameRateMode == TAV_FRAMERATE_REMOVE_PULLDOWN) {
    return GetPulldownVideoFrame(*this, frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
  }
  return DecodeOneFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
}

uint32_t CTavRawDvDecodeImpl::QueryFirstFrame(uint32_t a, uint32_t b) {
  // A buffer of the call's own: frameBuffer and whatever it holds stay as they are. The
  // engine takes the frame's length from is625 alone, so the buffer always holds a frame of
  // either system; before a probe (frameSize 0) it stays zero and the engine refuses it.
  TavMemory firstFrame;
  uint8_t* bytes = nullptr;
  const uint32_t capacity = frameSize > kDvFrameSize625 ? frameSize : kDvFrameSize625;
  if (!firstFrame.Initialize(&bytes, capacity, 16)) return TAV_E_MEMORY;
  firstFrame.Clear();
  uint32_t bytesRead = 0;
  TavFrameSpan first;
  if (file == nullptr || !LocateFrame(0, &first) ||
      file->Read(bytes, first.size < capacity ? first.size : capacity, &bytesRead, nullptr,
                 kTavFileOriginBegin, first.offset) != 0) {
    return TAV_E_READ;
  }
  return engine->QueryFrame(bytes, a, b, static_cast<uint32_t>(is625));
}
