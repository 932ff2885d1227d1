// tavdv report: one self-contained HTML page of a capture, made from the library's own view of
// it: the tape's frames, recordings and damage, the audio levels, the scenes and a picture of
// each.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "jpeg_encode.h"
#include "messages.h"
#include "output_checks.h"
#include "output_file.h"
#include "picture.h"
#include "progress_bar.h"
#include "report_catalog.h"
#include "report_page.h"
#include "scene_bounds.h"
#include "tape.h"

namespace tavdv {

namespace {

// Gathers what one capture holds into a ReportData, renders it as one HTML string and writes that
// out. RunReport parses the options and hands over either to ReportCatalog or to
// WriteCaptureReport. The latter reads the tape first, because the later stages work from its
// frames and recordings: ReadAudio sizes the peaks by the frame count, FindScenes merges cuts with
// the recordings' starts, and MakePictures needs the scenes found just before. A stage that
// returns anything but kExitOk ends the report with that code, and the output is opened only once
// the whole page is rendered.
constexpr int64_t kDefaultSensitivity = 5;
// Pictures of at most this many scenes (spread over the list), so that a long capture's page
// stays small: some 25 KB each.
constexpr size_t kMostPictures = 400;
constexpr int kJpegQuality = 80;

// The context is the ProgressBar that ReadAudio passes beside this callback, so the bar has to
// live until tavdv_audio_peaks returns.
int OnProgress(void* context, uint32_t progress) {
  static_cast<ProgressBar*>(context)->Update(progress);
  return 0;
}

// Peaks and silent stretches of every channel pair any audio segment records.
int ReadAudio(const DvSession& session, tavdv_decoder* dv, ReportData* d) {
  // Called twice, as with the other lists here: with no buffer to learn the count, then with a
  // buffer of that size.
  size_t count = 0;
  tavdv_audio_segments(dv, nullptr, 0, &count);
  d->audioSegments.resize(count);
  // A failed second call would leave placeholder segments, so the list is emptied; the page then
  // gives the audio as "none" and no peaks are read.
  if (count > 0 && tavdv_audio_segments(dv, d->audioSegments.data(), count, &count) != TAVDV_OK) {
    d->audioSegments.clear();
  }
  uint32_t streams = 0;
  // The highest stream count of any segment, so that a channel pair recorded on only part of the
  // tape is read too: segments of 1 and 2 streams give streams 0 and 1.
  for (const tavdv_audio_segment& s : d->audioSegments) streams = std::max(streams, s.streams);
  const int64_t frames = static_cast<int64_t>(d->frames.size());
  // Half a second in whole frames: 13 at 25 frames/s is 0.52 s, 15 at 29.97 is 0.50 s.
  const int64_t halfSecond = d->info.is625 ? 13 : 15;
  for (uint32_t s = 0; s < streams && frames > 0; ++s) {
    ReportAudio audio;
    audio.stream = s;
    // One peak for each frame from 0 to frames - 1, so the index of a peak is its frame number.
    audio.peaks.resize(static_cast<size_t>(frames));
    ProgressBar bar(StderrIsTerminal(), frames);
    bar.SetNote("audio levels, stream " + std::to_string(s));
    const tavdv_result rc = tavdv_audio_peaks(dv, s, 0, frames - 1, audio.peaks.data(),
                                              audio.peaks.size(), OnProgress, &bar);
    bar.Finish();
    // This result skips the one stream and goes on with the next; any other failure ends the
    // report.
    if (rc == TAVDV_E_AUDIO_STREAM) continue;
    if (rc != TAVDV_OK) return FailWithResult(session.Path() + ": cannot read the audio", rc);
    size_t silent = 0;
    tavdv_silent_stretches(audio.peaks.data(), audio.peaks.size(), 0, halfSecond, nullptr, 0,
                           &silent);
    audio.silences.resize(silent);
    if (silent > 0) {
      tavdv_silent_stretches(audio.peaks.data(), audio.peaks.size(), 0, halfSecond,
                             audio.silences.data(), silent, &silent);
    }
    d->audio.push_back(std::move(audio));
  }
  return kExitOk;
}

int FindScenes(const DvSession& session, uint32_t sensitivity, ReportData* d) {
  const int64_t last = static_cast<int64_t>(d->frames.size()) - 1;
  std::vector<int64_t> cuts;
  const int detected = DetectContentScenes(session.Decoder(), 0, last, sensitivity, &cuts);
  if (detected != kExitOk) return detected;
  std::vector<int64_t> starts;
  // The recordings' starts go into the merge beside the detected cuts; CutsJson later tells the
  // two apart by recording_start.
  for (const tavdv_recording& r : d->recordings) starts.push_back(r.first_frame);
  size_t count = 0;
  tavdv_merge_scenes(cuts.data(), cuts.size(), starts.data(), starts.size(), 0, last, 1, nullptr, 0,
                     &count);
  d->scenes.resize(count);
  const tavdv_result rc = tavdv_merge_scenes(cuts.data(), cuts.size(), starts.data(), starts.size(),
                                             0, last, 1, d->scenes.data(), count, &count);
  if (rc != TAVDV_OK) return FailWithResult("cannot merge the scene list", rc);
  return kExitOk;
}

// Both ends of a recording count as inside. A frame in none of them goes to the last one: with
// recordings 0–99 and 100–249, frame 120 gives 1 and so does 300. Without recordings the result is
// 0, which must not be used as an index.
size_t RecordingOf(const ReportData& d, int64_t frame) {
  for (size_t r = 0; r < d.recordings.size(); ++r) {
    if (frame >= d.recordings[r].first_frame && frame <= d.recordings[r].last_frame) return r;
  }
  return d.recordings.empty() ? 0 : d.recordings.size() - 1;
}

// The first frame of each scene (of kMostPictures at most), small and larger.
int MakePictures(const DvSession& session, tavdv_decoder* dv, ReportData* d, int* failed) {
  const size_t scenes = d->scenes.size();
  const size_t shown = std::min(scenes, kMostPictures);
  const bool wide = d->info.wide != 0;
  // The sizes follow the shape the picture is shown in, not the stored pixel size: 160×90 and
  // 512×288 are 16:9, 160×120 and 400×300 are 4:3.
  const uint32_t thumbWidth = 160, thumbHeight = wide ? 90 : 120;
  const uint32_t largeWidth = wide ? 512 : 400, largeHeight = wide ? 288 : 300;
  size_t bytes = 0;
  tavdv_frame_bytes(dv, TAVDV_PIXEL_RGB24, &bytes);
  std::vector<uint8_t> rgb(bytes);
  ProgressBar bar(StderrIsTerminal(), static_cast<int64_t>(shown));
  bar.SetNote("scene pictures");
  for (size_t i = 0; i < shown; ++i) {
    bar.Update(static_cast<uint32_t>(i * TAVDV_PROGRESS_FULL / std::max<size_t>(shown, 1)));
    // With more scenes than pictures the index steps evenly through the list: for 1000 scenes and
    // 400 pictures, i = 0, 1, 2 and 399 take scenes 0, 2, 5 and 997. The step is above 1, so no
    // scene comes twice and the frame order stays.
    const tavdv_scene& scene = d->scenes[shown == scenes ? i : i * scenes / shown];
    ReportPicture p;
    p.frame = scene.first_frame;
    p.frames = scene.frames;
    p.recording = RecordingOf(*d, scene.first_frame);
    if (scene.first_frame < static_cast<int64_t>(d->frames.size())) {
      p.timecode =
          TapeTimecode(d->frames[static_cast<size_t>(scene.first_frame)].metadata.timecode);
    }
    const tavdv_result rc =
        tavdv_read_frame(dv, scene.first_frame, TAVDV_PIXEL_RGB24, rgb.data(), rgb.size(), nullptr);
    // A frame that cannot be decoded is counted, and its picture is still added below with both
    // JPEGs empty, which the page shows as a box of text. A JPEG that cannot be encoded ends the
    // report instead.
    if (tavdv_failed(rc)) {
      ++*failed;
    } else {
      RgbImage frame;
      ConvertToRgb(rgb.data(), TAV_PIXEL_RGB24, d->info.width, d->info.height, &frame);
      std::string error;
      if (!EncodeJpeg(ScaleRgb(frame, thumbWidth, thumbHeight), kJpegQuality, &p.thumbnailJpeg,
                      &error) ||
          !EncodeJpeg(ScaleRgb(frame, largeWidth, largeHeight), kJpegQuality, &p.largeJpeg,
                      &error)) {
        bar.Finish();
        PrintError(session.Path() + ": cannot make a picture: " + error);
        return kExitFailure;
      }
    }
    d->pictures.push_back(std::move(p));
  }
  bar.Finish();
  return kExitOk;
}

}  // namespace

// outcome is written only after the page is committed; on an earlier return it keeps what the
// caller put there.
int WriteCaptureReport(const std::string& capture, const std::string& output, bool overwrite,
                       uint32_t sensitivity, ReportOutcome* outcome) {
  DvSession session;
  const int opened = session.Open(capture);
  if (opened != kExitOk) return opened;
  // The output is checked before the tape is read, so that a refused output does not cost the long
  // passes over the capture.
  const OutputRules rules{{session.Path()}, overwrite};
  const int checked = CheckOutput(output, rules);
  if (checked != kExitOk) return checked;
  tavdv_decoder* dv = nullptr;
  const uint32_t handle = session.TapeHandle(&dv);
  if (handle != TAVDV_OK) return FailWithResult(session.Path(), handle);

  ReportData d;
  d.file = session.Path();
  d.fileBytes = session.FileSize();
  d.container = ContainerText(session.Source());
  tavdv_get_stream_info(dv, &d.info);
  const int64_t frames = session.WholeFrames();
  {
    // The block ends this bar and the emptied Tape before the next stage makes a bar of its own.
    // The frames and recordings are moved out, not copied, as they grow with the capture.
    ProgressBar bar(StderrIsTerminal(), frames);
    bar.SetNote("reading the tape");
    Tape tape;
    const int read = ReadTape(session, 0, frames - 1, &bar, &tape);
    if (read != kExitOk) return read;
    bar.Finish();
    d.frames = std::move(tape.frames);
    d.recordings = std::move(tape.recordings);
    d.summary = tape.summary;
  }
  size_t stretches = 0;
  tavdv_damage_stretches(d.frames.data(), d.frames.size(), nullptr, 0, &stretches);
  d.damage.resize(stretches);
  if (stretches > 0) {
    tavdv_damage_stretches(d.frames.data(), d.frames.size(), d.damage.data(), stretches,
                           &stretches);
  }
  d.verdict = tavdv_damage_verdict(d.frames.data(), d.frames.size(), d.info.is625);
  const int audio = ReadAudio(session, dv, &d);
  if (audio != kExitOk) return audio;
  const int scenes = FindScenes(session, sensitivity, &d);
  if (scenes != kExitOk) return scenes;
  int failed = 0;
  const int pictures = MakePictures(session, dv, &d, &failed);
  if (pictures != kExitOk) return pictures;

  const std::string page = RenderReportPage(d);
  OutputFile file;
  std::string error;
  if (!file.Open(output, rules.overwrite, &error)) {
    PrintError(output + ": cannot write: " + error);
    return kExitCannotOpen;
  }
  // After a short write Commit is not called and error is still empty, hence the text filled in
  // below. Either failure abandons the file.
  if (std::fwrite(page.data(), 1, page.size(), file.Stream()) != page.size() ||
      !file.Commit(&error)) {
    if (error.empty()) error = "write failed";
    file.Abandon();
    PrintError(output + ": cannot write: " + error);
    return kExitFailure;
  }
  // Missing pictures only warn: the page is already written and the exit code stays kExitOk.
  if (failed > 0) PrintWarning(Counted(failed, "scene picture") + " could not be decoded");
  outcome->info = d.info;
  outcome->frames = frames;
  outcome->recordings = d.recordings.size();
  outcome->scenes = d.scenes.size();
  outcome->stretches = d.damage.size();
  outcome->damagedFrames = d.summary.damaged_frames;
  outcome->verdict = d.verdict;
  outcome->pageBytes = page.size();
  // Taken from the first and the last recording alone, so either text can be empty where
  // DateRange, which passes over undated recordings, still finds a date for the page.
  if (!d.recordings.empty()) {
    outcome->firstRecorded = RecordedText(d.recordings.front().recorded_first);
    outcome->lastRecorded = RecordedText(d.recordings.back().recorded_last);
  }
  // The size is rounded up to whole KB: 2049 bytes print as 3 KB.
  std::fprintf(
      ReportStream(output), "%s: %s, %s, %s, %s (%zu KB)\n", OutputName(output),
      Counted(static_cast<int64_t>(d.recordings.size()), "recording").c_str(),
      Counted(static_cast<int64_t>(d.scenes.size()), "scene").c_str(),
      Counted(static_cast<int64_t>(d.damage.size()), "damaged stretch", "damaged stretches")
          .c_str(),
      VerdictText(d.verdict), (page.size() + 1023) / 1024);
  return kExitOk;
}

// A value other than the two named ones reads as the gravest verdict.
const char* VerdictText(uint32_t verdict) {
  return verdict == TAVDV_VERDICT_NONE   ? "no damage"
         : verdict == TAVDV_VERDICT_SOME ? "some damage"
                                         : "recapture advised";
}

int RunReport(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand(
      "report", argc, argv, first,
      {{"output", 'o', true}, {"yes", 'y', false}, {"sensitivity", 0, true}, {"catalog", 0, true}},
      0, 1, &args);
  if (begun != kContinue) return begun;
  int64_t sensitivity = kDefaultSensitivity;
  std::string error;
  // Checked ahead of the catalogue branch because both ways use it; the range 0 to 10 also keeps
  // the casts to uint32_t exact.
  if (!OptionInt64(args, "sensitivity", 0, 10, &sensitivity, &error)) {
    return FailUsage("report", error);
  }
  if (args.Has("catalog")) {
    if (!args.positional.empty() || args.Has("output")) {
      return FailUsage("report",
                       "--catalog takes no FILE and no -o: the pages go beside the "
                       "sidecars");
    }
    return ReportCatalog(args.Get("catalog"), args.Has("yes"), static_cast<uint32_t>(sensitivity));
  }
  if (args.positional.empty()) return FailUsage("report", "missing FILE");
  if (!args.Has("output"))
    return FailUsage("report", "missing -o OUT.html (- for standard output)");
  // WriteCaptureReport needs somewhere to put its outcome; for a single capture it is not read
  // again.
  ReportOutcome outcome;
  return WriteCaptureReport(args.positional[0], args.Get("output"), args.Has("yes"),
                            static_cast<uint32_t>(sensitivity), &outcome);
}

}  // namespace tavdv
