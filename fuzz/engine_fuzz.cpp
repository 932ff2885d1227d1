// Every operation of the DV engine, and its frame metadata reader, on one arbitrary frame: the
// input is laid into a buffer of exactly one frame (120000 or 144000 bytes a DIF channel, two
// channels for 50 Mb/s, four for 100 Mb/s 1080-line, as the input's DSF bit and VAUX source
// pack say), so that any read past the frame is caught. A 1080- or 720-line frame goes through
// the picture decoder or, for some sizes of input, the standalone 100 Mb/s one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_engine.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_hd_macroblock_map.h"
#include "engine/dv_hd_picture_decoder.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_planes.h"
#include "engine/dv_video_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "platform/tav_dv_engine.h"
#include "platform/tav_dv_metadata.h"

namespace {

// Every code the engine returns is acceptable here; what the target looks for is a memory
// error, a leak or undefined behaviour on the way.
void Ignore(uint32_t /*code*/) {}

ITavDvEngine* Engine() {
  static ITavDvEngine* engine = CreateTavDvEngineWithThreads(1);
  return engine;
}

// The video decoder on its own, past the engine's checks that turn most inputs away: any bytes
// as a frame of the system, into planes of exactly the picture's size, in the chroma layout
// the frame names.
void DecodePicture(const std::vector<uint8_t>& frame, dvdif::System system) {
  static dvvideo::CDvPictureDecoder decoder(2);
  const dvvideo::DvChroma chroma = dvvideo::ChromaOf(frame.data(), system);
  const uint32_t width = dvvideo::Width(system);
  const uint32_t height = dvvideo::Height(system);
  const bool hd = system.family == dvdif::Family::kHd1080 || system.family == dvdif::Family::kHd720;
  const uint32_t chromaWidth = hd ? width / 2 : dvvideo::ChromaWidth(chroma);
  std::vector<uint8_t> y(size_t{width} * height);
  std::vector<uint8_t> cb(size_t{chromaWidth} * dvvideo::ChromaHeight(chroma, height));
  std::vector<uint8_t> cr(cb.size());
  std::vector<uint8_t> map(dvvideo::MacroblockCount(system));
  const dvvideo::DvPlaneTargets targets{y.data(), cb.data(), cr.data(), width, chromaWidth};
  decoder.Decode(frame.data(), system, targets, map.data());
}

// The 100 Mb/s picture decoders on their own, sequence after sequence on this thread: a 1080-
// or 720-line frame of exactly its bytes into planes of exactly the picture's size.
void DecodeHdPicture(const std::vector<uint8_t>& frame, dvdif::System system) {
  const bool is1080 = system.family == dvdif::Family::kHd1080;
  const uint32_t width = is1080 ? dvvideo::Hd1080Width(system.is625) : dvvideo::kHd720Width;
  const uint32_t height = is1080 ? dvvideo::kHd1080Height : dvvideo::kHd720Height;
  std::vector<uint8_t> y(size_t{width} * height);
  std::vector<uint8_t> cb(y.size() / 2);
  std::vector<uint8_t> cr(y.size() / 2);
  const dvvideo::DvPlaneTargets targets{y.data(), cb.data(), cr.data(), width, width / 2};
  if (is1080) {
    dvvideo::DecodeHd1080Picture(frame.data(), system.is625, targets);
  } else {
    dvvideo::DecodeHd720Picture(frame.data(), system.is625, targets);
  }
}

// The engine with frames before it: the frame reversed as the one just before (concealment
// from it), then the frame itself (an unreadable frame is served as the nearest readable one).
void DecodeWithHistory(ITavDvEngine* engine, const std::vector<uint8_t>& frame, uint8_t* picture,
                       uint32_t pictureSize, uint32_t format) {
  class History final : public ITavDvFrameHistory {
   public:
    History(const uint8_t* before, const uint8_t* further) : before_(before), further_(further) {}
    const uint8_t* EarlierFrame(uint32_t back) override {
      return back == 1 ? before_ : back == 2 ? further_ : nullptr;
    }

   private:
    const uint8_t* before_;
    const uint8_t* further_;
  };
  const std::vector<uint8_t> reversed(frame.rbegin(), frame.rend());
  History history(reversed.data(), frame.data());
  const uint32_t frameSize = static_cast<uint32_t>(frame.size());
  uint32_t bufferSize = pictureSize;
  uint32_t pixelFormat = format;
  uint32_t info = 0;
  Ignore(engine->DecodeFrameWithHistory(frame.data(), &history, picture, &frameSize, &bufferSize,
                                        &pixelFormat, &info));
}

// The pixel format for an input, 1..10 (raw DV and one the engine does not know included), from
// a hash of all its bytes: no byte of the frame has to stand for it (a header byte did, and
// tape gives it one of two values), and any mutation may move it. The seeds reach every value.
uint32_t FormatOf(const uint8_t* data, size_t size) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t h = 0xCBF29CE484222325u ^ size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 32;
  }
  for (; i < size; ++i) {
    h = (h ^ data[i]) * kMultiplier;
    h ^= h >> 32;
  }
  // The last mix spreads every bit over the low ones that the remainder reads.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return 1 + static_cast<uint32_t>(h % 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ITavDvEngine* engine = Engine();
  if (engine == nullptr || size == 0) return 0;
  // The probe's view: the largest frame, zero past the input.
  std::vector<uint8_t> probe(kDvMaxFrameSize, 0);
  std::memcpy(probe.data(), data, size < probe.size() ? size : probe.size());
  TAV_DV_STREAM_PARAM param;
  Ignore(engine->GetStreamParam(probe.data(), &param));

  // The frame as the system its first channel names (25 Mb/s for a kind not decoded).
  dvdif::System system = dvcheck::SystemOf(probe.data(), probe.size());
  if (!dvcheck::Supported(system.family)) system = dvdif::Dv25(system.is625);
  const bool is625 = system.is625;
  const uint32_t word = dvdif::WordOf(system);
  const uint32_t frameSize = dvdif::FrameSize(system);
  std::vector<uint8_t> frame(probe.begin(), probe.begin() + frameSize);

  // Each frame is decoded twice, not four times: the input's size chooses one path of each
  // pair, so that the mutations that add or take away bytes take the other (the seeds, whole
  // frames and frames cut after whole DIF sequences, take the first): the picture decoder through
  // its pool or, for a 100 Mb/s frame, the standalone one; the engine with frames before it or
  // without. A second decode of the same bytes on the other path reaches little new and halves the
  // inputs run.
  const bool hd = system.family == dvdif::Family::kHd1080 || system.family == dvdif::Family::kHd720;
  if (hd && (size & 1) != 0) {
    DecodeHdPicture(frame, system);
  } else {
    DecodePicture(frame, system);
  }

  // One pixel format per input, into a buffer of exactly the picture's size; then the raw
  // format, which validates only.
  const uint32_t format = FormatOf(data, size);
  // Raw DV gets no picture buffer: the engine only validates the frame for it.
  const uint32_t pictureSize =
      format == TAV_PIXEL_RAW_DV ? 0 : dvvideo::PictureSize(format, system);
  std::vector<uint8_t> picture(pictureSize == 0 ? 1 : pictureSize);
  if ((size & 2) == 0) {
    DecodeWithHistory(engine, frame, picture.data(), pictureSize, format);
  } else {
    uint32_t bufferSize = pictureSize;
    uint32_t pixelFormat = format;
    uint32_t info = 0;
    Ignore(engine->DecodeFrame(frame.data(), picture.data(), &frameSize, &bufferSize, &pixelFormat,
                               &info));
  }
  uint32_t pixelFormat = TAV_PIXEL_RAW_DV;
  Ignore(engine->DecodeFrame(frame.data(), nullptr, &frameSize, nullptr, &pixelFormat, nullptr));

  // Audio of every stream slot, into the most one frame can deliver.
  std::vector<uint8_t> samples(kDvMaxSamplesPerFrame * 2 * 2);
  for (uint32_t stream = 0; stream < 4; ++stream) {
    uint32_t count = 0;
    Ignore(engine->GetAudioSampleCount(frame.data(), &count, word, stream, 2, 48000));
    Ignore(engine->GetAudioSamples(frame.data(), samples.data(), &count, word, stream, 2, 48000));
  }

  Ignore(engine->QueryFrame(frame.data(), 0, 0, word));
  Ignore(engine->QueryFrame(frame.data(), 1, 0, word));

  // The frame against its bytes in reverse order, in its own system and, for a 625 buffer,
  // also read as 525 (which stays inside it).
  std::vector<uint8_t> other(frame.rbegin(), frame.rend());
  uint32_t difference = 0;
  Ignore(engine->CompareFrames(word, frame.data(), other.data(), &difference));
  if (is625) Ignore(engine->CompareFrames(0, frame.data(), other.data(), &difference));

  // The frame's tape metadata, from the frame and from the input as it is: any size, in a
  // buffer of exactly that size.
  tavdv_frame_metadata meta;
  Ignore(ReadTavDvFrameMetadata(frame.data(), frame.size(), &meta));
  std::vector<uint8_t> exact(data, data + size);
  Ignore(ReadTavDvFrameMetadata(exact.data(), exact.size(), &meta));
  return 0;
}
