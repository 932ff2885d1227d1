// GetVideoFrame under the sequential hint: when to start decoding ahead, when to serve from
// the ring, and when to stop.
#include <cstdint>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "video/read_ahead.h"

namespace {
constexpr uint32_t kRunThatStartsReadAhead = 3;
}  // namespace

uint32_t CTavRawDvDecodeImpl::GetVideoFrameReadingAhead(int64_t frameNumber, uint8_t* buffer,
                                                        uint32_t* bufferSize, uint32_t* pixelFormat,
                                                        uint32_t* decodeInfo) {
  // Only requests that read ahead can serve byte for byte: a buffer to copy into, a probed
  // stream, an open file (a closed one fails every read, and so must the request). The last
  // 64-bit frame number names no frame of any file and has no next frame.
  const bool servable = buffer != nullptr && bufferSize != nullptr && pixelFormat != nullptr &&
                        frameNumber >= 0 && frameNumber < INT64_MAX && frameSize != 0 &&
                        *bufferSize <= CVideoReadAhead::kMaxPictureBytes && file != nullptr &&
                        file->IsFileOpened();
  if (!servable) {
    if (readAhead != nullptr) readAhead->Drop();
    lastVideoFrame = -1;
    videoRunLength = 0;
    return DecodeVideoFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
  }

  VideoRequestKind kind;
  kind.pixelFormat = *pixelFormat;
  kind.bufferSize = *bufferSize;
  const bool consecutive = lastVideoFrame >= 0 && frameNumber == lastVideoFrame + 1 &&
                           kind.pixelFormat == lastVideoFormat &&
                           kind.bufferSize == lastVideoBufferSize;
  lastVideoFrame = frameNumber;
  lastVideoFormat = kind.pixelFormat;
  lastVideoBufferSize = kind.bufferSize;
  videoRunLength = consecutive ? videoRunLength + 1 : 1;
  if (!consecutive) {
    // A jump, a step back or another kind of picture: what was decoded ahead is of no use.
    if (readAhead != nullptr) readAhead->Drop();
    return DecodeVideoFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
  }

  // Workers start on the third request in a row: a host that seeks meets two consecutive
  // frames now and then by chance, rarely three.
  if (readAhead == nullptr && videoRunLength < kRunThatStartsReadAhead) {
    return DecodeVideoFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
  }
  if (readAhead == nullptr) {
    readAhead = CVideoReadAhead::Start(*this);
    if (readAhead == nullptr) {
      // One core, or no threads or memory for workers: this decoder reads synchronously.
      readAheadAllowed = false;
      return DecodeVideoFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
    }
    readAheadStamp = TavFileStamp();
    static_cast<void>(file->GetFileStamp(&readAheadStamp));  // unknown: the next one differs
  } else if (FileChangedUnderReadAhead()) {
    // Pictures read before the file was written are not what a read now would give.
    readAhead->Drop();
  }
  uint32_t result = TAV_OK;
  const bool served = readAhead->Take(frameNumber, kind, buffer, bufferSize, decodeInfo, &result);
  // The next frames go to the workers before this one is decoded here, if it has to be.
  readAhead->Schedule(frameNumber + 1, kind);
  if (served) {
    ++framesServedAhead;
    return result;
  }
  return DecodeVideoFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
}

// One fstat (or its Windows twin) a request: a small part of the copy of a picture. A stamp
// that cannot be had counts as a change, so nothing read under an unknown one is served.
bool CTavRawDvDecodeImpl::FileChangedUnderReadAhead() {
  TavFileStamp now;
  if (!file->GetFileStamp(&now)) {
    readAheadStamp = TavFileStamp();
    return true;
  }
  if (now == readAheadStamp) return false;
  readAheadStamp = now;
  return true;
}

void CTavRawDvDecodeImpl::StopReadAhead() {
  lastVideoFrame = -1;
  videoRunLength = 0;
  readAhead.reset();
}
