// The page of `tavdv report`: one self-contained HTML file (styles, script and pictures
// inline) made from what the library says about a capture. The page's own script draws the
// timeline and the audio levels from the data the page carries.
#ifndef TAVDV_TOOLS_TAVDV_REPORT_PAGE_H_
#define TAVDV_TOOLS_TAVDV_REPORT_PAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include <tavdv/tavdv.h>
#include <tavdv/tavdv_overview.h>
#include <tavdv/tavdv_tape.h>

namespace tavdv {

// The first frame of a scene as the page shows it.
struct ReportPicture {
  int64_t frame = 0;
  int64_t frames = 0;         // the scene's length
  size_t recording = 0;       // index into ReportData::recordings
  std::string timecode;       // recorded on the tape, "" for none
  std::string thumbnailJpeg;  // empty when the frame could not be decoded
  std::string largeJpeg;
};

struct ReportAudio {
  uint32_t stream = 0;
  std::vector<uint16_t> peaks;  // one per frame of the capture
  std::vector<tavdv_stretch> silences;
};

struct ReportData {
  std::string file;  // as named on the command line
  int64_t fileBytes = 0;
  std::string container;  // "raw DV", "AVI type 2", ...
  tavdv_stream_info info = {};
  std::vector<tavdv_tape_frame> frames;
  std::vector<tavdv_recording> recordings;
  tavdv_tape_summary summary = {};
  std::vector<tavdv_audio_segment> audioSegments;
  std::vector<ReportAudio> audio;
  std::vector<tavdv_damage_stretch> damage;  // worst first
  uint32_t verdict = TAVDV_VERDICT_NONE;
  std::vector<tavdv_scene> scenes;
  std::vector<ReportPicture> pictures;  // in frame order; at most one per scene
};

// The whole page.
std::string RenderReportPage(const ReportData& data);

// The page's style sheet and script (report_assets.cpp).
extern const char kReportStyle[];
extern const char kReportScript[];

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_REPORT_PAGE_H_
