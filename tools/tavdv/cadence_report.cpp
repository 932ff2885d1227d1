// The cadence under --pulldown as info reports it.
#include "cadence_report.h"

#include <cinttypes>
#include <cstdio>

namespace tavdv {

std::string NoFilmReason(const DvSession& session) {
  const TAV_VIDEO_STREAM_INFO& video = session.Video();
  if (video.imageHeight == 720) return "720p is progressive, with no 2:3 pulldown to remove";
  if (video.is625 != 0) return "50 Hz material carries no 2:3 pulldown";
  return "no 2:3 cadence found: the file holds no telecined film";
}

void PrintCadenceText(const DvSession& session) {
  const CadencePlan& plan = session.Plan();
  if (plan.Map() == nullptr) return;
  const std::vector<CadencePlan::Row> rows = plan.Rows();
  if (!plan.Found()) {
    std::printf("cadence:       cycle position %d at frame 0 (given)\n",
                rows.front().segment.phase);
    return;
  }
  std::printf("cadence:       %zu segment%s, found from the pictures\n", rows.size(),
              rows.size() == 1 ? "" : "s");
  for (const CadencePlan::Row& row : rows) {
    const TAV_CADENCE_SEGMENT& s = row.segment;
    const bool film = s.phase != TAV_CADENCE_NONE;
    std::printf("  frames %" PRId64 "-%" PRId64 ": %s, served as %s %" PRId64 "-%" PRId64
                " (%" PRId64 "), confidence %.2f\n",
                s.firstFrame, s.lastFrame, SegmentText(s).c_str(), film ? "film frames" : "frames",
                row.firstServed, row.firstServed + row.served - 1, row.served, s.confidence);
  }
}

void PrintCadenceJson(const DvSession& session) {
  const CadencePlan& plan = session.Plan();
  if (plan.Map() == nullptr) return;
  std::printf("  \"cadence\": {\"found\": %s, \"segments\": [", plan.Found() ? "true" : "false");
  bool first = true;
  for (const CadencePlan::Row& row : plan.Rows()) {
    const TAV_CADENCE_SEGMENT& s = row.segment;
    std::printf("%s\n    {\"firstFrame\": %" PRId64 ", \"lastFrame\": %" PRId64 ", \"phase\": ",
                first ? "" : ",", s.firstFrame, s.lastFrame);
    if (s.phase == TAV_CADENCE_NONE) {
      std::printf("null");
    } else {
      std::printf("%d", s.phase);
    }
    std::printf(", \"firstServed\": %" PRId64 ", \"served\": %" PRId64 ", \"confidence\": %.2f}",
                row.firstServed, row.served, s.confidence);
    first = false;
  }
  std::printf("\n  ]},\n");
}

}  // namespace tavdv
