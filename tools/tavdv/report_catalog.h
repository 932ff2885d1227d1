// tavdv report of one capture, and over a catalogue of tavdv catalog: a page beside each
// capture's sidecar and an index page of them all.
#ifndef TAVDV_TOOLS_TAVDV_REPORT_CATALOG_H_
#define TAVDV_TOOLS_TAVDV_REPORT_CATALOG_H_

#include <cstdint>
#include <string>

#include <tavdv/tavdv.h>

namespace tavdv {

// What a capture's page says, for the index.
struct ReportOutcome {
  tavdv_stream_info info = {};
  int64_t frames = 0;
  size_t recordings = 0;
  size_t scenes = 0;
  size_t stretches = 0;
  int64_t damagedFrames = 0;
  uint32_t verdict = 0;
  size_t pageBytes = 0;
  std::string firstRecorded, lastRecorded;
};

// Writes the page of capture to output (the tool's output rules; overwrite is -y) and prints
// one line about it. Returns the exit code.
int WriteCaptureReport(const std::string& capture, const std::string& output, bool overwrite,
                       uint32_t sensitivity, ReportOutcome* outcome);

// "no damage", "some damage", "recapture advised".
const char* VerdictText(uint32_t verdict);

// For every sidecar NAME.json of the catalogue folder, the page NAME.html of the capture it
// names, then index.html linking them. Returns the worst exit code of the captures.
int ReportCatalog(const std::string& folder, bool overwrite, uint32_t sensitivity);

// The capture a sidecar names (its "source" "path"); false when the text holds none.
bool SidecarSource(const std::string& json, std::string* path);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_REPORT_CATALOG_H_
