// 2:3 pulldown removal. A cycle of five source frames (positions 0 to 4) carries four film
// frames: film frame 0 at position 0, film frame 1 split over positions 1 and 2 (one field in
// each), film frame 2 at position 3 and film frame 3 at position 4, whichever field comes first.
// pulldownPhase is the cycle position of the file's first frame.
#include "video/pulldown.h"

#include <cstdint>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "video/cadence_plan.h"
#include "platform/tav_image.h"

namespace {

// Film frames of a cycle that begin before each cycle position.
constexpr int64_t kFilmFramesBefore[5] = {0, 1, 2, 2, 3};
// Cycle position of the first source frame of each film frame of a cycle.
constexpr int64_t kFilmFrameStart[4] = {0, 1, 3, 4};
// No file holds a frame past this one (its byte position would not fit 64 bits), so no film
// frame beyond it needs mapping, and the arithmetic below cannot overflow.
constexpr int64_t kLastReachableFrame = INT64_MAX / kDvFrameSize625;

// The TavImage operations of one family of pixel formats.
struct FieldFamily {
  COLOR_FORMAT_TYPE type;
  uint32_t (*getField)(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int, bool);
  uint32_t (*makeFrame)(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t,
                        int);
};

const FieldFamily* FieldFamilyOf(uint32_t pixelFormat) {
  static const FieldFamily kRgb24 = {COLOR_FORMAT_RGB24, TavImage::GetFieldRGB24,
                                     TavImage::MakeFrameRGB24};
  static const FieldFamily kRgb32 = {COLOR_FORMAT_RGB32, TavImage::GetFieldRGB32,
                                     TavImage::MakeFrameRGB32};
  static const FieldFamily kYuy2 = {COLOR_FORMAT_YUY2, TavImage::GetFieldYUY2,
                                    TavImage::MakeFrameYUY2};
  static const FieldFamily kYuv420 = {COLOR_FORMAT_YUV420, TavImage::GetFieldYUV420,
                                      TavImage::MakeFrameYUV420};
  switch (pixelFormat) {
    case TAV_PIXEL_BGR24:
    case TAV_PIXEL_RGB24:
      return &kRgb24;
    case TAV_PIXEL_BGRA32:
    case TAV_PIXEL_RGBA32:
      return &kRgb32;
    case TAV_PIXEL_YUY2:
      return &kYuy2;
    case TAV_PIXEL_I420:
    case TAV_PIXEL_YV12:
      return &kYuv420;
    default:
      return nullptr;  // UYVY, raw DV and unknown codes cannot be woven
  }
}

}  // namespace

bool MapFilmFrame(int32_t phase, int64_t filmFrame, int64_t* firstSource, int64_t* secondSource) {
  *firstSource = -1;
  *secondSource = -1;
  if (filmFrame < 0 || filmFrame > kLastReachableFrame || phase < 0 || phase > 4) return false;
  const int64_t x = filmFrame + kFilmFramesBefore[phase];
  const int64_t cycle = x / 4;
  const int64_t inCycle = x % 4;
  const int64_t first = 5 * cycle + kFilmFrameStart[inCycle] - phase;
  const int64_t second = inCycle == 1 ? first + 1 : first;
  if (second > kLastReachableFrame) return false;
  *firstSource = first;
  *secondSource = second;
  return true;
}

// n frames counted from the start of the cycle that holds frame 0 carry (4 n) / 5 film frames,
// one more when n mod 5 is 1 (the first frame of a cycle is a film frame of its own); those
// that begin before frame 0 are not in the file.
int64_t FilmFramesIn(int64_t frameCount, int32_t phase) {
  const int64_t n = frameCount + phase;
  int64_t film = (4 * n) / 5 - kFilmFramesBefore[phase];
  if (n % 5 == 1) film += 1;
  // Phase 2 on a file without a whole frame would come out at -1: no film frame at all.
  return film < 0 ? 0 : film;
}

// Both source frames are -1 for a film frame that cannot be mapped: a negative one, one whose
// source frames lie beyond any file, or any film frame under a phase outside 0 to 4. A decoder
// made with a cadence map maps through its segments instead.
void CTavRawDvDecodeImpl::MapPulldownFrame(int64_t filmFrame, int64_t* firstSource,
                                           int64_t* secondSource) const {
  MapPulldown(cadencePlan.get(), pulldownPhase, filmFrame, firstSource, secondSource);
}

void MapPulldown(const CTavCadencePlan* plan, int32_t phase, int64_t filmFrame,
                 int64_t* firstSource, int64_t* secondSource) {
  if (plan != nullptr) {
    plan->Map(filmFrame, firstSource, secondSource);
    return;
  }
  MapFilmFrame(phase, filmFrame, firstSource, secondSource);
}

uint32_t GetPulldownVideoFrame(CTavRawDvDecodeImpl& decoder, int64_t frameNumber, uint8_t* buffer,
                               uint32_t* bufferSize, uint32_t* pixelFormat, uint32_t* decodeInfo) {
  int64_t first = -1;
  int64_t second = -1;
  decoder.MapPulldownFrame(frameNumber, &first, &second);
  PulldownBuffers buffers{decoder.pulldownFrameBuffer, decoder.firstFieldBuffer,
                          decoder.secondFieldBuffer};
  return DecodeFilmFrame(decoder, first, second, buffers, buffer, bufferSize, pixelFormat,
                         decodeInfo);
}

uint32_t DecodeFilmFrame(CDvFrame& reader, int64_t first, int64_t second,
                         const PulldownBuffers& buffers, uint8_t* buffer, uint32_t* bufferSize,
                         uint32_t* pixelFormat, uint32_t* decodeInfo) {
  if (first < 0) {
    if (decodeInfo != nullptr) *decodeInfo = 0;
    return TAV_E_VIDEO_READ;
  }

  // A film frame of its own, or a request that cannot be woven into a buffer at all: the
  // first source frame goes to the engine as it is.
  if (first == second || buffer == nullptr || bufferSize == nullptr || pixelFormat == nullptr) {
    const uint32_t result =
        reader.DecodeOneFrame(first, buffer, bufferSize, pixelFormat, decodeInfo);
    if (decodeInfo != nullptr) *decodeInfo = 0;
    return result;
  }

  const uint32_t size = *bufferSize;
  const uint32_t half = size / 2;
  uint8_t* secondPicture = nullptr;
  uint8_t* firstField = nullptr;
  uint8_t* secondField = nullptr;
  if (!buffers.picture.Initialize(&secondPicture, size, 16) ||
      !buffers.firstField.Initialize(&firstField, half, 16) ||
      !buffers.secondField.Initialize(&secondField, half, 16)) {
    return TAV_E_MEMORY;
  }

  // The earlier source frame is decoded straight into the host's buffer, the later one into
  // the pulldown frame buffer, at most size bytes whatever the first decode left in
  // *bufferSize.
  // A source frame served whole from an earlier one is a picture all the same; the film frame
  // carries its code.
  uint32_t result = reader.DecodeOneFrame(first, buffer, bufferSize, pixelFormat, decodeInfo);
  bool concealedWhole = result == TAV_W_ENGINE_VIDEO_CONCEALED;
  if (result != TAV_OK && !concealedWhole) return result;
  uint32_t secondSize = size;
  result = reader.DecodeOneFrame(second, secondPicture, &secondSize, pixelFormat, nullptr);
  concealedWhole |= result == TAV_W_ENGINE_VIDEO_CONCEALED;
  if (result != TAV_OK && result != TAV_W_ENGINE_VIDEO_CONCEALED) return result;
  if (decodeInfo != nullptr) *decodeInfo = 0;

  const FieldFamily* family = FieldFamilyOf(*pixelFormat);
  if (family == nullptr) return TAV_E_WEAVE_FORMAT;
  const uint32_t width = reader.streamParam.imageWidth;
  const uint32_t height = reader.streamParam.imageHeight;
  const int step = TavImage::GetGenericStep(family->type, width, height);

  // The split film frame is the later field of the earlier source frame and the earlier field
  // of the later one: the top field of the first and the bottom field of the second where the
  // bottom field comes first (525/60), the other way round at 1080 lines.
  const bool topFirst = DvSystemTopFieldFirst(reader.streamParam.is625);
  result = family->getField(buffer, firstField, half, width, height, step, !topFirst);
  if (result != TAV_OK) return result;
  result = family->getField(secondPicture, secondField, half, width, height, step, topFirst);
  if (result != TAV_OK) return result;
  result = topFirst ? family->makeFrame(secondField, firstField, buffer, size, width, height, step)
                    : family->makeFrame(firstField, secondField, buffer, size, width, height, step);
  return result == TAV_OK && concealedWhole ? TAV_W_ENGINE_VIDEO_CONCEALED : result;
}
