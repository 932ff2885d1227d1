// The parity host: one program, built for Linux against libtavrawdv.so and for Windows against
// tavrawdv.dll (by mingw, and by clang in MSVC mode), that prints what a host sees of each file
// given: the stream record, raw frames, audio in every mode, pulldown film frames by their raw
// source frames, scene lists, the C API's frame metadata, and with --pictures the decoded
// pictures in every format. The lines carry no paths and no timings, so the outputs of all builds
// must be identical. It uses no C or C++ runtime of its own (tests/windows/parity_io.h), so that
// the MSVC-ABI build links nothing but kernel32 and the DLL.
#include <tavdv/tav_raw_dv_decode.h>
#include <tavdv/tavdv_metadata.h>

#include "tests/windows/parity_io.h"

namespace {

// --- output ----------------------------------------------------------------------------------

class Line {
 public:
  Line& Text(const char* text) {
    while (*text != 0 && used_ < sizeof buffer_ - 1) buffer_[used_++] = *text++;
    return *this;
  }
  Line& Hex(uint64_t value) {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    Text("0x");
    while (n > 0) Char(digits[--n]);
    return *this;
  }
  // Decimal without 64-bit division, which a runtime-less 32-bit build cannot call.
  Line& Number(int64_t value) {
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
      Char('-');
      magnitude = ~magnitude + 1;
    }
    bool started = false;
    uint64_t power = 10000000000000000000ull;
    for (int i = 0; i < 20; ++i) {
      int digit = 0;
      while (magnitude >= power) {
        magnitude -= power;
        ++digit;
      }
      if (digit != 0 || started || i == 19) {
        Char(static_cast<char>('0' + digit));
        started = true;
      }
      power = DivideByTen(power);
    }
    return *this;
  }
  Line& Char(char c) {
    if (used_ < sizeof buffer_ - 1) buffer_[used_++] = c;
    return *this;
  }
  Line& Field(const char* name, int64_t value) {
    return Text(" ").Text(name).Text("=").Number(value);
  }
  Line& Code(uint32_t code) { return Text(" rc=").Hex(code); }
  ~Line() {
    buffer_[used_++] = '\n';
    parityio::Write(buffer_, used_);
  }

 private:
  static uint64_t DivideByTen(uint64_t power) {
    uint64_t result = 1;
    while (result * 10 < power) result *= 10;
    return power == 1 ? 0 : result;
  }
  char buffer_[1200];  // small: a runtime-less build has no stack probes
  size_t used_ = 0;
};

uint64_t Hash(const uint8_t* bytes, uint32_t count) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (uint32_t i = 0; i < count; ++i) {
    h ^= bytes[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

void PrintName(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p != 0; ++p) {
    if (*p == L'/' || *p == L'\\') name = p + 1;
  }
  Line line;
  line.Text("file ");
  for (const wchar_t* p = name; *p != 0; ++p) line.Char(*p < 0x80 ? static_cast<char>(*p) : '?');
}

bool Same(const wchar_t* a, const char* b) {
  // The bytes taken as unsigned, as the names' characters are.
  while (*a != 0 && *a == static_cast<wchar_t>(static_cast<unsigned char>(*b))) {
    ++a;
    ++b;
  }
  return *a == 0 && *b == 0;
}

// --- scene notifications ---------------------------------------------------------------------

// Final, with no virtual destructor: the MSVC-ABI build has no operator delete to call.
class Sink final : public ITavSceneChangeNotify {
 public:
  uint32_t Notify(uint32_t kind, uint32_t value) override {
    if (kind == TAV_SCENE_NOTIFY_START) __atomic_add_fetch(&starts, 1, __ATOMIC_SEQ_CST);
    if (kind == TAV_SCENE_NOTIFY_PROGRESS) {
      __atomic_add_fetch(&progressCount, 1, __ATOMIC_SEQ_CST);
      __atomic_store_n(&lastProgress, value, __ATOMIC_SEQ_CST);
    }
    if (kind == TAV_SCENE_NOTIFY_END) {
      __atomic_store_n(&status, value, __ATOMIC_SEQ_CST);
      __atomic_store_n(&ended, 1, __ATOMIC_SEQ_CST);
    }
    return 0;
  }
  uint32_t NotifyError(uint32_t kind) override {
    __atomic_store_n(&error, kind, __ATOMIC_SEQ_CST);
    return 0;
  }
  void Reset() {
    starts = progressCount = lastProgress = status = error = 0;
    __atomic_store_n(&ended, 0, __ATOMIC_SEQ_CST);
  }
  // Waits for the end notification (a minute at most).
  bool WaitForEnd() {
    for (int i = 0; i < 30000; ++i) {
      if (__atomic_load_n(&ended, __ATOMIC_SEQ_CST) != 0) return true;
      parityio::SleepMs(2);
    }
    return false;
  }

  uint32_t starts = 0;
  uint32_t progressCount = 0;
  uint32_t lastProgress = 0;
  uint32_t status = 0;
  uint32_t error = 0;
  uint32_t ended = 0;
};

// --- the checks ------------------------------------------------------------------------------

constexpr uint32_t kFrameBytes = 576000;  // room for the largest frame of the DV family
constexpr uint32_t kPictureBytes = 720 * 576 * 4;
constexpr uint32_t kAudioBytes = 8000 * 2 * 2;

struct Buffers {
  uint8_t* frame;
  uint8_t* picture;
  uint8_t* audio;
};

struct Stream {
  int64_t frameCount = 0;
  uint32_t frameSize = 0;
  uint32_t audioStreams = 0;
  int64_t totalSamples[4] = {};
};

Stream PrintStreamInfo(CTavRawDvDecode* dec, const char* what) {
  Stream stream;
  TAV_STREAM_INFO* info = nullptr;
  const uint32_t rc = dec->GetStreamInfo(&info);
  Line line;
  line.Text(what).Code(rc);
  if (rc != TAV_OK || info == nullptr) return stream;
  line.Field("durationMs", info->durationMs).Field("bitRate", info->bitRate);
  line.Field("videoStreams", static_cast<int64_t>(info->videoStreams.size()));
  for (size_t i = 0; i < info->videoStreams.size(); ++i) {
    const TAV_VIDEO_STREAM_INFO* v = info->videoStreams[i];
    line.Text(" | video").Field("id", v->id).Field("durationMs", v->durationMs);
    line.Field("attr1", v->videoAttr1).Field("attr2", v->videoAttr2).Field("bitRate", v->bitRate);
    line.Field("rate", v->frameRateNum).Text("/").Number(v->frameRateDen);
    line.Field("is625", v->is625).Field("frames", v->frameCount);
    line.Field("height", v->imageHeight).Field("width", v->imageWidth);
    line.Field("reserved", v->reservedFlag);
    stream.frameCount = v->frameCount;
    stream.frameSize = v->bitRate / 240;  // the frame size x 240, for every kind of DV
  }
  for (size_t i = 0; i < info->audioStreams.size() && i < 4; ++i) {
    const TAV_AUDIO_STREAM_INFO* a = info->audioStreams[i];
    line.Text(" | audio").Field("index", a->index).Field("durationMs", a->durationMs);
    line.Field("channels", a->channels).Field("rate", a->sampleRate);
    line.Field("attr1", a->audioAttr1).Field("attr2", a->audioAttr2);
    line.Field("samples", a->totalSamples).Field("layout", a->channelLayout);
    stream.totalSamples[i] = a->totalSamples;
    stream.audioStreams = static_cast<uint32_t>(i + 1);
  }
  dec->ReleaseStreamInfo(info);
  return stream;
}

void PrintRawFrames(CTavRawDvDecode* dec, const Stream& s, const Buffers& b) {
  const int64_t frames[] = {0, 1, s.frameCount / 2, s.frameCount - 1, s.frameCount, -1};
  for (int64_t n : frames) {
    const uint32_t rc = dec->ReadRawFrame(n, b.frame);
    Line line;
    line.Text("raw").Field("frame", n).Code(rc);
    if (rc == TAV_OK) line.Text(" hash=").Hex(Hash(b.frame, s.frameSize));
  }
  // The C API's frame metadata of the first and the last frame (a record without padding).
  const int64_t ends[] = {0, s.frameCount - 1};
  for (int64_t n : ends) {
    if (dec->ReadRawFrame(n, b.frame) != TAV_OK) continue;
    tavdv_frame_metadata meta = {};
    const uint32_t rc = tavdv_read_frame_metadata(b.frame, s.frameSize, &meta);
    Line line;
    line.Text("metadata").Field("frame", n).Code(rc).Field("errors", meta.error_video_blocks);
    line.Field("timecode", meta.timecode.present).Field("year", meta.recorded.year);
    line.Text(" hash=").Hex(Hash(reinterpret_cast<const uint8_t*>(&meta), sizeof meta));
  }
  // The same frames through GetVideoFrame's raw format, with its decode flags.
  for (int64_t n : ends) {
    uint32_t size = kFrameBytes;
    uint32_t format = TAV_PIXEL_RAW_DV;
    uint32_t info = 0xFFFFFFFF;
    const uint32_t rc = dec->GetVideoFrame(n, b.frame, &size, &format, &info);
    Line line;
    line.Text("video-raw").Field("frame", n).Code(rc).Field("size", size).Field("info", info);
    if (rc == TAV_OK) line.Text(" hash=").Hex(Hash(b.frame, s.frameSize));
  }
}

void PrintPictures(CTavRawDvDecode* dec, const Stream& s, const Buffers& b) {
  const uint32_t formats[] = {1, 2, 3, 4, 5, 6, 8, 9};
  const int64_t ends[] = {0, s.frameCount - 1};
  for (int64_t n : ends) {
    for (uint32_t f : formats) {
      uint32_t size = kPictureBytes;
      uint32_t format = f;
      uint32_t info = 0xFFFFFFFF;
      const uint32_t rc = dec->GetVideoFrame(n, b.picture, &size, &format, &info);
      Line line;
      line.Text("picture").Field("frame", n).Field("format", f).Code(rc);
      if (rc == TAV_OK)
        line.Field("size", size).Field("info", info).Text(" hash=").Hex(Hash(b.picture, size));
    }
  }
}

struct AudioRange {
  int64_t start;
  uint32_t count;
};

// A sample-accurate request: its code, bytes and samples.
void PrintExactAudio(CTavRawDvDecode* dec, const Buffers& b, uint32_t stream, uint32_t channels,
                     const AudioRange& r) {
  uint32_t bytes = kAudioBytes;
  const uint32_t rc = dec->GetAudio(r.start, r.count, b.audio, &bytes, channels, stream, true);
  Line line;
  line.Text("audio-exact").Field("stream", stream).Field("channels", channels);
  line.Field("start", r.start).Field("count", r.count).Code(rc).Field("bytes", bytes);
  if (rc == TAV_OK || rc == TAV_W_AUDIO_SILENCE || rc == TAV_E_AUDIO_RANGE ||
      rc == TAV_W_ENGINE_AUDIO_CONCEALED) {
    line.Text(" hash=").Hex(Hash(b.audio, bytes <= kAudioBytes ? bytes : 0));
  }
}

// A request for the frame's audio at sample `at`.
void PrintFrameAudio(CTavRawDvDecode* dec, const Buffers& b, uint32_t stream, uint32_t channels,
                     int64_t at) {
  uint32_t bytes = kAudioBytes;
  const uint32_t rc = dec->GetAudio(at, 0, b.audio, &bytes, channels, stream, false);
  Line line;
  line.Text("audio-frame").Field("stream", stream).Field("channels", channels);
  line.Field("at", at).Code(rc).Field("bytes", bytes);
  if (rc == TAV_OK || rc == TAV_W_ENGINE_AUDIO_CONCEALED) {
    line.Text(" hash=").Hex(Hash(b.audio, bytes <= kAudioBytes ? bytes : 0));
  }
}

void PrintAudio(CTavRawDvDecode* dec, const Stream& s, const Buffers& b) {
  // One stream past the last, to see the refusal.
  for (uint32_t stream = 0; stream <= s.audioStreams; ++stream) {
    const int64_t total = stream < s.audioStreams ? s.totalSamples[stream] : 1000;
    const AudioRange ranges[] = {{0, 1601},
                                 {4797, 3203},
                                 {total / 2 + 13, 2000},
                                 {total - 100, 100},
                                 {total - 50, 100},
                                 {total + 10, 10},
                                 {-1, 10}};
    for (uint32_t channels = 1; channels <= 2; ++channels) {
      for (const AudioRange& r : ranges) PrintExactAudio(dec, b, stream, channels, r);
      const int64_t positions[] = {0, total / 2, total - 1};
      for (int64_t at : positions) PrintFrameAudio(dec, b, stream, channels, at);
    }
  }
}

constexpr int kPulldownSources = 16;

// The hashes of the file's first raw frames, read without pulldown removal (0: unreadable).
void SourceHashes(const wchar_t* path, const Buffers& b, uint32_t frameSize, uint64_t* sources) {
  CTavRawDvDecode* plain = nullptr;
  TAV_OPEN_MODE mode = {};
  if (TavCreateRawDvDecode(&plain, path, mode, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE) !=
      TAV_OK) {
    return;
  }
  TAV_STREAM_INFO* info = nullptr;
  if (plain->GetStreamInfo(&info) == TAV_OK) plain->ReleaseStreamInfo(info);
  for (int i = 0; i < kPulldownSources; ++i) {
    if (plain->ReadRawFrame(i, b.frame) == TAV_OK) sources[i] = Hash(b.frame, frameSize);
  }
  plain->Release();
}

// Film frame n's code and the source frame its bytes are (-1: none of them).
void PrintFilmFrame(CTavRawDvDecode* dec, const Buffers& b, int32_t phase, const Stream& film,
                    const uint64_t* sources, int64_t n) {
  uint32_t size = kFrameBytes;
  uint32_t format = TAV_PIXEL_RAW_DV;
  uint32_t info = 0xFFFFFFFF;
  const uint32_t rc = dec->GetVideoFrame(n, b.frame, &size, &format, &info);
  Line line;
  line.Text("pulldown").Field("phase", phase).Field("film", n).Code(rc).Field("info", info);
  if (rc == TAV_OK) {
    const uint64_t h = Hash(b.frame, film.frameSize);
    int source = -1;
    for (int i = 0; i < kPulldownSources && source < 0; ++i) source = sources[i] == h ? i : -1;
    line.Field("source", source);
  }
}

// Film frames under pulldown removal, named by the raw source frames they come from: a film
// frame of one source frame reads as that frame's bytes.
void PrintPulldown(const wchar_t* path, const Buffers& b) {
  for (int32_t phase = 0; phase <= 4; phase += 2) {
    CTavRawDvDecode* dec = nullptr;
    TAV_OPEN_MODE mode = {};
    const uint32_t created =
        TavCreateRawDvDecodeAtPhase(&dec, path, mode, TAV_FRAMERATE_REMOVE_PULLDOWN, phase);
    if (created != TAV_OK) {
      Line().Text("pulldown").Field("phase", phase).Code(created);
      continue;
    }
    const Stream film = PrintStreamInfo(dec, "pulldown-probe");
    uint64_t sources[kPulldownSources] = {};
    SourceHashes(path, b, film.frameSize, sources);
    const int64_t shown = film.frameCount < 12 ? film.frameCount + 1 : 12;
    for (int64_t n = 0; n < shown; ++n) PrintFilmFrame(dec, b, phase, film, sources, n);
    dec->Release();
  }
}

void PrintScenes(CTavRawDvDecode* dec, const Stream& s) {
  Sink sink;
  struct Request {
    int64_t start;
    int64_t end;
    uint32_t sensitivity;
  };
  // A full scan, a replay inside it, a scan at another sensitivity, a range past the end.
  const Request requests[] = {{0, s.frameCount - 1, 5},
                              {1, s.frameCount - 2, 5},
                              {0, s.frameCount - 1, 9},
                              {s.frameCount, s.frameCount + 10, 3}};
  for (const Request& r : requests) {
    sink.Reset();
    const uint32_t rc = dec->StartSceneDetect(r.start, r.end, r.sensitivity, &sink, 0);
    Line line;
    line.Text("scenes").Field("start", r.start).Field("end", r.end);
    line.Field("sensitivity", r.sensitivity).Code(rc);
    if (rc != TAV_OK) continue;
    if (!sink.WaitForEnd()) {
      line.Text(" no end notification");
      dec->StopSceneDetect();
      sink.WaitForEnd();
      continue;
    }
    while (dec->IsSceneDetecting()) parityio::SleepMs(1);
    line.Field("status", sink.status).Field("error", sink.error).Field("starts", sink.starts);
    line.Field("progress", sink.progressCount).Field("last", sink.lastProgress);
    const TAV_SCENE_LIST* list = dec->GetSceneList();
    line.Field("count", list->scenes.count).Text(" list=");
    for (uint32_t i = 0; i < list->scenes.count; ++i) {
      line.Text(i == 0 ? "" : ",").Number(list->scenes.data[i]);
    }
  }
}

// The object-wide operations, each slot of the interface once: stop without a run, close,
// a read of the closed file, reopen, buffers released, reads again.
void PrintFileOperations(CTavRawDvDecode* dec, const Stream& s, const Buffers& b) {
  Line line;
  line.Text("stop").Code(dec->StopSceneDetect());
  line.Field("detecting", dec->IsSceneDetecting() ? 1 : 0);
  dec->CloseFile();
  line.Text(" closed-read").Code(dec->ReadRawFrame(0, b.frame));
  line.Text(" open").Code(dec->OpenFile());
  line.Text(" release-buffers").Code(dec->ReleaseBuffers(0, 1));
  const uint32_t rc = dec->ReadRawFrame(s.frameCount - 1, b.frame);
  line.Text(" read").Code(rc);
  if (rc == TAV_OK) line.Text(" hash=").Hex(Hash(b.frame, s.frameSize));
}

void CheckFile(const wchar_t* path, bool pictures, const Buffers& b) {
  PrintName(path);
  CTavRawDvDecode* dec = nullptr;
  TAV_OPEN_MODE mode = {};
  mode.openFlag = 1;
  const uint32_t created =
      TavCreateRawDvDecode(&dec, path, mode, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE);
  Line().Text("create").Code(created).Text(dec == nullptr ? " null" : " decoder");
  if (created != TAV_OK) return;
  Line().Text("query-first").Code(dec->QueryFirstFrame(0, 0));
  const Stream stream = PrintStreamInfo(dec, "probe");
  if (stream.frameSize != 0) {
    PrintRawFrames(dec, stream, b);
    if (pictures) PrintPictures(dec, stream, b);
    PrintAudio(dec, stream, b);
    PrintScenes(dec, stream);
    PrintFileOperations(dec, stream, b);
  }
  dec->Release();
  if (stream.frameSize == 120000) PrintPulldown(path, b);
}

}  // namespace

// Arguments: [--pictures] FILE...
int ParityMain(int count, const wchar_t* const* arguments) {
  Buffers b = {static_cast<uint8_t*>(parityio::Allocate(kFrameBytes)),
               static_cast<uint8_t*>(parityio::Allocate(kPictureBytes)),
               static_cast<uint8_t*>(parityio::Allocate(kAudioBytes))};
  if (b.frame == nullptr || b.picture == nullptr || b.audio == nullptr) return 2;
  bool pictures = false;
  for (int i = 0; i < count; ++i) {
    if (Same(arguments[i], "--pictures")) {
      pictures = true;
      continue;
    }
    CheckFile(arguments[i], pictures, b);
  }
  parityio::Free(b.frame);
  parityio::Free(b.picture);
  parityio::Free(b.audio);
  return 0;
}
