// tavdv_measure: runs one benchmark task through the public interface of libtavrawdv.so and
// prints one JSON line with the work done and the time it took. bench/compare drives it.
//
//   tavdv_measure decode   FILE FORMAT              every frame in order
//   tavdv_measure random   FILE FORMAT LISTFILE     the frames listed in LISTFILE, in order
//   tavdv_measure audio    FILE REQUEST             the whole of stream 0, sample-accurate, in
//                                                   requests of REQUEST samples
//   tavdv_measure exactaudio FILE REQUEST           every recorded sample of stream 0 (the C
//                                                   API's exact mode), in requests of REQUEST
//   tavdv_measure scenes   FILE SENSITIVITY         a scene scan over the whole file
//   tavdv_measure scenelist FILE SENSITIVITY        the same, printing the listed frames (one a
//                                                  line) instead of the timing
//   tavdv_measure memcpy   FILE FORMAT              a picture of FORMAT copied once a frame on
//                                                   this thread (read-ahead's ceiling)
//   tavdv_measure pulldown FILE PATTERN FORMAT      every film frame with 2:3 pulldown removed
//   tavdv_measure cadence  FILE 0                   the 2:3 cadence segments of the whole file
//                                                   (the detail is the number of segments)
//   tavdv_measure metadata FILE                     every frame's raw bytes and their tape
//                                                   metadata (tavdv_read_frame_metadata)
//   tavdv_measure open     FILE 0                   creation and probe (the frame index built)
//                                                   and the last frame read; the detail is the
//                                                   TAV_FRAME_INDEX kind
//
// FORMAT is a pixel format code (1-9). The time covers the task alone, from after the probe
// to its end (for open, from before the creation); bench/compare also times the whole process
// from outside.
//
// Exit codes: 0 done; 2 usage or the file cannot be opened; 3 the first call of the task (or
// the probe) failed, as it does while that part of the library is not built; 4 a later call
// failed.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <tavdv/tav_cadence.h>
#include <tavdv/tav_frame_source.h>
#include <tavdv/tav_raw_dv_decode.h>
#include <tavdv/tav_raw_dv_helpers.h>
#include <tavdv/tav_raw_dv_host.h>
#include <tavdv/tavdv.h>
#include <tavdv/tavdv_metadata.h>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFirstCallFailed = 3;
constexpr int kExitLaterCallFailed = 4;

using Clock = std::chrono::steady_clock;

int Fail(int exitCode, const char* operation, uint32_t code, long long at) {
  std::fprintf(stderr, "tavdv_measure: %s: 0x%x at %lld\n", operation, static_cast<unsigned>(code),
               at);
  return exitCode;
}

// Owns one decoder and the record of its probe.
class Session {
 public:
  ~Session() {
    if (decoder != nullptr) {
      if (info != nullptr) decoder->ReleaseStreamInfo(info);
      decoder->Release();
    }
  }

  // Returns 0 or an exit code.
  int Open(const char* path, TAV_FRAMERATE_MODE rateMode, TAV_REPEAT_PATTERN_24P pattern) {
    std::wstring wide;
    if (!tav::WidePathFromUtf8(path, &wide)) {
      std::fprintf(stderr, "tavdv_measure: %s: path is not UTF-8\n", path);
      return kExitUsage;
    }
    TAV_OPEN_MODE mode = {};
    const uint32_t rc = TavCreateRawDvDecode(&decoder, wide.c_str(), mode, rateMode, pattern);
    if (rc != TAV_OK) {
      decoder = nullptr;
      std::fprintf(stderr, "tavdv_measure: %s: cannot open (0x%08x)\n", path,
                   static_cast<unsigned>(rc));
      return kExitUsage;
    }
    const uint32_t probe = decoder->GetStreamInfo(&info);
    if (probe != TAV_OK || info == nullptr || info->videoStreams.size() == 0) {
      info = nullptr;
      return Fail(kExitFirstCallFailed, "GetStreamInfo", probe, 0);
    }
    return 0;
  }

  const TAV_VIDEO_STREAM_INFO& Video() const { return *info->videoStreams[0]; }

  CTavRawDvDecode* decoder = nullptr;
  TAV_STREAM_INFO* info = nullptr;
};

void Report(const char* task, long long units, Clock::time_point start, long long extra = -1) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("{\"task\": \"%s\", \"units\": %lld, \"seconds\": %.6f", task, units, seconds);
  if (extra >= 0) std::printf(", \"detail\": %lld", extra);
  std::printf("}\n");
}

// Decodes the frames in order (a list, or 0..count-1 when the list is empty) into one buffer.
int DecodeFrames(Session& session, uint32_t format, const std::vector<int64_t>& list, int64_t count,
                 const char* task) {
  // A picture of the stream in the format, as a host sizes it (read-ahead keeps pictures of the
  // host's buffer size).
  std::vector<uint8_t> picture(tav::PictureSize(format, session.Video()));
  const int64_t total = list.empty() ? count : static_cast<int64_t>(list.size());
  uint32_t sum = 0;  // keeps the decoded bytes observable
  const Clock::time_point start = Clock::now();
  for (int64_t i = 0; i < total; ++i) {
    const int64_t frame = list.empty() ? i : list[static_cast<size_t>(i)];
    uint32_t size = static_cast<uint32_t>(picture.size());
    uint32_t pixelFormat = format;
    uint32_t decodeInfo = 0;
    const uint32_t rc =
        session.decoder->GetVideoFrame(frame, picture.data(), &size, &pixelFormat, &decodeInfo);
    if (rc != TAV_OK) {
      return Fail(i == 0 ? kExitFirstCallFailed : kExitLaterCallFailed, "GetVideoFrame", rc, frame);
    }
    sum += picture[static_cast<size_t>(frame) % size];
  }
  Report(task, total, start, sum);
  return 0;
}

// What the host's thread alone can copy: as many pictures of the file's size in format as the
// file has frames, each from the next of a ring of 18 pictures into one buffer. The ring is
// written once by this thread, and at 525/60 BGRA (25 MB) it stays within a large shared cache
// (32 MB on the benchmark machine), so this is a copy from cache: the ceiling of sequential
// decoding with read-ahead, whose host thread copies every picture once, from pictures other
// cores wrote.
int RunMemcpy(const char* path, uint32_t format) {
  Session session;
  if (int rc = session.Open(path, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE)) return rc;
  std::vector<uint8_t> picture(tav::PictureSize(format, session.Video()));
  uint32_t size = static_cast<uint32_t>(picture.size());
  uint32_t pixelFormat = format;
  const uint32_t rc =
      session.decoder->GetVideoFrame(0, picture.data(), &size, &pixelFormat, nullptr);
  if (rc != TAV_OK) return Fail(kExitFirstCallFailed, "GetVideoFrame", rc, 0);
  constexpr size_t kRing = 18;
  std::vector<std::vector<uint8_t>> ring(
      kRing, std::vector<uint8_t>(picture.begin(), picture.begin() + size));
  const int64_t total = session.Video().frameCount;
  uint32_t sum = 0;
  const Clock::time_point start = Clock::now();
  for (int64_t i = 0; i < total; ++i) {
    const std::vector<uint8_t>& from = ring[static_cast<size_t>(i) % kRing];
    std::memcpy(picture.data(), from.data(), size);
    sum += picture[static_cast<size_t>(i) % size];
  }
  Report("memcpy", total, start, sum);
  return 0;
}

int RunDecode(const char* path, uint32_t format) {
  Session session;
  if (int rc = session.Open(path, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE)) return rc;
  return DecodeFrames(session, format, {}, session.Video().frameCount, "decode");
}

int RunRandom(const char* path, uint32_t format, const char* listPath) {
  std::ifstream listFile(listPath);
  std::vector<int64_t> list;
  for (long long n; listFile >> n;) list.push_back(n);
  if (list.empty()) {
    std::fprintf(stderr, "tavdv_measure: %s: no frame numbers\n", listPath);
    return kExitUsage;
  }
  Session session;
  if (int rc = session.Open(path, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE)) return rc;
  return DecodeFrames(session, format, list, 0, "random");
}

int RunPulldown(const char* path, uint32_t pattern, uint32_t format) {
  Session session;
  if (int rc = session.Open(path, TAV_FRAMERATE_REMOVE_PULLDOWN,
                            static_cast<TAV_REPEAT_PATTERN_24P>(pattern))) {
    return rc;
  }
  if (session.Video().frameRateNum != 24000) {
    std::fprintf(stderr, "tavdv_measure: the probe kept pulldown removal off (%u/%u)\n",
                 session.Video().frameRateNum, session.Video().frameRateDen);
    return kExitFirstCallFailed;
  }
  return DecodeFrames(session, format, {}, session.Video().frameCount, "pulldown");
}

// Finds the cadence segments of the whole file, decoding every frame.
int RunCadence(const char* path) {
  std::vector<wchar_t> wide(std::strlen(path) + 1);
  if (std::mbstowcs(wide.data(), path, wide.size()) == static_cast<size_t>(-1)) return kExitUsage;
  const Clock::time_point start = Clock::now();
  TAV_CADENCE_MAP* map = nullptr;
  const uint32_t rc = TavFindCadenceSegments(wide.data(), &map);
  if (rc != TAV_OK) return Fail(kExitFirstCallFailed, "TavFindCadenceSegments", rc, 0);
  const TAV_CADENCE_SEGMENT& last = map->segments[map->count - 1];
  const long long frames = static_cast<long long>(last.lastFrame) + 1;
  const long long segments = map->count;
  TavReleaseCadenceMap(map);
  Report("cadence", frames, start, segments);
  return 0;
}

// Creates a decoder and probes it: the frame index is built here (from a container's index, or
// frame header by frame header for a raw file); the last frame is read to show it is placed.
int RunOpen(const char* path) {
  const Clock::time_point start = Clock::now();
  Session session;
  const int opened = session.Open(path, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE);
  if (opened != 0) return opened;
  TAV_SOURCE_INFO source;
  if (TavGetSourceInfo(session.decoder, &source) != TAV_OK) {
    return Fail(kExitFirstCallFailed, "TavGetSourceInfo", 0, 0);
  }
  std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
  uint32_t bytes = 0;
  const uint32_t rc = TavReadSourceFrame(session.decoder, source.frameCount - 1, frame.data(),
                                         TAV_SOURCE_LARGEST_FRAME, &bytes);
  if (rc != TAV_OK) return Fail(kExitLaterCallFailed, "TavReadSourceFrame", rc, 0);
  Report("open", source.frameCount, start, source.frameIndex);
  return 0;
}

// Reads the whole of audio stream 0 in requests of `request` samples. The record's total is
// the nominal count a frame times the frames, which can pass the file's real end (525/60 at
// 48 kHz alternates 1600 and 1602 samples): the request that meets the end returns
// TAV_E_AUDIO_RANGE with the samples up to it, and the read ends there.
int RunAudio(const char* path, uint32_t request) {
  Session session;
  if (int rc = session.Open(path, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE)) return rc;
  if (session.info->audioStreams.size() == 0) {
    std::fprintf(stderr, "tavdv_measure: %s has no audio stream\n", path);
    return kExitFirstCallFailed;
  }
  const TAV_AUDIO_STREAM_INFO& audio = *session.info->audioStreams[0];
  const uint32_t channels = audio.channels;
  std::vector<uint8_t> samples(static_cast<size_t>(request) * channels * 2);
  const int64_t total = audio.totalSamples;
  int64_t delivered = 0;
  uint32_t sum = 0;
  const Clock::time_point start = Clock::now();
  for (int64_t at = 0; at < total;) {
    const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(request, total - at));
    uint32_t bytes = static_cast<uint32_t>(samples.size());
    const uint32_t rc =
        session.decoder->GetAudio(at, count, samples.data(), &bytes, channels, 0, true);
    const int64_t got = bytes / (channels * 2);
    delivered += got;
    if (bytes > 0) sum += samples[0];
    if (rc == TAV_E_AUDIO_RANGE && at > 0 && got < count) break;
    if (rc != TAV_OK && rc != TAV_W_AUDIO_SILENCE && rc != TAV_W_ENGINE_AUDIO_CONCEALED) {
      return Fail(at == 0 ? kExitFirstCallFailed : kExitLaterCallFailed, "GetAudio", rc, at);
    }
    at += count;
  }
  Report("audio", session.Video().frameCount, start, delivered);
  (void)sum;
  return 0;
}

int RunExactAudio(const char* path, uint32_t request) {
  tavdv_decoder* dv = nullptr;
  const tavdv_result opened = tavdv_open(&dv, path, nullptr);
  if (opened != TAVDV_OK) return Fail(kExitUsage, "tavdv_open", opened, 0);
  const Clock::time_point start = Clock::now();
  int64_t total = 0;
  tavdv_result rc = tavdv_audio_sample_count(dv, 0, TAVDV_AUDIO_EXACT, &total);
  if (rc != TAVDV_OK) {
    tavdv_close(dv);
    return Fail(kExitFirstCallFailed, "tavdv_audio_sample_count", rc, 0);
  }
  std::vector<int16_t> samples(static_cast<size_t>(request) * 2);
  int64_t delivered = 0;
  for (int64_t at = 0; at < total;) {
    const auto count = static_cast<uint32_t>(std::min<int64_t>(request, total - at));
    size_t bytes = 0;
    rc = tavdv_read_audio_exact(dv, 0, at, count, 2, samples.data(), samples.size() * 2, &bytes);
    if (tavdv_failed(rc)) {
      tavdv_close(dv);
      return Fail(kExitLaterCallFailed, "tavdv_read_audio_exact", rc, at);
    }
    delivered += static_cast<int64_t>(bytes / 4);
    at += count;
  }
  tavdv_stream_info info;
  tavdv_get_stream_info(dv, &info);
  tavdv_close(dv);
  Report("exactaudio", info.source_frame_count, start, delivered);
  return 0;
}

int RunScenes(const char* path, uint32_t sensitivity, bool printList) {
  Session session;
  if (int rc = session.Open(path, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE)) return rc;
  const int64_t frames = session.Video().frameCount;
  tav::SceneEndWaiter waiter;
  const Clock::time_point start = Clock::now();
  const uint32_t rc = session.decoder->StartSceneDetect(0, frames - 1, sensitivity, &waiter, 0);
  if (rc != TAV_OK) return Fail(kExitFirstCallFailed, "StartSceneDetect", rc, 0);
  const uint32_t status = waiter.Wait();
  if (status != TAV_SCENE_COMPLETED) {
    std::fprintf(stderr, "tavdv_measure: scene detection ended with status %u (error %u)\n", status,
                 waiter.ErrorKind());
    return kExitLaterCallFailed;
  }
  const tav::vector<int64_t>& list = session.decoder->GetSceneList()->scenes;
  if (printList) {
    for (size_t i = 0; i < list.size(); ++i) std::printf("%lld\n", static_cast<long long>(list[i]));
    return 0;
  }
  Report("scenes", frames, start, static_cast<long long>(list.size()));
  return 0;
}

bool ParseNumber(const char* text, uint32_t* value) {
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || parsed > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

int RunMetadata(const char* path) {
  Session session;
  if (int rc = session.Open(path, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE)) return rc;
  const int64_t frames = session.Video().frameCount;
  std::vector<uint8_t> frame(tav::FrameSize(session.Video()));
  long long badBlocks = 0;  // keeps the records observable
  const Clock::time_point start = Clock::now();
  for (int64_t n = 0; n < frames; ++n) {
    const uint32_t rc = session.decoder->ReadRawFrame(n, frame.data());
    if (rc != TAV_OK)
      return Fail(n == 0 ? kExitFirstCallFailed : kExitLaterCallFailed, "ReadRawFrame", rc, n);
    tavdv_frame_metadata meta;
    const uint32_t read = tavdv_read_frame_metadata(frame.data(), frame.size(), &meta);
    if (read != TAVDV_METADATA_OK) {
      return Fail(n == 0 ? kExitFirstCallFailed : kExitLaterCallFailed, "tavdv_read_frame_metadata",
                  read, n);
    }
    badBlocks += meta.error_video_blocks + meta.concealed_video_blocks;
  }
  Report("metadata", frames, start, badBlocks);
  return 0;
}

int Usage() {
  std::fputs(
      "usage: tavdv_measure decode FILE FORMAT\n"
      "       tavdv_measure random FILE FORMAT LISTFILE\n"
      "       tavdv_measure audio FILE REQUEST\n"
      "       tavdv_measure exactaudio FILE REQUEST\n"
      "       tavdv_measure scenes FILE SENSITIVITY\n"
      "       tavdv_measure scenelist FILE SENSITIVITY\n"
      "       tavdv_measure memcpy FILE FORMAT\n"
      "       tavdv_measure pulldown FILE PATTERN FORMAT\n"
      "       tavdv_measure cadence FILE 0\n"
      "       tavdv_measure open FILE 0\n"
      "       tavdv_measure metadata FILE\n",
      stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc == 3 && std::string(argv[1]) == "metadata") return RunMetadata(argv[2]);
  if (argc < 4) return Usage();
  const std::string task = argv[1];
  const char* path = argv[2];
  uint32_t a = 0;
  uint32_t b = 0;
  if (!ParseNumber(argv[3], &a)) return Usage();
  if (task == "decode" && argc == 4) return RunDecode(path, a);
  if (task == "memcpy" && argc == 4) return RunMemcpy(path, a);
  if (task == "random" && argc == 5) return RunRandom(path, a, argv[4]);
  if (task == "audio" && argc == 4 && a > 0) return RunAudio(path, a);
  if (task == "exactaudio" && argc == 4 && a > 0) return RunExactAudio(path, a);
  if (task == "scenes" && argc == 4) return RunScenes(path, a, false);
  if (task == "scenelist" && argc == 4) return RunScenes(path, a, true);
  if (task == "pulldown" && argc == 5 && ParseNumber(argv[4], &b)) return RunPulldown(path, a, b);
  if (task == "cadence" && argc == 4) return RunCadence(path);
  if (task == "open" && argc == 4) return RunOpen(path);
  return Usage();
}
