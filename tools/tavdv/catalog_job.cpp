// The catalogue of one capture. The sidecar goes first, then the sheet, each under a temporary
// name renamed into place: a capture is catalogued when both are there, and the sidecar says
// the sheet beside it is the catalogue's own, so that a run cut short in between replaces it,
// while a sheet of the same name that the catalogue did not write stays.
#include "catalog_job.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check_report.h"
#include "contact_sheet.h"
#include "counted.h"
#include "dv_session.h"
#include "file_system.h"
#include "messages.h"
#include "output_file.h"
#include "pulldown_choice.h"
#include "scene_bounds.h"
#include "tape.h"
#include "text_format.h"

namespace tavdv {

namespace {

constexpr uint32_t kSensitivity = 5;

struct Source {
  std::string path;  // absolute, links resolved: the same whoever names it how
  int64_t size = 0;
  int64_t modifiedNs = 0;
};

bool ReadSource(const std::string& path, Source* out, std::string* error) {
  std::string resolved;
  const PathStatus status = ResolvedPath(path, &resolved) ? StatPath(resolved) : PathStatus();
  if (!status.exists) {
    *error = "cannot find it";
    return false;
  }
  out->path = resolved;
  out->size = status.size;
  out->modifiedNs = status.modifiedNs;
  return true;
}

bool Exists(const std::string& path) { return StatPath(path).exists; }

// The sidecar's line that names its capture as it was catalogued.
std::string SourceLine(const Source& s) {
  return "  \"source\": {\"path\": " + JsonString(s.path) +
         ", \"size\": " + std::to_string(s.size) +
         ", \"modifiedNs\": " + std::to_string(s.modifiedNs) + "},\n";
}
std::string SourcePathPart(const Source& s) {
  return "  \"source\": {\"path\": " + JsonString(s.path) + ",";
}

// The names of the capture's sidecar and sheet: the capture's name with .json and .png, or,
// when another capture of that name has them already, with a hash of its path.
void OutputNames(const Source& s, const std::string& outDir, std::string* sidecar,
                 std::string* sheet) {
  std::string stem = FileNameOf(s.path);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string base = outDir + "/" + stem;
  const std::string existing = ReadWholeFile(base + ".json");
  if (existing.empty() || existing.find(SourcePathPart(s)) != std::string::npos) {
    *sidecar = base + ".json";
    *sheet = base + ".png";
    return;
  }
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : s.path) hash = (hash ^ c) * 16777619u;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%08x", hash);
  *sidecar = base + suffix + ".json";
  *sheet = base + suffix + ".png";
}

std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::string StreamJson(const DvSession& s) {
  const TAV_VIDEO_STREAM_INFO& v = s.Video();
  char text[512];
  std::snprintf(text, sizeof text,
                "  \"stream\": {\"system\": \"%s\", \"frameSize\": %u, \"frames\": %" PRId64
                ", \"frameRate\": {\"num\": %u, \"den\": %u}, \"durationMs\": %u, \"width\": %u, "
                "\"height\": %u, \"aspect\": \"%s\", \"chroma\": \"%s\", \"audioStreams\": %zu, "
                "\"trailingBytes\": %" PRId64 "},\n",
                SystemName(v.imageHeight, v.is625 != 0), s.FrameSize(), s.WholeFrames(),
                v.frameRateNum, v.frameRateDen, s.Info().durationMs, v.imageWidth, v.imageHeight,
                v.videoAttr1 == TAV_VIDEO_ASPECT_16_9 ? "16:9" : "4:3",
                v.videoAttr2 == TAV_VIDEO_CHROMA_420   ? "4:2:0"
                : v.videoAttr2 == TAV_VIDEO_CHROMA_422 ? "4:2:2"
                                                       : "4:1:1",
                static_cast<size_t>(s.Info().audioStreams.size()), s.TrailingBytes());
  return text;
}

std::string RecordingsJson(const Tape& tape, bool is625) {
  std::string text = "  \"recordings\": [";
  const double period = is625 ? 1.0 / 25 : 1001.0 / 30000;
  for (size_t i = 0; i < tape.recordings.size(); ++i) {
    const tavdv_recording& r = tape.recordings[i];
    const int64_t frames = r.last_frame - r.first_frame + 1;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(frames) * period);
    text += std::string(i == 0 ? "" : ",") + "\n    {\"recording\": " + std::to_string(i + 1) +
            ", \"first\": " + std::to_string(r.first_frame) +
            ", \"last\": " + std::to_string(r.last_frame) +
            ", \"frames\": " + std::to_string(frames) + ", \"seconds\": " + seconds +
            ", \"timecodeIn\": " + OrNull(TapeTimecode(r.timecode_in)) +
            ", \"timecodeOut\": " + OrNull(TapeTimecode(r.timecode_out)) +
            ", \"recorded\": " + OrNull(RecordedText(r.recorded_first)) +
            ", \"startsBy\": " + JsonString(BreakText(r.reasons)) + "}";
  }
  return text + (tape.recordings.empty() ? "" : "\n  ") + "],\n";
}

std::string DamageJson(const tavdv_tape_summary& s) {
  static const char* const kStates[] = {"running", "partly", "frozen", "absent"};
  std::string text = "  \"damage\": {\"framesChecked\": " + std::to_string(s.frames) +
                     ", \"damagedFrames\": " + std::to_string(s.damaged_frames) +
                     ", \"worstStretch\": ";
  if (s.worst_first < 0) {
    text += "null";
  } else {
    text += "{\"first\": " + std::to_string(s.worst_first) +
            ", \"last\": " + std::to_string(s.worst_last) + "}";
  }
  text += ", \"videoBlocks\": " + std::to_string(s.video_blocks) +
          ", \"badVideoBlocks\": " + std::to_string(s.bad_video_blocks) +
          ", \"evenSequenceVideoErrors\": " + std::to_string(s.even_sequence_video_errors) +
          ", \"oddSequenceVideoErrors\": " + std::to_string(s.odd_sequence_video_errors) +
          ", \"cloggedHead\": " + (s.clogged_head != 0 ? "true" : "false") + ", \"timecode\": \"" +
          kStates[s.timecode & 3u] + "\"},\n";
  return text;
}

std::string ScenesJson(const std::vector<SceneStart>& starts, int64_t frames) {
  std::string text = "  \"scenes\": [";
  for (size_t i = 0; i < starts.size(); ++i) {
    const int64_t next = i + 1 < starts.size() ? starts[i + 1].frame : frames;
    text += std::string(i == 0 ? "" : ",") +
            "\n    {\"frame\": " + std::to_string(starts[i].frame) +
            ", \"frames\": " + std::to_string(next - starts[i].frame) +
            ", \"recording\": " + (starts[i].recording ? "true" : "false") + "}";
  }
  return text + (starts.empty() ? "" : "\n  ") + "],\n";
}

std::string CadenceJson(const TAV_CADENCE_MAP* map) {
  std::string text = "  \"cadence\": [";
  for (uint32_t i = 0; map != nullptr && i < map->count; ++i) {
    const TAV_CADENCE_SEGMENT& c = map->segments[i];
    char confidence[32];
    std::snprintf(confidence, sizeof confidence, "%.2f", c.confidence);
    text += std::string(i == 0 ? "" : ",") +
            "\n    {\"firstFrame\": " + std::to_string(c.firstFrame) +
            ", \"lastFrame\": " + std::to_string(c.lastFrame) +
            ", \"phase\": " + (c.phase == TAV_CADENCE_NONE ? "null" : std::to_string(c.phase)) +
            ", \"confidence\": " + confidence + "}";
  }
  return text + (map == nullptr || map->count == 0 ? "" : "\n  ") + "],\n";
}

// Writes text to path through a temporary file (replacing what the catalogue wrote before).
bool WriteWhole(const std::string& path, const std::string& text, std::string* error) {
  OutputFile file;
  if (!file.Open(path, true, error)) return false;
  if (std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size()) {
    *error = "write failed";
    file.Abandon();
    return false;
  }
  return file.Commit(error);
}

int Fail(const std::string& path, const std::string& what) {
  PrintError(path + ": " + what);
  return kExitFailure;
}

}  // namespace

int CatalogCapture(const std::string& path, const std::string& outDir) {
  Source source;
  std::string error;
  if (!ReadSource(path, &source, &error)) {
    PrintError(path + ": " + error);
    return kExitCannotOpen;
  }
  std::string sidecar;
  std::string sheet;
  OutputNames(source, outDir, &sidecar, &sheet);
  const std::string before = ReadWholeFile(sidecar);
  if (before.find(SourceLine(source)) != std::string::npos && Exists(sheet)) {
    std::printf("%s: unchanged, %s kept\n", path.c_str(), sidecar.c_str());
    return kExitOk;
  }
  // A sheet is replaced only where the catalogue made it: beside a sidecar of this capture.
  if (Exists(sheet) && before.find(SourcePathPart(source)) == std::string::npos) {
    PrintError(sheet + ": exists and is not this catalogue's; not replaced");
    return kExitCannotOpen;
  }

  DvSession session;
  const int opened = session.Open(path);
  if (opened != kExitOk) return opened;
  const bool is625 = session.Video().is625 != 0;
  const int64_t frames = session.WholeFrames();
  Tape tape;
  const int read = ReadTape(session, 0, frames - 1, nullptr, &tape);
  if (read != kExitOk) return read;
  std::vector<int64_t> content;
  const int detected =
      DetectContentScenes(session.Decoder(), 0, frames - 1, kSensitivity, &content, false);
  if (detected != kExitOk) return detected;
  std::vector<int64_t> recordingStarts;
  for (const tavdv_recording& r : tape.recordings) recordingStarts.push_back(r.first_frame);
  const std::vector<SceneStart> scenes =
      MergeSceneStarts(content, recordingStarts, 0, frames - 1, 1);
  std::wstring wide;
  TAV_CADENCE_MAP* found = nullptr;
  if (Utf8ToWide(path, &wide)) static_cast<void>(TavFindCadenceSegments(wide.c_str(), &found));
  const CadenceMapPtr cadence(found);

  std::vector<SheetEntry> entries;
  for (size_t i = 0; i < scenes.size(); ++i) {
    const int64_t next = i + 1 < scenes.size() ? scenes[i + 1].frame : frames;
    char tc[32];
    tavdv_frame_timecode(scenes[i].frame, session.Video().frameRateNum,
                         session.Video().frameRateDen, tc, sizeof tc);
    entries.push_back({scenes[i].frame, next - scenes[i].frame, tc});
  }
  const std::string sheetName = FileNameOf(sheet);
  const std::string text =
      "{\n  \"tavdvCatalog\": 1,\n" + SourceLine(source) + StreamJson(session) +
      RecordingsJson(tape, is625) + DamageJson(tape.summary) + ScenesJson(scenes, frames) +
      CadenceJson(cadence.get()) + "  \"contactSheet\": " + JsonString(sheetName) + "\n}\n";
  if (!WriteWhole(sidecar, text, &error)) return Fail(sidecar, "cannot write: " + error);
  OutputFile sheetFile;
  int failed = 0;
  if (!sheetFile.Open(sheet, true, &error) ||
      !WriteContactSheet(sheetFile.Stream(), session.Decoder(), session.Video(), entries, &failed,
                         &error) ||
      !sheetFile.Commit(&error)) {
    return Fail(sheet, "cannot write the contact sheet: " + error);
  }

  int64_t film = 0;
  for (uint32_t i = 0; cadence != nullptr && i < cadence->count; ++i) {
    film += cadence->segments[i].phase != TAV_CADENCE_NONE ? 1 : 0;
  }
  std::printf("%s: %s, %s, %" PRId64 " damaged, %s%s -> %s\n", path.c_str(),
              Counted(frames, "frame").c_str(),
              Counted(static_cast<int64_t>(tape.recordings.size()), "recording").c_str(),
              tape.summary.damaged_frames,
              Counted(static_cast<int64_t>(scenes.size()), "scene").c_str(),
              film > 0 ? (", " + Counted(film, "film segment")).c_str() : "", sidecar.c_str());
  return kExitOk;
}

}  // namespace tavdv
