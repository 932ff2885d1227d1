// The Python module tavdv: raw DV files as numpy arrays, over the C API.
//
// Threads: every call into the library runs without the GIL. A decoder object serialises its
// own calls with a mutex taken after the GIL is released (so a thread waiting for the mutex
// never holds the GIL), which lets several Python threads share one decoder. The scene
// progress callback runs on the library's notification thread and takes the GIL for itself.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <tavdv/tavdv.h>
#include <tavdv/tavdv_film.h>
#include <tavdv/tavdv_merge.h>
#include <tavdv/tavdv_metadata.h>
#include <tavdv/tavdv_tape.h>

namespace py = pybind11;

namespace {

// Defined in Python at import, so that hosts can catch and construct them as usual.
const char* const kExceptions = R"py(
class Error(Exception):
    """A tavdv call failed. .code is the library's result code, .name its name."""

    def __init__(self, code, name, message):
        super().__init__(message)
        self.code = code
        self.name = name


class SceneError(Error):
    """A scene-detection run failed. .code is the reason, a SCENE_ERROR_* value."""


class Cancelled(Exception):
    """A scene-detection run or a merge was stopped by its progress callback or an interrupt."""


class ConcealedFrameWarning(UserWarning):
    """Nothing of a frame could be read; its picture is the nearest readable frame before it."""


def merge(passes, output, overwrite=False, search_frames=0, progress=None):
    """Merges captures (passes) of one tape, block by block, into the raw DV file output.

    passes: paths in order of preference. The file is written under a temporary name in the
    output's folder and renamed into place when complete; an existing output is replaced
    only with overwrite=True, and never when it is one of the passes. progress(fraction) is
    called as the merge goes; returning False stops it (tavdv.Cancelled). Returns the report
    as a dict (see docs/python.md)."""
    import os
    out = os.fspath(output)
    for p in passes:
        if os.path.exists(out) and os.path.samefile(os.fspath(p), out):
            raise ValueError("the output %r is one of the passes" % (out,))
    paths = [os.fsencode(p) for p in passes]
    if os.path.exists(out) and not os.path.isfile(out):
        # A device or a pipe is written in place and never removed.
        with open(out, "wb") as f:
            return _merge(paths, f.write, progress, search_frames)
    if os.path.lexists(out) and not overwrite:
        raise FileExistsError("%r exists (overwrite=True replaces it)" % (out,))
    folder, name = os.path.split(os.path.abspath(out))
    for attempt in range(100):
        temp = os.path.join(folder, ".%s.%d.%d.tmp" % (name, os.getpid(), attempt))
        try:
            fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise FileExistsError("no free temporary name beside %r" % (out,))
    try:
        with os.fdopen(fd, "wb") as f:
            report = _merge(paths, f.write, progress, search_frames)
        os.replace(temp, out)
    except BaseException:
        os.unlink(temp)
        raise
    return report
)py";

// tavdv.catalog: the tool's per-capture job (`tavdv catalog FILE -o OUT`) over many captures,
// on a dask.distributed client or a local pool, so that the sidecars are the tool's either way.
const char* const kCatalog = R"py(
def _tool():
    import os
    import shutil
    named = os.environ.get("TAVDV_TOOL")
    if named:
        return named
    here = os.path.dirname(os.path.abspath(__file__))
    # The build tree (build/python beside build/bin), then an installed prefix
    # (lib/python3.X/site-packages beside bin).
    for up in (("..",), ("..", "..", "..")):
        candidate = os.path.normpath(os.path.join(here, *up, "bin", "tavdv"))
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return shutil.which("tavdv")


def _captures(paths):
    import os
    found = []
    for given in paths:
        given = os.fsdecode(given)
        if not os.path.isdir(given):
            found.append(given)
            continue
        for folder, subfolders, files in os.walk(given):
            subfolders.sort()
            found.extend(os.path.join(folder, name) for name in sorted(files)
                         if os.path.splitext(name)[1].lower() in (".dv", ".dif"))
    return found


def _catalog_one(tool, path, out):
    import subprocess
    run = subprocess.run([tool, "catalog", path, "-o", out, "--jobs", "1"],
                         capture_output=True, text=True, check=False)
    return {"path": path, "code": run.returncode, "line": run.stdout.strip(),
            "error": run.stderr.strip(), "skipped": ": unchanged, " in run.stdout}


def catalog(paths, out, client=None, jobs=None):
    """Catalogues captures as `tavdv catalog` does: for each file, and each .dv or .dif file
    under each folder, a JSON sidecar and a contact sheet in out; captures catalogued unchanged are
    skipped. With a dask.distributed client the captures are catalogued on its workers (which
    must see the same files), else on a local pool of jobs processes (default: the cores).
    Returns one dict per capture: path, code (the tool's exit code), line (its one-line
    summary), error, skipped."""
    import concurrent.futures
    import os
    tool = _tool()
    if not tool:
        raise FileNotFoundError("the tavdv tool is not found (set TAVDV_TOOL)")
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    captures = _captures(paths)
    out = os.fsdecode(out)
    os.makedirs(out, exist_ok=True)
    if client is not None:
        count = len(captures)
        futures = client.map(_catalog_one, [tool] * count, captures, [out] * count, pure=False)
        return client.gather(futures)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs or os.cpu_count() or 1) as pool:
        return list(pool.map(lambda path: _catalog_one(tool, path, out), captures))
)py";

py::handle& ModuleAttr(const char* name) {
  // Set once at import, each holding a reference of its own that is never dropped: a static
  // py::object would drop it from a destructor run after the interpreter has finalised.
  static py::handle error, sceneError, cancelled, concealed;
  const std::string which = name;
  if (which == "ConcealedFrameWarning") return concealed;
  return which == "Error" ? error : which == "SceneError" ? sceneError : cancelled;
}

[[noreturn]] void RaiseError(const char* type, uint32_t code, const char* name,
                             const std::string& what) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  py::object error = ModuleAttr(type)(code, name, what + ": " + name + " (" + hex + ")");
  PyErr_SetObject(ModuleAttr(type).ptr(), error.ptr());
  throw py::error_already_set();
}

void Check(tavdv_result code, const std::string& what) {
  if (tavdv_failed(code)) RaiseError("Error", code, tavdv_result_name(code), what);
}

const char* SceneErrorName(uint32_t kind) {
  switch (kind) {
    case TAVDV_SCENE_ERROR_FILE_CLOSED:
      return "SCENE_ERROR_FILE_CLOSED";
    case TAVDV_SCENE_ERROR_RESOURCES:
      return "SCENE_ERROR_RESOURCES";
    case TAVDV_SCENE_ERROR_EXCEPTION:
      return "SCENE_ERROR_EXCEPTION";
    default:
      return "SCENE_ERROR_UNKNOWN";
  }
}

struct PixelFormat {
  const char* name;
  uint32_t code;
  int components;  // bytes a pixel of a packed format; 0 for the planar ones
};
constexpr PixelFormat kFormats[] = {
    {"rgb", TAVDV_PIXEL_RGB24, 3},   {"bgr", TAVDV_PIXEL_BGR24, 3}, {"rgba", TAVDV_PIXEL_RGBA32, 4},
    {"bgra", TAVDV_PIXEL_BGRA32, 4}, {"yuy2", TAVDV_PIXEL_YUY2, 2}, {"uyvy", TAVDV_PIXEL_UYVY, 2},
    {"i420", TAVDV_PIXEL_I420, 0},   {"yv12", TAVDV_PIXEL_YV12, 0},
};

const PixelFormat& FormatNamed(const std::string& name) {
  for (const PixelFormat& format : kFormats) {
    if (name == format.name) return format;
  }
  throw py::value_error("unknown pixel format '" + name +
                        "' (rgb, bgr, rgba, bgra, yuy2, uyvy, i420, yv12)");
}

py::object TimecodeText(const tavdv_timecode& tc) {
  char text[16];
  if (tavdv_format_timecode(&tc, text, sizeof text) != TAVDV_OK || text[0] == '\0') {
    return py::none();
  }
  return py::str(text);
}

py::object DateTimeText(const tavdv_datetime& when) {
  char text[32];
  if (tavdv_format_datetime(&when, text, sizeof text) != TAVDV_OK || text[0] == '\0') {
    return py::none();
  }
  return py::str(text);
}

py::list FlagNames(uint32_t flags, int breaks) {
  py::list names;
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    if ((flags & bit) == 0) continue;
    const char* name = tavdv_tape_flag_name(bit, breaks);
    if (name != nullptr) names.append(name);
  }
  return names;
}

template <typename T, size_t N>
py::list ListOf(const T (&values)[N], uint32_t count) {
  py::list list;
  for (uint32_t i = 0; i < count && i < N; ++i) list.append(values[i]);
  return list;
}

// One frame's metadata and block counts, as metadata() gives them.
py::dict MetadataDict(int64_t frame, uint32_t code, const tavdv_frame_metadata& m,
                      const tavdv_frame_blocks& b) {
  py::dict d;
  d["frame"] = frame;
  d["dv"] = code == TAVDV_METADATA_OK;
  d["system"] = m.system == TAVDV_FRAME_625_50 ? "625/50" : "525/60";
  d["blank"] = m.blank != 0;
  d["other_system"] = m.other_system != 0;
  d["timecode"] = TimecodeText(m.timecode);
  d["recorded"] = DateTimeText(m.recorded);
  d["recording_start"] = m.recording_start != 0;
  d["recording_end"] = m.recording_end != 0;
  d["aspect"] = m.aspect == TAVDV_FRAME_ASPECT_16_9 ? "16:9" : "4:3";
  d["audio_bits"] = m.audio_bits;
  d["video_blocks"] = m.total_video_blocks;
  d["video_error_blocks"] = m.error_video_blocks;
  d["concealed_blocks"] = m.concealed_video_blocks;
  d["audio_error_samples"] = py::make_tuple(m.audio_error_samples[0], m.audio_error_samples[1]);
  d["sequence_video_errors"] = ListOf(b.video_error_blocks, b.sequences);
  d["sequence_concealed_blocks"] = ListOf(b.video_concealed_blocks, b.sequences);
  d["sequence_audio_errors"] = ListOf(b.audio_error_blocks, b.sequences);
  py::dict packs;
  packs["subcode"] = b.has_subcode_pack != 0;
  packs["vaux"] = b.has_vaux_pack != 0;
  packs["aaux"] = b.has_aaux_pack != 0;
  packs["video_source"] = m.has_video_source != 0;
  packs["video_control"] = m.has_video_control != 0;
  packs["audio_source"] = m.has_audio != 0;
  packs["audio_control"] = b.has_audio_control != 0;
  d["packs"] = packs;
  return d;
}

py::dict RecordingDict(size_t index, const tavdv_recording& r, const tavdv_stream_info& info) {
  py::dict d;
  const int64_t frames = r.last_frame - r.first_frame + 1;
  // Recordings count the file's frames: at its own rate, 30000/1001 under pulldown removal.
  const uint32_t num = info.pulldown_removed != 0 ? 30000u : info.frame_rate_num;
  const uint32_t den = info.pulldown_removed != 0 ? 1001u : info.frame_rate_den;
  d["recording"] = index + 1;
  d["first"] = r.first_frame;
  d["last"] = r.last_frame;
  d["frames"] = frames;
  d["seconds"] = static_cast<double>(frames) * den / num;
  d["timecode_in"] = TimecodeText(r.timecode_in);
  d["timecode_out"] = TimecodeText(r.timecode_out);
  d["recorded"] = DateTimeText(r.recorded_first);
  d["recorded_last"] = DateTimeText(r.recorded_last);
  d["starts_by"] = FlagNames(r.reasons, 1);
  return d;
}

const char* TimecodeStateName(uint32_t state) {
  static const char* const kNames[] = {"running", "partly", "frozen", "absent"};
  return state < 4 ? kNames[state] : "unknown";
}

// 100 Mb/s pictures are named by their lines and field or frame rate, the others by their
// system.
const char* SystemName(const tavdv_stream_info& i) {
  if (i.height == 1080) return i.is625 != 0 ? "1080/50i" : "1080/60i";
  if (i.height == 720) return i.is625 != 0 ? "720p/50" : "720p/60";
  return i.is625 != 0 ? "625/50" : "525/60";
}

// A stretch of one system: the stream's name where it has the stream's frames (two DIF
// channels a frame are 50 Mb/s or 720-line frames, which the size does not tell), four DIF
// channels a frame are 1080-line frames, else the system.
const char* StretchName(const tavdv_system_segment& s, const tavdv_stream_info& i) {
  if (s.frame_bytes == i.frame_bytes && s.is625 == i.is625) return SystemName(i);
  if (s.frame_bytes == 4 * (s.is625 != 0 ? 144000u : 120000u)) {
    return s.is625 != 0 ? "1080/50i" : "1080/60i";
  }
  return s.is625 != 0 ? "625/50" : "525/60";
}

// What one scan shares with its progress callback.
struct ScanProgress {
  py::object callback;  // None for no callback
  bool cancelled = false;
  std::optional<py::error_already_set> raised;
  std::atomic<std::thread::id>* callbackThread = nullptr;  // the decoder's, while it calls
};

class Decoder {
 public:
  Decoder(const std::string& path, const std::string& shownPath, std::optional<int> pulldown,
          bool findCadence, bool randomAccess, const std::string& errors) {
    if (errors != "warn" && errors != "raise") {
      throw py::value_error("errors must be \"warn\" or \"raise\"");
    }
    raiseConcealed_ = errors == "raise";
    tavdv_open_settings settings = TAVDV_OPEN_SETTINGS_DEFAULT;
    settings.random_access = randomAccess ? 1u : 0u;
    if (findCadence) {
      settings.frame_rate_mode = TAVDV_FRAMERATE_FIND_CADENCE;
    } else if (pulldown.has_value()) {
      if (*pulldown < 0 || *pulldown > 4) {
        throw py::value_error("pulldown must be None or a phase from 0 to 4");
      }
      settings.frame_rate_mode = TAVDV_FRAMERATE_REMOVE_PULLDOWN;
      settings.pulldown_phase = *pulldown;
    }
    tavdv_result result;
    {
      py::gil_scoped_release nogil;
      result = tavdv_open(&dv_, path.c_str(), &settings);
    }
    Check(result, "cannot open " + shownPath);
    tavdv_get_stream_info(dv_, &info_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    tavdv_decoder* dv = dv_;
    dv_ = nullptr;
    if (dv == nullptr) return;
    // The interpreter's own calls, not pybind11's guard: a destructor must not throw.
    if (PyGILState_Check() != 0) {
      PyThreadState* const state = PyEval_SaveThread();
      tavdv_close(dv);
      PyEval_RestoreThread(state);
    } else {
      tavdv_close(dv);
    }
  }

  void Close() {
    CheckCaller();
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(mutex_);
    tavdv_close(dv_);
    dv_ = nullptr;
  }
  bool closed() const { return dv_ == nullptr; }

  // Runs body on the open handle without the GIL, one call of this decoder at a time.
  template <typename Body>
  tavdv_result Call(Body body) {
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(mutex_);
    return dv_ != nullptr ? body(dv_) : TAVDV_E_INVALID_ARGUMENT;
  }

  static uint32_t Mode(bool exact) { return exact ? TAVDV_AUDIO_EXACT : TAVDV_AUDIO_SYNC; }

  const tavdv_stream_info& info() const { return info_; }
  int64_t size() const { return info_.frame_count; }

  py::object Frame(int64_t n, const std::string& formatName) {
    const PixelFormat& format = FormatNamed(formatName);
    Open();
    size_t bytes = 0;
    Check(tavdv_frame_bytes(dv_, format.code, &bytes), "frame size");
    const auto h = static_cast<py::ssize_t>(info_.height);
    const auto w = static_cast<py::ssize_t>(info_.width);
    py::array_t<uint8_t> flat(static_cast<py::ssize_t>(bytes));
    uint8_t* data = flat.mutable_data();
    tavdv_result result;
    {
      py::gil_scoped_release nogil;
      std::lock_guard<std::mutex> lock(mutex_);
      result = dv_ != nullptr ? tavdv_read_frame(dv_, n, format.code, data, bytes, nullptr)
                              : TAVDV_E_INVALID_ARGUMENT;
    }
    if (result == TAVDV_W_VIDEO_CONCEALED) {
      // Served all the same, unless the host asked for the refusal.
      const std::string what = "frame " + std::to_string(n);
      if (raiseConcealed_) RaiseError("Error", result, tavdv_result_name(result), what);
      const std::string text = what +
                               ": nothing of it could be read; the picture is the nearest "
                               "readable frame before it";
      if (PyErr_WarnEx(ModuleAttr("ConcealedFrameWarning").ptr(), text.c_str(), 1) != 0) {
        throw py::error_already_set();
      }
    }
    Check(result, "frame " + std::to_string(n));
    if (format.components != 0) {
      return flat.attr("reshape")(py::make_tuple(h, w, format.components));
    }
    // Planar: three views into the one buffer, in the order they are stored.
    const py::ssize_t luma = h * w;
    const py::ssize_t chroma = (h / 2) * (w / 2);
    auto plane = [&](py::ssize_t offset, py::ssize_t rows, py::ssize_t columns) {
      return py::array_t<uint8_t>({rows, columns}, {columns, py::ssize_t{1}}, data + offset, flat);
    };
    return py::make_tuple(plane(0, h, w), plane(luma, h / 2, w / 2),
                          plane(luma + chroma, h / 2, w / 2));
  }

  py::bytes Raw(int64_t n) {
    Open();
    std::string bytes(info_.frame_bytes, '\0');
    tavdv_result result;
    {
      py::gil_scoped_release nogil;
      std::lock_guard<std::mutex> lock(mutex_);
      result = dv_ != nullptr ? tavdv_read_raw_frame(dv_, n, &bytes[0], bytes.size())
                              : TAVDV_E_INVALID_ARGUMENT;
    }
    Check(result, "raw frame " + std::to_string(n));
    return py::bytes(bytes);
  }

  py::object Audio(int64_t start, uint32_t count, uint32_t channels, uint32_t stream, bool exact) {
    Open();
    if (channels < 1 || channels > 2) throw py::value_error("channels must be 1 or 2");
    py::array_t<int16_t> samples(
        {static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(channels)});
    int16_t* data = samples.mutable_data();
    const size_t bytes = static_cast<size_t>(count) * channels * sizeof(int16_t);
    size_t written = 0;
    const tavdv_result result = Call([&](tavdv_decoder* dv) {
      return exact
                 ? tavdv_read_audio_exact(dv, stream, start, count, channels, data, bytes, &written)
                 : tavdv_read_audio(dv, stream, start, count, channels, data, bytes, &written);
    });
    Check(result, std::string(exact ? "exact audio" : "audio") + " of stream " +
                      std::to_string(stream) + " at sample " + std::to_string(start));
    const auto delivered = static_cast<py::ssize_t>(written / (channels * sizeof(int16_t)));
    if (delivered == static_cast<py::ssize_t>(count)) return samples;
    return samples[py::slice(0, delivered, 1)];
  }

  // The frame that holds sample, and where its audio lies in the mode's positions.
  std::pair<int64_t, uint32_t> FrameSpan(int64_t frame, uint32_t stream, bool exact,
                                         int64_t* first) {
    Open();
    uint32_t count = 0;
    const tavdv_result result = Call([&](tavdv_decoder* dv) {
      return tavdv_audio_frame_samples(dv, stream, Mode(exact), frame, first, &count);
    });
    Check(result, "audio of frame " + std::to_string(frame));
    return {frame, count};
  }

  int64_t FrameOfSample(int64_t sample, uint32_t stream, bool exact) {
    Open();
    int64_t frame = 0;
    const tavdv_result result = Call([&](tavdv_decoder* dv) {
      return tavdv_audio_frame_of_sample(dv, stream, Mode(exact), sample, &frame);
    });
    Check(result, "frame of audio sample " + std::to_string(sample));
    return frame;
  }

  // The whole frame that holds sample, in the mode's positions: the next frame begins where
  // this one's samples end, so sample += len(chunk) visits every frame once.
  py::object AudioFrame(int64_t sample, uint32_t channels, uint32_t stream, bool exact) {
    const int64_t frame = FrameOfSample(sample, stream, exact);
    int64_t first = 0;
    const uint32_t count = FrameSpan(frame, stream, exact, &first).second;
    return Audio(first, count, channels, stream, exact);
  }

  void SetAudioRate(uint32_t rate) {
    Open();
    if (rate != 32000 && rate != 44100 && rate != 48000) {
      throw py::value_error("the audio rate must be 32000, 44100 or 48000");
    }
    const tavdv_result result =
        Call([&](tavdv_decoder* dv) { return tavdv_set_audio_rate(dv, rate); });
    Check(result, "audio rate " + std::to_string(rate));
    Call([&](tavdv_decoder* dv) { return tavdv_get_stream_info(dv, &info_); });
  }

  int64_t AudioSamples(uint32_t stream, bool exact) {
    Open();
    int64_t count = 0;
    const tavdv_result result = Call([&](tavdv_decoder* dv) {
      return tavdv_audio_sample_count(dv, stream, Mode(exact), &count);
    });
    Check(result, "sample count of audio stream " + std::to_string(stream));
    return count;
  }

  // Where the frames come from, as a dict: the container, how its frames were found, the bytes
  // a raw capture held beyond its frames, the stretches of one system, an AVI's PCM track.
  py::dict Source() {
    Open();
    tavdv_source_info source = {};
    std::vector<tavdv_system_segment> stretches;
    size_t count = 0;
    tavdv_result result =
        Call([&](tavdv_decoder* dv) { return tavdv_get_source_info(dv, &source); });
    Check(result, "source");
    stretches.resize(source.system_segments);
    result = Call([&](tavdv_decoder* dv) {
      return tavdv_system_segments(dv, stretches.data(), stretches.size(), &count);
    });
    Check(result, "system segments");
    static const char* const kContainers[] = {"raw", "avi", "quicktime", "matroska"};
    static const char* const kIndexes[] = {"headers",   "grid",          "idx1",        "opendml",
                                           "movi-walk", "sample-tables", "cluster-walk"};
    py::dict d;
    d["container"] = source.container < 4 ? kContainers[source.container] : "unknown";
    d["frame_index"] = source.frame_index < 7 ? kIndexes[source.frame_index] : "unknown";
    d["avi_type"] = source.avi_type;
    d["audio_tracks"] = source.audio_tracks;
    d["skipped_bytes"] = source.skipped_bytes;
    d["trailing_bytes"] = source.trailing_bytes;
    d["stray_header_frames"] = source.stray_header_frames;
    py::list systems;
    for (const tavdv_system_segment& s : stretches) {
      py::dict one;
      one["first_frame"] = s.first_frame;
      one["frames"] = s.frame_count;
      one["frame_bytes"] = s.frame_bytes;
      one["system"] = StretchName(s, info_);
      systems.append(one);
    }
    d["systems"] = systems;
    if (source.pcm_channels != 0) {
      py::dict pcm;
      pcm["channels"] = source.pcm_channels;
      pcm["sample_rate"] = source.pcm_sample_rate;
      pcm["bits"] = source.pcm_bits;
      pcm["samples"] = source.pcm_samples;
      d["pcm_track"] = pcm;
    } else {
      d["pcm_track"] = py::none();
    }
    return d;
  }

  std::vector<tavdv_audio_segment> AudioSegments() {
    Open();
    std::vector<tavdv_audio_segment> segments;
    size_t count = 0;
    tavdv_result result =
        Call([&](tavdv_decoder* dv) { return tavdv_audio_segments(dv, nullptr, 0, &count); });
    if (result == TAVDV_E_BUFFER_TOO_SMALL || result == TAVDV_OK) {
      segments.resize(count);
      result = Call([&](tavdv_decoder* dv) {
        return tavdv_audio_segments(dv, segments.data(), segments.size(), &count);
      });
    }
    Check(result, "audio segments");
    return segments;
  }

  std::vector<int64_t> Scenes(uint32_t sensitivity, int64_t start, std::optional<int64_t> end,
                              py::object progress) {
    Open();
    if (sensitivity > 10) throw py::value_error("sensitivity must be 0 to 10");
    const int64_t last = end.has_value() ? *end : info_.source_frame_count - 1;
    ScanProgress scan;
    scan.callback = std::move(progress);
    const bool withCallback = !scan.callback.is_none();
    scan.callbackThread = &callbackThread_;

    std::optional<py::error_already_set> interrupt;  // what a signal handler raised

    py::gil_scoped_release nogil;
    // Held for the whole run: nothing else of this decoder may close it meanwhile.
    std::unique_lock<std::mutex> lock(mutex_);
    if (dv_ == nullptr) {
      py::gil_scoped_acquire gil;
      throw py::value_error("the decoder is closed");
    }
    tavdv_result result = tavdv_start_scene_detection(dv_, start, last, sensitivity,
                                                      withCallback ? &OnProgress : nullptr, &scan);
    if (tavdv_failed(result)) {
      py::gil_scoped_acquire gil;
      Check(result, "scene detection");
    }
    uint32_t status = 0;
    uint32_t errorKind = 0;
    // Waits in short steps, to run signal handlers (Ctrl-C): one that raises stops the run,
    // and what it raised is raised once the run has ended.
    while (tavdv_wait_scene_detection(dv_, interrupt.has_value() ? TAVDV_WAIT_FOREVER : 100,
                                      &status, &errorKind) != TAVDV_OK) {
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) {
        interrupt.emplace();  // takes the pending exception
        tavdv_stop_scene_detection(dv_);
      }
    }
    std::vector<int64_t> scenes;
    if (status == TAVDV_SCENE_COMPLETED) {
      size_t count = 0;
      if (tavdv_get_scene_list(dv_, nullptr, 0, &count) == TAVDV_E_BUFFER_TOO_SMALL) {
        scenes.resize(count);
        result = tavdv_get_scene_list(dv_, scenes.data(), scenes.size(), &count);
      }
    }
    lock.unlock();

    py::gil_scoped_acquire gil;
    if (scan.raised.has_value()) {
      py::error_already_set raised = std::move(*scan.raised);
      scan.raised.reset();
      throw raised;
    }
    if (interrupt.has_value()) throw *interrupt;
    if (status == TAVDV_SCENE_STOPPED || scan.cancelled) {
      PyErr_SetString(ModuleAttr("Cancelled").ptr(), "scene detection stopped");
      throw py::error_already_set();
    }
    if (status == TAVDV_SCENE_FAILED) {
      RaiseError("SceneError", errorKind, SceneErrorName(errorKind), "scene detection failed");
    }
    Check(result, "scene list");
    return scenes;
  }

  // Scenes by content, by recordings or both, as the tool finds them.
  py::list ScenesBy(uint32_t sensitivity, int64_t start, std::optional<int64_t> end,
                    py::object progress, const std::string& by, int64_t minLength) {
    if (by != "content" && by != "recordings" && by != "both") {
      throw py::value_error("by must be 'content', 'recordings' or 'both'");
    }
    if (minLength < 1) throw py::value_error("min_length must be 1 or more");
    Open();
    const int64_t last = end.has_value() ? *end : info_.source_frame_count - 1;
    std::vector<int64_t> cuts;
    if (by != "recordings") cuts = Scenes(sensitivity, start, last, std::move(progress));
    std::vector<int64_t> starts;
    if (by != "content") {
      // From the frame before the range, which shows a recording starting at its first frame,
      // to the one after it, which confirms one starting at its last.
      const int64_t from = start > 0 ? start - 1 : 0;
      const int64_t to = std::min(last + 1, info_.source_frame_count - 1);
      const std::vector<tavdv_recording> recordings = ReadRecordings(from, to);
      for (const tavdv_recording& r : recordings) {
        if ((r.reasons != 0 || r.first_frame == 0) && r.first_frame >= start &&
            r.first_frame <= last) {
          starts.push_back(r.first_frame);
        }
      }
    }
    size_t count = 0;
    std::vector<tavdv_scene> scenes(cuts.size() + starts.size() + 1);
    Check(tavdv_merge_scenes(cuts.data(), cuts.size(), starts.data(), starts.size(), start, last,
                             minLength, scenes.data(), scenes.size(), &count),
          "scenes");
    py::list list;
    for (size_t i = 0; i < count; ++i) list.append(scenes[i].first_frame);
    return list;
  }

  py::dict Metadata(int64_t n) {
    Open();
    if (n < 0 || n >= info_.source_frame_count) {
      throw py::index_error("frame " + std::to_string(n) + " is outside the file");
    }
    std::string bytes(info_.frame_bytes, '\0');
    tavdv_frame_metadata meta = {};
    tavdv_frame_blocks blocks = {};
    uint32_t code = 0;
    tavdv_result result;
    {
      py::gil_scoped_release nogil;
      std::lock_guard<std::mutex> lock(mutex_);
      result = dv_ != nullptr ? tavdv_read_raw_frame(dv_, n, &bytes[0], bytes.size())
                              : TAVDV_E_INVALID_ARGUMENT;
      if (result == TAVDV_OK)
        code = tavdv_read_frame_blocks(bytes.data(), bytes.size(), &meta, &blocks);
    }
    Check(result, "frame " + std::to_string(n));
    return MetadataDict(n, code, meta, blocks);
  }

  py::list Recordings() {
    Open();
    py::list list;
    const std::vector<tavdv_recording> recordings = ReadRecordings(0, info_.source_frame_count - 1);
    for (size_t i = 0; i < recordings.size(); ++i)
      list.append(RecordingDict(i, recordings[i], info_));
    return list;
  }

  // The damage report of the whole file: what `tavdv check --json` says, in Python's names.
  py::dict CheckReport(bool all) {
    Open();
    const TapeHandle tape = ReadTape(0, info_.source_frame_count - 1);
    tavdv_tape_summary s = {};
    tavdv_tape_get_summary(tape.get(), &s);
    py::dict report;
    report["frames_checked"] = s.frames;
    report["damaged_frames"] = s.damaged_frames;
    if (s.worst_first < 0) {
      report["worst_stretch"] = py::none();
    } else {
      py::dict worst;
      worst["first"] = s.worst_first;
      worst["last"] = s.worst_last;
      worst["frames"] = s.worst_last - s.worst_first + 1;
      report["worst_stretch"] = worst;
    }
    report["video_blocks"] = s.video_blocks;
    report["bad_video_blocks"] = s.bad_video_blocks;
    report["timecode"] = TimecodeStateName(s.timecode);
    report["frames_without_timecode"] = s.frames_without_timecode;
    report["frames_frozen_timecode"] = s.frames_frozen_timecode;
    report["sequence_video_errors"] = ListOf(s.sequence_video_errors, s.sequences);
    report["sequence_audio_errors"] = ListOf(s.sequence_audio_errors, s.sequences);
    report["even_sequence_video_errors"] = s.even_sequence_video_errors;
    report["odd_sequence_video_errors"] = s.odd_sequence_video_errors;
    report["clogged_head"] = s.clogged_head != 0;
    py::list frames;
    py::list events;
    const int64_t count = tavdv_tape_frame_count(tape.get());
    for (int64_t i = 0; i < count; ++i) {
      tavdv_tape_frame f;
      tavdv_tape_get_frame(tape.get(), i, &f);
      if (f.break_reasons != 0) {
        py::dict e;
        e["frame"] = f.frame;
        e["new_recording"] = FlagNames(f.break_reasons, 1);
        events.append(e);
      }
      if ((f.flags & TAVDV_TAPE_SYSTEM_CHANGE) != 0) {
        py::dict e;
        e["frame"] = f.frame;
        e["system_change"] =
            (f.metadata.other_system ? !info_.is625 : info_.is625) ? "625/50" : "525/60";
        events.append(e);
      }
      const bool damaged = (f.flags & TAVDV_TAPE_DAMAGED) != 0;
      if (!damaged && !all) continue;
      py::dict d;
      const tavdv_frame_metadata& m = f.metadata;
      d["frame"] = f.frame;
      d["timecode"] = TimecodeText(m.timecode);
      d["recorded"] = DateTimeText(m.recorded);
      d["video_error_blocks"] = m.error_video_blocks;
      d["concealed_blocks"] = m.concealed_video_blocks;
      d["audio_error_samples"] = py::make_tuple(m.audio_error_samples[0], m.audio_error_samples[1]);
      d["damaged"] = damaged;
      d["readable"] = f.read_result == TAVDV_OK;
      d["dv"] = f.read_result == TAVDV_OK && f.metadata_result == TAVDV_METADATA_OK;
      d["flags"] = FlagNames(f.flags, 0);
      d["new_recording"] = FlagNames(f.break_reasons, 1);
      frames.append(d);
    }
    report["frames"] = frames;
    report["events"] = events;
    return report;
  }

  std::string Subtitles(bool captions) {
    Open();
    const TapeHandle tape = ReadTape(0, info_.source_frame_count - 1);
    const uint32_t kind = captions ? TAVDV_SUBTITLES_CAPTIONS : TAVDV_SUBTITLES_DATES;
    size_t length = 0;
    tavdv_tape_subtitles(tape.get(), kind, nullptr, 0, &length);
    std::string text(length + 1, '\0');
    Check(tavdv_tape_subtitles(tape.get(), kind, &text[0], text.size(), &length), "subtitles");
    text.resize(length);
    return text;
  }

  py::list CadenceSegments() {
    Open();
    size_t count = 0;
    tavdv_cadence_segments(dv_, nullptr, 0, &count);
    std::vector<tavdv_cadence_segment> segments(count);
    Check(tavdv_cadence_segments(dv_, segments.data(), count, &count), "cadence segments");
    py::list list;
    for (const tavdv_cadence_segment& c : segments) {
      py::dict d;
      d["first"] = c.first_frame;
      d["last"] = c.last_frame;
      d["phase"] = c.phase == TAVDV_NO_CADENCE ? py::object(py::none()) : py::int_(c.phase);
      d["confidence"] = c.confidence;
      d["first_served"] = c.first_served;
      d["served"] = c.served;
      list.append(d);
    }
    return list;
  }

  py::tuple SourceFrames(int64_t served) {
    Open();
    int64_t a = 0;
    int64_t b = 0;
    Check(tavdv_source_frames(dv_, served, &a, &b), "served frame " + std::to_string(served));
    return py::make_tuple(a, b);
  }

  int64_t ServedFrame(int64_t source) {
    Open();
    int64_t served = 0;
    Check(tavdv_served_frame(dv_, source, &served), "source frame " + std::to_string(source));
    return served;
  }

  bool CadenceFound() const { return tavdv_cadence_found(dv_) != 0; }

 private:
  struct TapeFree {
    void operator()(tavdv_tape* tape) const { tavdv_free_tape(tape); }
  };
  using TapeHandle = std::unique_ptr<tavdv_tape, TapeFree>;

  // Checks for signals while the tape is read: one that raises (Ctrl-C) stops the read.
  struct TapeProgress {
    std::optional<py::error_already_set> raised;
  };
  static int OnTapeProgress(void* context, uint32_t) {
    auto* p = static_cast<TapeProgress*>(context);
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      p->raised.emplace();
      return 1;
    }
    return 0;
  }

  TapeHandle ReadTape(int64_t first, int64_t last) {
    TapeProgress progress;
    tavdv_tape* tape = nullptr;
    tavdv_result result;
    {
      py::gil_scoped_release nogil;
      std::lock_guard<std::mutex> lock(mutex_);
      result = dv_ != nullptr ? tavdv_read_tape(dv_, first, last, &OnTapeProgress, &progress, &tape)
                              : TAVDV_E_INVALID_ARGUMENT;
    }
    if (progress.raised.has_value()) throw *progress.raised;
    Check(result, "reading the tape");
    return TapeHandle(tape);
  }

  std::vector<tavdv_recording> ReadRecordings(int64_t first, int64_t last) {
    const TapeHandle tape = ReadTape(first, last);
    size_t count = 0;
    tavdv_tape_recordings(tape.get(), nullptr, 0, &count);
    std::vector<tavdv_recording> recordings(count);
    Check(tavdv_tape_recordings(tape.get(), recordings.data(), count, &count), "recordings");
    return recordings;
  }

  // On the notification thread. A callback that returns False (or anything false but None)
  // or raises stops the run; what it raised is raised by scenes() once the run has ended.
  static int OnProgress(void* context, uint32_t progress) {
    auto* scan = static_cast<ScanProgress*>(context);
    py::gil_scoped_acquire gil;
    if (scan->cancelled) return 1;
    scan->callbackThread->store(std::this_thread::get_id());
    try {
      const py::object answer = scan->callback(static_cast<double>(progress) / TAVDV_PROGRESS_FULL);
      if (!answer.is_none() && !py::bool_(answer)) scan->cancelled = true;
    } catch (py::error_already_set& raised) {
      scan->raised = std::move(raised);
      scan->cancelled = true;
    }
    scan->callbackThread->store(std::thread::id());
    return scan->cancelled ? 1 : 0;
  }

  void Open() {
    CheckCaller();
    if (dv_ == nullptr) throw py::value_error("the decoder is closed");
  }

  // The scan holds the decoder until the run ends, and the run waits for its callback: a
  // callback that used the decoder would wait for itself.
  void CheckCaller() const {
    if (callbackThread_.load() == std::this_thread::get_id()) {
      throw py::value_error("a decoder cannot be used from its own progress callback");
    }
  }

  tavdv_decoder* dv_ = nullptr;
  tavdv_stream_info info_ = {};
  bool raiseConcealed_ = false;  // errors="raise": a frame served from an earlier one raises
  std::mutex mutex_;
  // The thread inside this decoder's progress callback, if any.
  std::atomic<std::thread::id> callbackThread_{};
};

class FrameIterator {
 public:
  explicit FrameIterator(py::object decoder) : decoder_(std::move(decoder)) {}
  py::object Next() {
    Decoder& d = decoder_.cast<Decoder&>();
    if (next_ >= d.size()) throw py::stop_iteration();
    return d.Frame(next_++, "rgb");
  }

 private:
  py::object decoder_;
  int64_t next_ = 0;
};

py::list AudioStreams(const tavdv_stream_info& info) {
  py::list streams;
  for (uint32_t i = 0; i < info.audio_stream_count && i < TAVDV_MAX_AUDIO_STREAMS; ++i) {
    streams.append(py::cast(info.audio[i]));
  }
  return streams;
}

// What a merge shares with its callbacks, which take the GIL themselves.
struct MergeCallbacks {
  py::object write;
  py::object progress;  // None for none
  std::optional<py::error_already_set> raised;
  bool cancelled = false;

  static int Write(void* context, const void* frame, size_t bytes) {
    auto* self = static_cast<MergeCallbacks*>(context);
    py::gil_scoped_acquire gil;
    try {
      self->write(py::bytes(static_cast<const char*>(frame), bytes));
      return 0;
    } catch (py::error_already_set& raised) {
      self->raised = std::move(raised);
      return 1;
    }
  }
  static int Progress(void* context, uint32_t progress) {
    auto* self = static_cast<MergeCallbacks*>(context);
    py::gil_scoped_acquire gil;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (self->progress.is_none()) return 0;
      const py::object answer = self->progress(static_cast<double>(progress) / TAVDV_PROGRESS_FULL);
      if (!answer.is_none() && !py::bool_(answer)) self->cancelled = true;
    } catch (py::error_already_set& raised) {
      self->raised = std::move(raised);
      return 1;
    }
    return self->cancelled ? 1 : 0;
  }
};

py::dict CountsDict(const tavdv_merge_counts& c, bool pass) {
  py::dict d;
  d["frames"] = c.frames;
  d["damaged_frames"] = c.damaged_frames;
  d["error_video_blocks"] = c.error_video_blocks;
  d["concealed_video_blocks"] = c.concealed_video_blocks;
  d["audio_error_samples"] = c.audio_error_samples;
  if (pass) {
    d["missing_frames"] = c.missing_frames;
    d["repeated_frames"] = c.repeated_frames;
    d["unmatched_frames"] = c.unmatched_frames;
  }
  return d;
}

py::dict MergeReport(const tavdv_merge_report* report) {
  tavdv_merge_summary summary;
  Check(tavdv_merge_get_summary(report, &summary), "merge report");
  py::dict d;
  d["frames"] = summary.merged_frames;
  d["frame_bytes"] = summary.frame_bytes;
  d["system"] = summary.is625 != 0 ? "625/50" : "525/60";
  d["left_damaged_blocks"] = summary.left_damaged_blocks;
  tavdv_merge_counts counts;
  Check(tavdv_merge_get_counts(report, TAVDV_MERGE_MERGED, &counts), "merge report");
  d["merged"] = CountsDict(counts, false);
  py::list passes;
  for (uint32_t p = 0; p < summary.pass_count; ++p) {
    Check(tavdv_merge_get_counts(report, p, &counts), "merge report");
    passes.append(CountsDict(counts, true));
  }
  d["passes"] = passes;
  static const char* const kKinds[] = {"header", "subcode", "vaux", "audio", "video"};
  py::list differing;
  for (int64_t i = 0; i < summary.differing_frames; ++i) {
    tavdv_merge_frame frame;
    Check(tavdv_merge_get_frame(report, static_cast<size_t>(i), &frame), "merge report");
    py::list sources;
    for (uint32_t p = 0; p < summary.pass_count; ++p) {
      if (frame.pass_frame[p] < 0) continue;
      py::dict blocks;
      for (uint32_t k = 0; k < TAVDV_MERGE_BLOCK_KINDS; ++k) blocks[kKinds[k]] = frame.blocks[p][k];
      py::dict source;
      source["pass"] = p;
      source["frame"] = frame.pass_frame[p];
      source["blocks"] = blocks;
      sources.append(source);
    }
    py::dict record;
    record["frame"] = frame.frame;
    record["sources"] = sources;
    record["left_damaged"] = frame.left_damaged;
    differing.append(record);
  }
  d["differing_frames"] = differing;
  return d;
}

py::dict Merge(const std::vector<std::string>& paths, py::object write, py::object progress,
               uint32_t searchFrames) {
  std::vector<const char*> list;
  list.reserve(paths.size());
  for (const std::string& p : paths) list.push_back(p.c_str());
  MergeCallbacks callbacks{std::move(write), std::move(progress), std::nullopt, false};
  tavdv_merge_settings settings = TAVDV_MERGE_SETTINGS_DEFAULT;
  settings.search_frames = searchFrames;
  tavdv_merge_report* report = nullptr;
  tavdv_result result;
  {
    py::gil_scoped_release unlocked;
    result = tavdv_merge(list.data(), list.size(), &settings, &MergeCallbacks::Write, &callbacks,
                         &MergeCallbacks::Progress, &callbacks, &report);
  }
  if (callbacks.raised.has_value()) throw std::move(*callbacks.raised);
  if (callbacks.cancelled) {
    PyErr_SetString(ModuleAttr("Cancelled").ptr(), "the merge was stopped");
    throw py::error_already_set();
  }
  Check(result, "merge");
  try {
    py::dict d = MergeReport(report);
    tavdv_merge_report_free(report);
    return d;
  } catch (...) {
    tavdv_merge_report_free(report);
    throw;
  }
}

}  // namespace

PYBIND11_MODULE(tavdv, m) {
  m.doc() = "Raw DV files: stream information, frames as numpy arrays, audio, scene changes.";
  m.attr("__version__") = TAVDV_VERSION_STRING;
  m.def("_merge", &Merge, py::arg("paths"), py::arg("write"), py::arg("progress"),
        py::arg("search_frames"), "The merge under tavdv.merge: write(bytes) gets each frame.");
  py::exec(kExceptions, m.attr("__dict__"));
  py::exec(kCatalog, m.attr("__dict__"));
  ModuleAttr("Error") = py::object(m.attr("Error")).release();
  ModuleAttr("SceneError") = py::object(m.attr("SceneError")).release();
  ModuleAttr("Cancelled") = py::object(m.attr("Cancelled")).release();
  ModuleAttr("ConcealedFrameWarning") = py::object(m.attr("ConcealedFrameWarning")).release();
  m.attr("SCENE_ERROR_FILE_CLOSED") = TAVDV_SCENE_ERROR_FILE_CLOSED;
  m.attr("SCENE_ERROR_RESOURCES") = TAVDV_SCENE_ERROR_RESOURCES;
  m.attr("SCENE_ERROR_EXCEPTION") = TAVDV_SCENE_ERROR_EXCEPTION;

  py::class_<tavdv_audio_stream_info>(m, "AudioStreamInfo")
      .def_readonly("index", &tavdv_audio_stream_info::index)
      .def_readonly("channels", &tavdv_audio_stream_info::channels)
      .def_readonly("sample_rate", &tavdv_audio_stream_info::sample_rate)
      .def_readonly("quantization_bits", &tavdv_audio_stream_info::quantization_bits)
      .def_property_readonly("locked",
                             [](const tavdv_audio_stream_info& a) { return a.locked != 0; })
      .def_readonly("duration_ms", &tavdv_audio_stream_info::duration_ms)
      .def_readonly("total_samples", &tavdv_audio_stream_info::total_samples)
      .def("__repr__", [](const tavdv_audio_stream_info& a) {
        return "<AudioStreamInfo " + std::to_string(a.index) + ": " + std::to_string(a.channels) +
               " ch, " + std::to_string(a.sample_rate) + " Hz, " +
               std::to_string(a.quantization_bits) + "-bit>";
      });

  py::class_<tavdv_audio_segment>(m, "AudioSegment")
      .def_readonly("first_frame", &tavdv_audio_segment::first_frame)
      .def_readonly("last_frame", &tavdv_audio_segment::last_frame)
      .def_readonly("sample_rate", &tavdv_audio_segment::sample_rate)
      .def_readonly("streams", &tavdv_audio_segment::streams)
      .def_readonly("quantization_bits", &tavdv_audio_segment::quantization_bits)
      .def_property_readonly("locked", [](const tavdv_audio_segment& a) { return a.locked != 0; })
      .def("__repr__", [](const tavdv_audio_segment& a) {
        return "<AudioSegment frames " + std::to_string(a.first_frame) + "-" +
               std::to_string(a.last_frame) + ": " +
               (a.sample_rate == 0
                    ? std::string("no audio")
                    : std::to_string(a.sample_rate) + " Hz, " + std::to_string(2 * a.streams) +
                          " ch, " + std::to_string(a.quantization_bits) + "-bit" +
                          (a.locked != 0 ? ", locked" : ", unlocked")) +
               ">";
      });

  py::class_<tavdv_stream_info>(m, "StreamInfo")
      .def_readonly("width", &tavdv_stream_info::width)
      .def_readonly("height", &tavdv_stream_info::height)
      .def_readonly("frame_count", &tavdv_stream_info::frame_count)
      .def_readonly("source_frame_count", &tavdv_stream_info::source_frame_count)
      .def_property_readonly("frame_rate",
                             [](const tavdv_stream_info& i) {
                               return py::make_tuple(i.frame_rate_num, i.frame_rate_den);
                             })
      // Python's integers hold the whole duration, past the record's 32 bits.
      .def_readonly("duration_ms", &tavdv_stream_info::full_duration_ms)
      .def_readonly("bit_rate", &tavdv_stream_info::bit_rate)
      .def_readonly("exact_bit_rate", &tavdv_stream_info::exact_bit_rate)
      .def_readonly("frame_bytes", &tavdv_stream_info::frame_bytes)
      .def_readonly("display_width", &tavdv_stream_info::display_width)
      .def_readonly("display_height", &tavdv_stream_info::display_height)
      .def_property_readonly("system", &SystemName)
      .def_property_readonly("wide", [](const tavdv_stream_info& i) { return i.wide != 0; })
      .def_property_readonly("chroma",
                             [](const tavdv_stream_info& i) {
                               return i.chroma_422 ? "4:2:2" : i.chroma_420 ? "4:2:0" : "4:1:1";
                             })
      .def_readonly("megabits", &tavdv_stream_info::megabits)
      .def_property_readonly("pulldown_removed",
                             [](const tavdv_stream_info& i) { return i.pulldown_removed != 0; })
      .def_property_readonly("audio_streams", &AudioStreams)
      .def("__repr__", [](const tavdv_stream_info& i) {
        return "<StreamInfo " + std::string(SystemName(i)) + " " + std::to_string(i.width) + "x" +
               std::to_string(i.height) + ", " + std::to_string(i.frame_count) + " frames at " +
               std::to_string(i.frame_rate_num) + "/" + std::to_string(i.frame_rate_den) + ", " +
               std::to_string(i.audio_stream_count) + " audio stream(s)>";
      });

  py::class_<FrameIterator>(m, "FrameIterator")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &FrameIterator::Next);

  py::class_<Decoder>(m, "Decoder", "An open raw DV file; made by tavdv.open().")
      .def_property_readonly("info", &Decoder::info, py::return_value_policy::copy)
      .def_property_readonly("closed", &Decoder::closed)
      .def("frame", &Decoder::Frame, py::arg("n"), py::arg("format") = "rgb",
           "Frame n as a uint8 array: HxWx3 (rgb, bgr), HxWx4 (rgba, bgra), HxWx2 (yuy2, "
           "uyvy), or a tuple of planes in stored order (i420: Y, U, V; yv12: Y, V, U).")
      .def("raw", &Decoder::Raw, py::arg("n"), "The DV bytes of frame n of the file.")
      .def(
          "audio",
          [](Decoder& d, int64_t start, uint32_t count, uint32_t channels, uint32_t stream,
             bool exact) { return d.Audio(start, count, channels, stream, exact); },
          py::arg("start"), py::arg("count"), py::arg("channels") = 2, py::arg("stream") = 0,
          py::arg("exact") = false,
          "count samples per channel from sample start, int16 of shape (count, channels). "
          "Positions are the frame clock's (audio in step with the frames), or with exact=True "
          "the recorded samples', each once in recording order.")
      .def("audio_frame", &Decoder::AudioFrame, py::arg("sample"), py::arg("channels") = 2,
           py::arg("stream") = 0, py::arg("exact") = false,
           "The audio of the whole frame that holds sample, int16 of shape (n, channels); the "
           "next frame's audio begins at the sample after it.")
      .def("audio_frame_of", &Decoder::FrameOfSample, py::arg("sample"), py::arg("stream") = 0,
           py::arg("exact") = false, "The frame of the file that holds sample.")
      .def(
          "audio_frame_span",
          [](Decoder& d, int64_t frame, uint32_t stream, bool exact) {
            int64_t first = 0;
            const uint32_t count = d.FrameSpan(frame, stream, exact, &first).second;
            return py::make_tuple(first, count);
          },
          py::arg("frame"), py::arg("stream") = 0, py::arg("exact") = false,
          "(first sample, sample count) of frame's audio.")
      .def("audio_samples", &Decoder::AudioSamples, py::arg("stream") = 0, py::arg("exact") = false,
           "The samples per channel the stream holds: audio(0, n) for that n succeeds.")
      .def("set_audio_rate", &Decoder::SetAudioRate, py::arg("rate"),
           "Serves audio (not exact mode) at rate, 32000, 44100 or 48000, instead of the first "
           "frame's: every frame's audio resampled to it on the frame clock.")
      .def_property_readonly("audio_segments", &Decoder::AudioSegments,
                             "The file's audio as runs of frames of one mode.")
      .def_property_readonly("source", &Decoder::Source,
                             "Where the frames come from: container ('raw', 'avi', 'quicktime', "
                             "'matroska'), frame_index, avi_type, audio_tracks, skipped_bytes, "
                             "trailing_bytes, stray_header_frames, systems (the stretches of one "
                             "system) and pcm_track (an AVI's PCM track, or None).")
      .def("scenes", &Decoder::ScenesBy, py::arg("sensitivity") = 5, py::arg("start") = 0,
           py::arg("end") = py::none(), py::arg("progress") = py::none(), py::arg("by") = "both",
           py::arg("min_length") = 1,
           "Frames at which scenes begin over the file's frames start..end (inclusive): by "
           "'content' (cuts in the pictures), 'recordings' (the tape's recording starts) or "
           "'both', content cuts leaving scenes under min_length frames dropped. "
           "progress(fraction) is called from another thread; returning False or raising "
           "stops the run (tavdv.Cancelled, or what it raised).")
      .def("metadata", &Decoder::Metadata, py::arg("n"),
           "What frame n of the file says of its tape: timecode, recording date, marks, packs, "
           "block errors in all and per DIF sequence.")
      .def("recordings", &Decoder::Recordings,
           "The recordings of the file, as `tavdv recordings` lists them.")
      .def("check", &Decoder::CheckReport, py::arg("all") = false,
           "The damage report, as `tavdv check --json` gives it: the summary, the damaged frames "
           "(every frame with all=True) and the events.")
      .def("subtitles", &Decoder::Subtitles, py::arg("captions") = false,
           "SRT text: the recording date and time, one cue a second of recording, or with "
           "captions=True the closed captions (CC1) the tape carries.")
      .def("cadence_segments", &Decoder::CadenceSegments,
           "The 2:3 cadence segments served by (found with pulldown='auto'); [] without "
           "pulldown removal.")
      .def_property_readonly("cadence_found", &Decoder::CadenceFound)
      .def("source_frames", &Decoder::SourceFrames, py::arg("served"),
           "The source frames (top field, bottom field) served frame `served` shows.")
      .def("served_frame", &Decoder::ServedFrame, py::arg("source"),
           "The first served frame that shows source frame `source` or follows it.")
      .def("close", &Decoder::Close)
      .def("__len__", &Decoder::size)
      .def("__iter__", [](py::object self) { return FrameIterator(std::move(self)); })
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Decoder& d, const py::args&) {
        d.Close();
        return false;
      });

  m.def(
      "open",
      [](const py::object& path, const py::object& pulldown, bool randomAccess,
         const std::string& errors) {
        // The file system's bytes (UTF-8; a str that came from undecodable bytes gets them
        // back, which the library then refuses as not UTF-8).
        const auto bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
        const bool findCadence = py::isinstance<py::str>(pulldown);
        if (findCadence && pulldown.cast<std::string>() != "auto") {
          throw py::value_error("pulldown must be None, 'auto' or a phase from 0 to 4");
        }
        std::optional<int> phase;
        if (!findCadence && !pulldown.is_none()) phase = pulldown.cast<int>();
        return new Decoder(bytes, py::repr(path), phase, findCadence, randomAccess, errors);
      },
      py::arg("path"), py::arg("pulldown") = py::none(), py::arg("random_access") = false,
      py::arg("errors") = "warn",
      "Opens a raw DV file. pulldown: None; 'auto', the 2:3 cadence found from the pictures, "
      "segment by segment; or the first frame's phase 0 to 4 in the 2:3 cycle, to serve 24p "
      "film frames. errors: \"warn\" serves a frame with nothing readable as the nearest "
      "readable one before it with a ConcealedFrameWarning; \"raise\" raises tavdv.Error.");
}
