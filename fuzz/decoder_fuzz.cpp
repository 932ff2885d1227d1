// The whole decoder over an arbitrary file image, with allocation failures injected.
//
// Input: a 32-byte plan, then the file image. The image is put into a memory file (memfd) and
// opened by its /proc/self/fd path, so the decoder reads it through the real file layer, and
// the scene scan opens it a second time by name. The plan chooses the creation settings, which
// allocation fails (the nth non-throwing new, the nth aligned buffer), the frames and their
// pixel format, the audio ranges and the scene range. Its last 16 bytes are two 64-bit words
// drawn from the whole range (0 leaves them out): a frame number and a sample position no file
// holds, a run of requests up to the largest frame number, a scene range to its ends. Every buffer
// handed to the decoder has exactly the size the decoder is told, so ASan sees any write past it.
//
// Besides memory errors and leaks the target stops on broken promises a host relies on: an
// out-pointer that is not null after a failure, raw bytes with a success code that are not the
// file's, more audio bytes reported than the buffer holds, a scene run that never ends, and a
// file descriptor left open after Release.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interface/tav_frame_source.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "interface/tav_raw_dv_host.h"
#include "tests/doubles/alloc_faults.h"

// Allocation failures come from the test doubles' injection (tests/doubles/alloc_faults.cpp,
// linked into the target): the non-throwing new and the allocation behind TavMemory.
namespace {

void ArmFaults(int newAt, int alignedAt) {
  alloc_faults::FailNothrowNewAt(newAt);
  alloc_faults::FailAlignedAllocAt(alignedAt);
}

// A broken promise: report it and stop, so libFuzzer keeps the input.
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "decoder_fuzz: %s\n", what);
  std::abort();
}
void Expect(bool ok, const char* what) {
  if (!ok) Broken(what);
}

constexpr size_t kPlanSize = 32;

// Reads the plan bytes; past the end of the input they are 0.
struct Plan {
  const uint8_t* bytes;
  size_t size;
  uint8_t Byte(size_t i) const { return i < size ? bytes[i] : 0; }
  uint32_t Word(size_t i) const {
    return Byte(i) | Byte(i + 1) << 8 | Byte(i + 2) << 16 |
           static_cast<uint32_t>(Byte(i + 3)) << 24;
  }
  // Any 64-bit signed value, the whole range.
  int64_t Far(size_t i) const {
    return static_cast<int64_t>(static_cast<uint64_t>(Word(i)) | static_cast<uint64_t>(Word(i + 4))
                                                                     << 32);
  }
  int64_t FarFrame() const { return Far(16); }
  int64_t FarPosition() const { return Far(24); }
};

// n + k without overflow: wraps, as a host's careless arithmetic would.
int64_t Plus(int64_t n, uint64_t k) { return static_cast<int64_t>(static_cast<uint64_t>(n) + k); }

int OpenFds() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (::readdir(dir) != nullptr) ++n;
  ::closedir(dir);
  return n;
}

struct Run {
  CTavRawDvDecode* dec;
  const uint8_t* image;
  size_t imageSize;
  uint32_t frameSize;  // from the probe, 0 when it failed
  int64_t frameCount;  // frames the host may ask for
  uint32_t height;     // picture lines: 576 until a probe says otherwise
  uint32_t width;      // and samples a line: 720 until then
  bool pulldown;
  uint32_t PictureBytes(uint32_t format) const { return tav::PictureSize(format, width, height); }
  // Where frame n lies: firstAt + n x frameSize, for a raw file of one system (a capture may
  // begin with other bytes, which are skipped); placed is false for any other source.
  int64_t firstAt;
  bool placed;
  // Frame n's bytes in the image, or null when the frame is not there or cannot be placed.
  const uint8_t* FrameBytes(int64_t n) const {
    if (!placed || n < 0 || frameSize == 0) return nullptr;
    const uint64_t at = static_cast<uint64_t>(firstAt) + static_cast<uint64_t>(n) * frameSize;
    if (at > imageSize || imageSize - at < frameSize) return nullptr;
    return image + at;
  }
};

// Whether frame n's bytes lie inside the file, and (for a placed source) are the file's own.
bool InsideFile(const Run& r, int64_t n) {
  return n >= 0 && static_cast<uint64_t>(n + 1) * r.frameSize <= r.imageSize;
}
bool FileBytes(const Run& r, int64_t n, const uint8_t* bytes) {
  return !r.placed ||
         (r.FrameBytes(n) != nullptr && std::memcmp(bytes, r.FrameBytes(n), r.frameSize) == 0);
}

// Frame n (the i-th request) in one pixel format.
void RequestPicture(const Run& r, const Plan& plan, size_t i, int64_t n, uint32_t format) {
  uint32_t bytes = format == TAV_PIXEL_RAW_DV ? r.frameSize : r.PictureBytes(format);
  if (bytes == 0) bytes = 16;
  // One request in four gets a buffer one byte short: refused without a write past it.
  if ((plan.Byte(15) >> (i % 4)) & 1) bytes -= 1;
  std::vector<uint8_t> buffer(bytes);
  uint32_t size = bytes;
  uint32_t pixelFormat = format;
  uint32_t info = 0;
  const uint32_t code = r.dec->GetVideoFrame(n, buffer.data(), &size, &pixelFormat, &info);
  if (code == 0 && format == TAV_PIXEL_RAW_DV && !r.pulldown) {
    Expect(size == bytes, "raw frame: *bufferSize changed");
    Expect(InsideFile(r, n), "raw frame outside the file delivered with success");
    Expect(FileBytes(r, n, buffer.data()), "raw frame bytes differ from the file's");
  }
  if (code == 0) Expect(size <= bytes, "picture larger than the buffer reported");
}

void DecodeFrames(const Run& r, const Plan& plan) {
  const int64_t pick = static_cast<int16_t>(plan.Byte(4) | plan.Byte(5) << 8);
  std::vector<int64_t> frames = {pick % (r.frameCount + 2), 0, r.frameCount - 1, r.frameCount};
  // Three in a row from the far frame on (read-ahead starts on the third), then frame 0.
  const int64_t far = plan.FarFrame();
  if (far != 0) frames.insert(frames.end(), {far, Plus(far, 1), Plus(far, 2), 0});
  // The plan's pixel format (1..10, an unknown code included) on every frame; on the first
  // also the raw format and the unknown code, which decode nothing. One decode a request: the
  // other formats differ only in the conversion after it, which the plan reaches as well.
  const uint32_t format = 1u + plan.Byte(2) % 10u;
  for (size_t i = 0; i < frames.size(); ++i) {
    RequestPicture(r, plan, i, frames[i], format);
    if (i != 0) continue;
    for (uint32_t cheap : {uint32_t{TAV_PIXEL_RAW_DV}, uint32_t{10}}) {
      if (cheap != format) RequestPicture(r, plan, i, frames[i], cheap);
    }
  }
  // The raw read.
  if (r.frameSize != 0) {
    std::vector<uint8_t> raw(r.frameSize);
    const int64_t n = frames[0];
    if (r.dec->ReadRawFrame(n, raw.data()) == 0) {
      Expect(InsideFile(r, n), "ReadRawFrame outside the file succeeded");
      Expect(FileBytes(r, n, raw.data()), "ReadRawFrame bytes differ from the file's");
    }
  }
}

// One audio request: count samples of channels from position, sample-accurate or by frames.
void RequestAudio(const Run& r, const Plan& plan, int64_t position, uint32_t count,
                  uint32_t channels, uint32_t stream, bool accurate) {
  // The buffer the request needs, or (plan bit) one byte less.
  uint32_t capacity = accurate ? count * channels * 2 : tav::FrameAudioBytes(channels);
  if (capacity != 0 && ((plan.Byte(15) >> 4) & 1)) capacity -= 1;
  std::vector<uint8_t> buffer(capacity == 0 ? 1 : capacity);
  uint32_t bytes = capacity;
  const uint32_t code =
      r.dec->GetAudio(position, count, buffer.data(), &bytes, channels, stream, accurate);
  // Codes that deliver samples tell how many bytes were written. (Frame mode without
  // audio reports a frame's nominal length instead, with nothing written.)
  if (code == 0 || code == TAV_W_AUDIO_SILENCE || code == TAV_E_AUDIO_RANGE ||
      code == TAV_W_ENGINE_AUDIO_CONCEALED) {
    Expect(bytes <= capacity, "more audio bytes than the buffer");
  }
  if (accurate && code == 0)
    Expect(bytes == count * channels * 2, "sample-accurate success with a short range");
}

void ReadAudio(const Run& r, const TAV_STREAM_INFO* info, const Plan& plan) {
  const uint32_t streams = info != nullptr ? static_cast<uint32_t>(info->audioStreams.size()) : 0;
  int64_t total = 0;
  if (streams != 0) total = info->audioStreams[0]->totalSamples;
  // Positions: a random one inside (or a little past) the stream, one before it, the last
  // sample; counts up to a little more than two frames.
  const int64_t start = total > 0 ? plan.Word(6) % (total + 4000) : plan.Word(6) % 4000;
  const uint32_t count = (plan.Byte(10) | plan.Byte(11) << 8) % 6000;
  const uint32_t channels = 1 + plan.Byte(12) % 3;  // 3 is refused
  std::vector<int64_t> positions = {start, -1 - static_cast<int64_t>(plan.Byte(13)), total - 1};
  if (plan.FarPosition() != 0) positions.push_back(plan.FarPosition());
  for (uint32_t stream = 0; stream <= streams; ++stream) {  // and one index past the last
    for (int64_t position : positions) {
      for (bool accurate : {true, false}) {
        RequestAudio(r, plan, position, count, channels, stream, accurate);
      }
    }
    // Two pieces in a row inside one frame: the second from the frame cache.
    std::vector<uint8_t> piece(100 * 2 * 2);
    for (int k = 0; k < 2; ++k) {
      uint32_t bytes = static_cast<uint32_t>(piece.size());
      r.dec->GetAudio(start + 100 * k, 100, piece.data(), &bytes, 2, stream, true);
    }
  }
}

void ScanScenes(const Run& r, const Plan& plan) {
  tav::SceneEndWaiter sink;
  int64_t first = r.frameCount > 0 ? plan.Byte(14) % r.frameCount : 0;
  int64_t last = first + plan.Byte(14) % 8 - 1;  // may be before first
  // A range from anywhere to anywhere: held to the file's frames, it ends like any other.
  if (plan.FarFrame() != 0) first = plan.FarFrame();
  if (plan.FarPosition() != 0) last = plan.FarPosition();
  const uint32_t sensitivity = plan.Byte(13) % 12;  // 11 is above the scale
  const uint32_t code = r.dec->StartSceneDetect(first, last, sensitivity, &sink, 0);
  if (code != 0) {
    Expect(!r.dec->IsSceneDetecting(), "a refused scene run is running");
    return;
  }
  if (plan.Byte(15) & 0x40) {
    r.dec->StopSceneDetect();
  } else if (r.frameSize != 0) {
    // The host goes on while the scan runs: a picture and a piece of audio on this thread,
    // the engine's frame comparison on the scan's.
    std::vector<uint8_t> picture(r.PictureBytes(TAV_PIXEL_YUY2));
    uint32_t size = static_cast<uint32_t>(picture.size());
    uint32_t format = TAV_PIXEL_YUY2;
    r.dec->GetVideoFrame(first, picture.data(), &size, &format, nullptr);
    std::vector<uint8_t> samples(400);
    uint32_t bytes = static_cast<uint32_t>(samples.size());
    r.dec->GetAudio(0, 100, samples.data(), &bytes, 2, 0, true);
  }
  Expect(sink.WaitForEnd(std::chrono::seconds(20)), "scene run never ended");
  // The end notification comes after the worker ended; the running state may clear just
  // after it.
  for (int i = 0; i < 2000 && r.dec->IsSceneDetecting(); ++i) ::usleep(1000);
  Expect(!r.dec->IsSceneDetecting(), "scene run still running after its end notification");
  const TAV_SCENE_LIST* list = r.dec->GetSceneList();
  if (list != nullptr && sink.Status() == TAV_SCENE_COMPLETED && list->scenes.size() != 0) {
    Expect(list->scenes[0] == list->startFrame, "scene list does not begin at the first frame");
    for (size_t i = 1; i < list->scenes.size(); ++i) {
      Expect(list->scenes[i] > list->scenes[i - 1], "scene list not ascending");
    }
  }
}

void Exercise(const uint8_t* image, size_t imageSize, const Plan& plan) {
  const int fd = ::memfd_create("decoder_fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t done = 0;
  while (done < imageSize) {
    const ssize_t n = ::write(fd, image + done, imageSize - done);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    done += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::wstring wide;
  if (!tav::WidePathFromUtf8(path, &wide)) {
    ::close(fd);
    return;
  }
  const int fdsBefore = OpenFds();

  TAV_OPEN_MODE mode = {};
  mode.openFlag = plan.Byte(3) & 1;
  const TAV_FRAMERATE_MODE rateMode =
      (plan.Byte(3) & 2) ? TAV_FRAMERATE_REMOVE_PULLDOWN : TAV_FRAMERATE_NATIVE;
  const uint32_t patterns[] = {0, 16, 18, 7};
  const auto pattern = static_cast<TAV_REPEAT_PATTERN_24P>(patterns[(plan.Byte(3) >> 2) & 3]);

  ArmFaults(plan.Byte(0), plan.Byte(1));
  CTavRawDvDecode* dec = nullptr;
  const uint32_t created = TavCreateRawDvDecode(&dec, wide.c_str(), mode, rateMode, pattern);
  if (created != 0) {
    Expect(dec == nullptr, "failed creation left a decoder");
  } else {
    Expect(dec != nullptr, "creation succeeded without a decoder");
    TAV_STREAM_INFO* info = reinterpret_cast<TAV_STREAM_INFO*>(&dec);  // not null on purpose
    const uint32_t probed = dec->GetStreamInfo(&info);
    Run r = {dec, image, imageSize, 0, 0, 576, 720, false, 0, false};
    if (probed != 0) {
      Expect(info == nullptr, "failed probe left a record");
    } else {
      Expect(info != nullptr && info->videoStreams.size() == 1, "probe record without video");
      Expect(info->audioStreams.size() <= 4, "more than four audio streams");
      const TAV_VIDEO_STREAM_INFO* v = info->videoStreams[0];
      Expect(v->frameCount >= -1, "negative frame count");
      Expect(v->imageWidth <= 1440 && v->imageHeight <= 1080, "picture larger than DV");
      r.frameSize = tav::FrameSize(*v);
      r.frameCount = v->frameCount;
      r.height = v->imageHeight;
      r.width = v->imageWidth;
      r.pulldown = v->frameRateNum == 24000;
      TAV_SOURCE_INFO source;
      Expect(TavGetSourceInfo(dec, &source) == TAV_OK, "no source information after a probe");
      r.firstAt = source.skippedBytes;
      r.placed = source.container == TAV_CONTAINER_RAW_DV && source.segmentCount <= 1;
    }
    dec->QueryFirstFrame(plan.Byte(2) & 1, 0);
    DecodeFrames(r, plan);
    ReadAudio(r, probed == 0 ? info : nullptr, plan);
    dec->ReleaseBuffers(plan.Byte(15) % 3, 1);
    ReadAudio(r, probed == 0 ? info : nullptr, plan);
    ScanScenes(r, plan);
    // Closed, the file serves nothing; opened again, it does.
    dec->CloseFile();
    if (r.frameSize != 0) {
      std::vector<uint8_t> raw(r.frameSize);
      Expect(dec->ReadRawFrame(0, raw.data()) == TAV_E_READ,
             "ReadRawFrame on a closed file did not fail with a read error");
    }
    dec->OpenFile();
    if (info != nullptr) dec->ReleaseStreamInfo(info);
    dec->Release();
  }
  ArmFaults(0, 0);
  Expect(OpenFds() == fdsBefore, "a file descriptor outlived the decoder");
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Plan plan = {data, size < kPlanSize ? size : kPlanSize};
  const size_t imageSize = size > kPlanSize ? size - kPlanSize : 0;
  Exercise(data + (size > kPlanSize ? kPlanSize : size), imageSize, plan);
  return 0;
}
