// tavdv host helpers, header-only: the sizes a host needs for its buffers, and std::unique_ptr
// deleters for what the decoder hands out. Nothing here is exported by the library.
//
//   tav::DecoderPtr decoder(raw);                      // ends with raw->Release()
//   TAV_STREAM_INFO* record = nullptr;
//   if (decoder->GetStreamInfo(&record) == TAV_OK) {
//     tav::StreamInfoPtr info(record, tav::StreamInfoDeleter{decoder.get()});
//     const TAV_VIDEO_STREAM_INFO& video = *info->videoStreams[0];
//     std::vector<uint8_t> picture(tav::PictureSize(TAV_PIXEL_RGB24, video));
//     std::vector<uint8_t> audio(tav::FrameAudioBytes(2));
//     ...
//   }                                                   // the record goes back first
#ifndef TAVDV_INTERFACE_TAV_RAW_DV_HELPERS_H_
#define TAVDV_INTERFACE_TAV_RAW_DV_HELPERS_H_

#include <cstdint>
#include <memory>

#include "tav_raw_dv_decode.h"

namespace tav {

// Bytes of one 25 Mb/s DV frame: 525/60 and 625/50. 50 Mb/s frames are twice as long (240000,
// 288000), 100 Mb/s 1080-line ones four times (480000, 576000); take a stream's own size from
// its record (FrameSize(video) below).
constexpr uint32_t kFrameSize525 = 120000;
constexpr uint32_t kFrameSize625 = 144000;

// Every decoded 25 and 50 Mb/s picture is 720 pixels wide and 480 (525/60) or 576 (625/50)
// lines high; 100 Mb/s 1080-line pictures are stored 1280 (1080/60i) or 1440 (1080/50i) x 1080
// (the record's imageWidth and imageHeight).
constexpr uint32_t kPictureWidth = 720;
constexpr uint32_t kPictureHeight525 = 480;
constexpr uint32_t kPictureHeight625 = 576;

// The room for one frame's samples per channel that GetAudio in frame mode asks of the buffer
// (more than any frame carries: 48 kHz at 625/50 is at most 1944).
constexpr uint32_t kMaxAudioSamplesPerFrame = 2944;

constexpr uint32_t FrameSize(bool is625) { return is625 ? kFrameSize625 : kFrameSize525; }

// Milliseconds of frameCount frames at num/den frames per second, truncated, for any frame count
// a 64-bit file size gives (the records' 32-bit durationMs stops at UINT32_MAX, 49.7 days: a
// file of about 14 TiB). 0 for num 0 or a negative count.
constexpr int64_t DurationMs(int64_t frameCount, uint32_t num, uint32_t den) {
  if (num == 0 || frameCount <= 0) return 0;
  // Whole groups of num frames last den seconds; the rest is below num frames.
  const uint64_t frames = static_cast<uint64_t>(frameCount);
  const uint64_t whole = frames / num * den * 1000u;
  const uint64_t rest = frames % num * den * 1000u / num;
  const uint64_t ms = whole + rest;
  return ms > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(ms);
}

// A count held to 32 bits: UINT32_MAX for anything larger, 0 below 0.
constexpr uint32_t Saturated32(int64_t value) {
  return value < 0                                  ? 0u
         : value > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX
                                                    : static_cast<uint32_t>(value);
}

constexpr uint32_t PictureHeight(bool is625) {
  return is625 ? kPictureHeight625 : kPictureHeight525;
}

// The bytes of one decoded picture of width x height pixels in pixelFormat (TAV_PIXEL_FORMAT),
// tight rows; 0 for TAV_PIXEL_RAW_DV and for a code that is no pixel format. Pictures of every
// kind of DV have an even width and height.
constexpr uint32_t PictureSize(uint32_t pixelFormat, uint32_t width, uint32_t height) {
  const uint32_t pixels = width * height;
  switch (pixelFormat) {
    case TAV_PIXEL_BGR24:
    case TAV_PIXEL_RGB24:
      return pixels * 3;
    case TAV_PIXEL_BGRA32:
    case TAV_PIXEL_RGBA32:
      return pixels * 4;
    case TAV_PIXEL_YUY2:
    case TAV_PIXEL_UYVY:
      return pixels * 2;
    case TAV_PIXEL_I420:
    case TAV_PIXEL_YV12:
      return pixels + pixels / 2;  // a full Y plane, two chroma planes of a quarter each
    default:
      return 0;
  }
}

// The bytes GetVideoFrame writes for one 25 or 50 Mb/s picture (720 wide) in pixelFormat: the
// 25 Mb/s frame size for TAV_PIXEL_RAW_DV, 0 for a code that is no pixel format. Other kinds of
// DV (100 Mb/s pictures are 1280 or 1440 x 1080) are sized from their record, below.
constexpr uint32_t PictureSize(uint32_t pixelFormat, bool is625) {
  return pixelFormat == TAV_PIXEL_RAW_DV
             ? FrameSize(is625)
             : PictureSize(pixelFormat, kPictureWidth, PictureHeight(is625));
}

// The bytes of one frame of the stream a video record describes, for every kind of DV: its
// bitRate is the frame size x 240.
constexpr uint32_t FrameSize(const TAV_VIDEO_STREAM_INFO& video) { return video.bitRate / 240; }

// The bytes GetVideoFrame writes for one picture of the stream a video record describes, for
// every kind of DV: its stored picture size (imageWidth x imageHeight), or its frame size for
// TAV_PIXEL_RAW_DV.
constexpr uint32_t PictureSize(uint32_t pixelFormat, const TAV_VIDEO_STREAM_INFO& video) {
  return pixelFormat == TAV_PIXEL_RAW_DV
             ? FrameSize(video)
             : PictureSize(pixelFormat, video.imageWidth, video.imageHeight);
}

// The size a picture of the stream is shown at, in square pixels where the system defines one:
// 1920 x 1080 for 1080-line pictures (stored 1280 or 1440 wide, each pixel widened), 1280 x 720
// for 720-line ones (stored 960 wide); a 25 or 50 Mb/s picture is shown at its stored 720 x 480 or
// 576, its pixels not square (the aspect, videoAttr1, gives the shape).
constexpr uint32_t DisplayWidth(const TAV_VIDEO_STREAM_INFO& video) {
  return video.imageHeight == 1080 ? 1920u : video.imageHeight == 720 ? 1280u : video.imageWidth;
}
constexpr uint32_t DisplayHeight(const TAV_VIDEO_STREAM_INFO& video) { return video.imageHeight; }

// The buffer GetAudio in frame mode needs for outputChannels 16-bit channels.
constexpr uint32_t FrameAudioBytes(uint32_t outputChannels) {
  return kMaxAudioSamplesPerFrame * outputChannels * 2;
}

// Ends a decoder with Release (a decoder is never deleted).
struct DecoderDeleter {
  void operator()(CTavRawDvDecode* decoder) const { decoder->Release(); }
};
using DecoderPtr = std::unique_ptr<CTavRawDvDecode, DecoderDeleter>;

// Gives a stream record back to the decoder that handed it out; that decoder must still be
// there (destroy the record's pointer before the decoder's).
struct StreamInfoDeleter {
  CTavRawDvDecode* decoder = nullptr;
  void operator()(TAV_STREAM_INFO* info) const {
    if (decoder != nullptr) decoder->ReleaseStreamInfo(info);
  }
};
using StreamInfoPtr = std::unique_ptr<TAV_STREAM_INFO, StreamInfoDeleter>;

}  // namespace tav

#endif  // TAVDV_INTERFACE_TAV_RAW_DV_HELPERS_H_
