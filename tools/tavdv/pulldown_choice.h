// The --pulldown option: a repeat pattern (16, 18), a cycle position (0 to 4) or auto (the
// cadence found from the pictures, segment by segment); the decoder it asks for, and how
// frame numbers of the file and served frames meet.
#ifndef TAVDV_TOOLS_TAVDV_PULLDOWN_CHOICE_H_
#define TAVDV_TOOLS_TAVDV_PULLDOWN_CHOICE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tavdv/tav_cadence.h>
#include <tavdv/tav_raw_dv_decode.h>

namespace tavdv {

struct PulldownChoice {
  enum Kind { kNone, kPattern, kPhase, kAuto };
  Kind kind = kNone;
  uint32_t pattern = 0;  // kPattern: 16 or 18
  int32_t phase = -1;    // kPhase: 0 to 4
  bool Requested() const { return kind != kNone; }
};

// Parses a --pulldown value. False (with *error set) for anything but auto, 0 to 4, 16, 18.
bool ParsePulldown(const std::string& value, PulldownChoice* choice, std::string* error);

// Creates the decoder the choice asks for before the file is probed: auto starts with the
// file's frames as they are (its cadence is found after the probe).
uint32_t CreateChosenDecoder(const std::wstring& path, const PulldownChoice& choice,
                             CTavRawDvDecode** decoder);

struct CadenceMapDeleter {
  void operator()(TAV_CADENCE_MAP* map) const { TavReleaseCadenceMap(map); }
};
using CadenceMapPtr = std::unique_ptr<TAV_CADENCE_MAP, CadenceMapDeleter>;

// The cadence map a pulldown decoder serves by: the one found (auto), or one segment over the
// whole file at the given cycle position.
class CadencePlan {
 public:
  void SetFound(CadenceMapPtr found) { found_ = std::move(found); }
  void SetFixed(int64_t frames, int32_t phase);
  const TAV_CADENCE_MAP* Map() const {
    return found_ ? found_.get() : fixed_.count != 0 ? &fixed_ : nullptr;
  }
  bool Found() const { return found_ != nullptr; }

  // Served frames of each segment, and the first served number of each.
  struct Row {
    TAV_CADENCE_SEGMENT segment;
    int64_t firstServed;
    int64_t served;
  };
  std::vector<Row> Rows() const;

  // Served frame range -> the source frames it needs; false outside the plan.
  bool SourceRange(int64_t fromServed, int64_t toServed, int64_t* fromSource,
                   int64_t* toSource) const;
  // The first served frame that shows source frame sourceFrame or follows it; -1 for none.
  int64_t ServedFrame(int64_t sourceFrame) const;

 private:
  CadenceMapPtr found_;
  TAV_CADENCE_SEGMENT fixedSegment_ = {};
  TAV_CADENCE_MAP fixed_ = {};
};

// "film from cycle position 3" / "no cadence (video)"
std::string SegmentText(const TAV_CADENCE_SEGMENT& segment);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_PULLDOWN_CHOICE_H_
