// The cadence of consecutive frames: field differences and combing per frame, the vote of each
// five-frame cycle, and segments of stable cadence with their boundaries placed frame by frame.
#include "video/cadence_detect.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr uint32_t kBlockWidth = 8;
constexpr uint32_t kBlockLines = 4;  // lines of one field
// Field differences below this (luma levels) are a still: DV's own noise, no motion.
constexpr float kStill = 0.6f;
// A cycle's repeats must be this much smaller than the differences of every other phase.
constexpr float kRepeatRatio = 0.4f;
// Noise over film (a noisy transfer) lifts the repeats to the noise's own level, close to the
// differences of slow motion: a cycle whose best phase is only this much below the others
// leans to it. Video leans nowhere in particular (its phases stay within a few per cent of
// each other); film's noisy cycles lean, cycle after cycle, to its phase.
constexpr float kLeanRatio = 0.9f;
// A leaning cycle counts for its phase when this many of the five cycles around it (itself
// included) lean to the same phase or find it outright.
constexpr int kLeaningNeighbours = 4;
// A difference above this share of the local motion is no repeat.
constexpr float kMovedRatio = 0.6f;
// Combing that tells: a picture is clean at most this share of the combing of pictures that
// mix two moments, combed from the second share on; below the floor nothing mixes enough.
constexpr float kCleanRatio = 0.3f;
constexpr float kCombedRatio = 0.6f;
constexpr float kMixedFloor = 0.2f;
// Cycles of one cadence needed before a segment of its own begins.
constexpr int kMinRunCycles = 3;

// Cycle position of frame i under file phase p (the position of frame 0).
int PositionOf(int64_t frame, int filePhase) {
  return static_cast<int>(((frame + filePhase) % 5 + 5) % 5);
}

// One cycle's verdict.
constexpr int kStillCycle = -2;
constexpr int kNoCadence = TAV_CADENCE_NONE;

// What one cycle says: its verdict (a file phase 0 to 4, kNoCadence, or kStillCycle) and the
// phase it leans to (kNoLean when none stands out, and for a still).
constexpr int kNoLean = -3;
struct CycleSays {
  int verdict;
  int lean;
};

// The cycle of frames first .. first + 4 (each with the next frame measured).
CycleSays CycleVerdict(const std::vector<CadenceMeasure>& m, size_t first, int64_t firstFrame) {
  std::array<float, 5> score{};
  for (int p = 0; p < 5; ++p) {
    float firstField = 0;
    float secondField = 0;
    for (size_t i = first; i < first + 5; ++i) {
      const int position = PositionOf(firstFrame + static_cast<int64_t>(i), p);
      if (position == 0) firstField = m[i].firstFieldDiff;
      if (position == 2) secondField = m[i].secondFieldDiff;
    }
    score[p] = std::max(firstField, secondField);
  }
  const int best = static_cast<int>(std::min_element(score.begin(), score.end()) - score.begin());
  float second = -1;
  for (int p = 0; p < 5; ++p) {
    if (p != best && (second < 0 || score[p] < second)) second = score[p];
  }
  if (second < kStill) return {kStillCycle, kNoLean};
  const int lean = score[best] <= kLeanRatio * second ? best : kNoLean;
  return {score[best] <= kRepeatRatio * second ? best : kNoCadence, lean};
}

// A cycle without a clear repeat whose neighbours lean with it to one phase is film of that
// phase under noise. Random leanings of video seldom agree four times in five, and a lone
// cycle so turned joins the run around it.
void CountSteadyLeanings(const std::vector<CycleSays>& says, std::vector<int>* verdicts) {
  for (size_t w = 0; w < says.size(); ++w) {
    if (says[w].verdict != kNoCadence || says[w].lean == kNoLean) continue;
    int agree = 0;
    int told = 0;
    for (size_t v = w >= 2 ? w - 2 : 0; v <= w + 2 && v < says.size(); ++v) {
      if (says[v].verdict == kStillCycle) continue;
      ++told;
      if (says[v].lean == says[w].lean) ++agree;
    }
    // Where fewer neighbours tell (the ends of the range, stills around), all of them, at
    // least three, must agree.
    if (agree >= kLeaningNeighbours || (agree == told && agree >= 3)) {
      (*verdicts)[w] = says[w].lean;
    }
  }
}

std::vector<int> CycleVerdicts(const std::vector<CadenceMeasure>& m, int64_t firstFrame) {
  std::vector<CycleSays> says;
  // A cycle needs its five frames and the frame after them.
  for (size_t first = 0; first + 6 <= m.size(); first += 5) {
    says.push_back(CycleVerdict(m, first, firstFrame));
  }
  std::vector<int> verdicts;
  verdicts.reserve(says.size());
  for (const CycleSays& s : says) verdicts.push_back(s.verdict);
  CountSteadyLeanings(says, &verdicts);
  return verdicts;
}

struct Tally {
  int64_t cycles = 0;
  int64_t moving = 0;
  std::array<int64_t, 5> film{};
  int64_t none = 0;
};

Tally TallyOf(const std::vector<int>& verdicts, size_t first, size_t end) {
  Tally t;
  for (size_t w = first; w < end; ++w) {
    ++t.cycles;
    if (verdicts[w] == kStillCycle) continue;
    ++t.moving;
    if (verdicts[w] == kNoCadence) {
      ++t.none;
    } else {
      ++t.film[verdicts[w]];
    }
  }
  return t;
}

// The share of moving cycles that agree with label.
float Agreement(const Tally& t, int label) {
  if (t.moving == 0) return 0;
  const int64_t agree = label == kNoCadence ? t.none : t.film[label];
  return static_cast<float>(agree) / static_cast<float>(t.moving);
}

// A run of cycles with one verdict (stills inside it join it).
struct Run {
  int label;
  size_t first;  // cycles
  size_t last;
  int64_t moving;
};

std::vector<Run> RunsOf(const std::vector<int>& verdicts) {
  std::vector<Run> runs;
  for (size_t w = 0; w < verdicts.size(); ++w) {
    if (verdicts[w] == kStillCycle) continue;
    if (!runs.empty() && runs.back().label == verdicts[w]) {
      runs.back().last = w;
      ++runs.back().moving;
    } else {
      runs.push_back({verdicts[w], w, w, 1});
    }
  }
  // Runs too short to be a segment join their neighbours: the shortest goes first, and
  // neighbours of one verdict that meet then become one run.
  while (runs.size() > 1) {
    size_t shortest = 0;
    for (size_t r = 1; r < runs.size(); ++r) {
      if (runs[r].moving < runs[shortest].moving) shortest = r;
    }
    if (runs[shortest].moving >= kMinRunCycles) break;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(shortest));
    for (size_t r = 1; r < runs.size();) {
      if (runs[r].label == runs[r - 1].label) {
        runs[r - 1].last = runs[r].last;
        runs[r - 1].moving += runs[r].moving;
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r));
      } else {
        ++r;
      }
    }
  }
  return runs;
}

float Median(std::vector<float> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// One side of a boundary: a cadence, or none and whether its pictures are combed
// (interlaced video) or clean (progressive video, stills).
struct Side {
  int label;
  bool combed;
};

// Where one cadence ends and the next begins, frame by frame. Each side of a boundary
// predicts what the frames near it show. Film: a field repeated in the next frame where its
// cycle repeats one and motion in every other field; a clean picture where the frame is a
// film frame of its own, a combed one where it mixes two (positions 1 and 2), and a clean
// weave of position 1's second field with the next frame's first field. Video: motion in every
// field, and pictures as combed (or as clean) as the rest of it. A prediction met counts 1,
// one missed -1, one the measures cannot tell (a still frame, a figure between the
// thresholds) 0. The two frames either side of the boundary belong to different recordings
// and are predicted as a cut: motion in both fields. The boundary is where the side before
// and the side after meet the most predictions together; of boundaries that tie, video keeps
// the frames (a clean frame shown as it is, is the same picture as the film frame it would
// be), and between two films the earlier one is taken.
class BoundaryFinder {
 public:
  BoundaryFinder(const std::vector<CadenceMeasure>& m, int64_t firstFrame)
      : m_(m), firstFrame_(firstFrame) {}

  // Whether most frames of cycles first to last that tell are combed.
  bool MostlyCombed(size_t firstCycle, size_t lastCycle) const {
    int combed = 0;
    int told = 0;
    for (size_t i = firstCycle * 5; i < lastCycle * 5 + 5 && i < m_.size(); ++i) {
      const int cleanness = OwnCleanness(i);
      if (cleanness != 0) ++told;
      if (cleanness < 0) ++combed;
    }
    return 2 * combed > told;
  }

  // The first frame (index into m) of the side after, from low to high inclusive.
  size_t Find(const Side& before, const Side& after, size_t low, size_t high) const {
    // Ties: video keeps the frames; between two films, the earlier boundary.
    const bool latest = before.label == kNoCadence && after.label != kNoCadence;
    size_t bestK = low;
    int bestScore = 0;
    for (size_t k = low; k <= high; ++k) {
      int score = 0;
      for (size_t j = low > 2 ? low - 2 : 0; j <= high + 1 && j < m_.size(); ++j) {
        const bool first = j < k;
        const Side& side = first ? before : after;
        score += Own(side, j, k);
        // The two frames on either side of the boundary belong to different recordings: a
        // cut, motion in both fields.
        score += first && j + 1 == k ? Pair(kCut, j) : Pair(side, j);
      }
      if (k == low || score > bestScore || (latest && score == bestScore)) {
        bestScore = score;
        bestK = k;
      }
    }
    return bestK;
  }

 private:
  float LocalMotion(size_t j) const {
    std::vector<float> values;
    const size_t from = j >= 2 ? j - 2 : 0;
    for (size_t i = from; i <= j + 2 && i + 1 < m_.size(); ++i) {
      values.push_back(m_[i].firstFieldDiff);
      values.push_back(m_[i].secondFieldDiff);
    }
    return Median(values);
  }

  // +1 clean, -1 combed, 0 between or nothing to tell: combing against that of pictures
  // known to mix two moments (motion shows as combing only there).
  static int Cleanness(float comb, float mixed) {
    if (mixed < kMixedFloor) return 0;
    if (comb <= kCleanRatio * mixed) return 1;
    if (comb >= kCombedRatio * mixed) return -1;
    return 0;
  }

  // Frame j against the pictures next to it that mix two moments when anything moves (its
  // fields woven with its neighbours', and the neighbours themselves): a clean picture in
  // motion has at least one such picture combed beside it. Pictures across the boundary mix
  // two recordings and are left out.
  int OwnCleanness(size_t j, bool withBefore = true, bool withAfter = true) const {
    float mixed = 0;
    if (withBefore && j > 0) mixed = std::max(m_[j - 1].combWoven, m_[j - 1].combSelf);
    if (withAfter && j + 1 < m_.size()) {
      mixed = std::max({mixed, m_[j].combWoven, m_[j + 1].combSelf});
    }
    return Cleanness(m_[j].combSelf, mixed);
  }

  // The weave of frame j's second field and frame j + 1's first field against both frames.
  int WovenCleanness(size_t j) const {
    return Cleanness(m_[j].combWoven, std::max(m_[j].combSelf, m_[j + 1].combSelf));
  }

  // +1 a repeated field, -1 motion, 0 between.
  static int Repetition(float diff, float motion) {
    if (diff <= kRepeatRatio * motion) return 1;
    if (diff >= kMovedRatio * motion) return -1;
    return 0;
  }

  // Frame j on the given side of a boundary at frame k.
  int Own(const Side& side, size_t j, size_t k) const {
    if (LocalMotion(j) < kStill) return 0;
    const int cleanness = OwnCleanness(j, j != k, j + 1 != k);
    if (side.label == kNoCadence) return side.combed ? -cleanness : cleanness;
    // Positions 1 and 2 mix two film frames.
    const int position = PositionOf(firstFrame_ + static_cast<int64_t>(j), side.label);
    return position == 1 || position == 2 ? -cleanness : cleanness;
  }

  // A cut predicts what video does: motion in both fields.
  static constexpr Side kCut = {kNoCadence, false};

  int Pair(const Side& side, size_t j) const {
    if (j + 1 >= m_.size()) return 0;
    const float motion = LocalMotion(j);
    if (motion < kStill) return 0;
    const int first = Repetition(m_[j].firstFieldDiff, motion);
    const int second = Repetition(m_[j].secondFieldDiff, motion);
    if (side.label == kNoCadence) return -first - second;
    const int position = PositionOf(firstFrame_ + static_cast<int64_t>(j), side.label);
    const int woven = position == 1 ? WovenCleanness(j) : 0;
    return (position == 0 ? first : -first) + (position == 2 ? second : -second) + woven;
  }

  const std::vector<CadenceMeasure>& m_;
  int64_t firstFrame_;
};

}  // namespace

CadenceMeter::CadenceMeter(uint32_t width, uint32_t height, bool topFieldFirst)
    : width_(width), height_(height), topFieldFirst_(topFieldFirst) {}

void CadenceMeter::BlockSums(const uint8_t* luma, std::vector<uint32_t>* top,
                             std::vector<uint32_t>* bottom) const {
  const uint32_t columns = width_ / kBlockWidth;
  const uint32_t rows = height_ / 2 / kBlockLines;
  top->assign(static_cast<size_t>(columns) * rows, 0);
  bottom->assign(static_cast<size_t>(columns) * rows, 0);
  for (uint32_t y = 0; y < rows * kBlockLines * 2; ++y) {
    std::vector<uint32_t>& sums = (y % 2 == 0) ? *top : *bottom;
    uint32_t* row = sums.data() + static_cast<size_t>(y / 2 / kBlockLines) * columns;
    const uint8_t* line = luma + static_cast<size_t>(y) * width_;
    for (uint32_t c = 0; c < columns; ++c) {
      uint32_t sum = 0;
      for (uint32_t x = 0; x < kBlockWidth; ++x) sum += line[c * kBlockWidth + x];
      row[c] += sum;
    }
  }
}

namespace {

float MeanBlockDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.empty()) return 0;
  uint64_t total = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int64_t d = static_cast<int64_t>(a[i]) - static_cast<int64_t>(b[i]);
    total += static_cast<uint64_t>(d < 0 ? -d : d);
  }
  return static_cast<float>(static_cast<double>(total) /
                            (static_cast<double>(a.size()) * kBlockWidth * kBlockLines));
}

}  // namespace

// Over every fourth pixel of every line but the outer two: how much the line stands out from
// the other field's lines above and below it, less how much it stands out from its own
// field's lines two above and two below (fine detail of a clean picture does both alike).
float CadenceMeter::Comb(const uint8_t* topSource, const uint8_t* bottomSource) const {
  if (height_ < 5) return 0;
  auto line = [&](uint32_t y) {
    return (y % 2 == 0 ? topSource : bottomSource) + static_cast<size_t>(y) * width_;
  };
  uint64_t total = 0;
  uint64_t count = 0;
  for (uint32_t y = 2; y + 2 < height_; ++y) {
    const uint8_t* up2 = line(y - 2);
    const uint8_t* up1 = line(y - 1);
    const uint8_t* here = line(y);
    const uint8_t* down1 = line(y + 1);
    const uint8_t* down2 = line(y + 2);
    uint32_t lineTotal = 0;
    for (uint32_t x = 0; x < width_; x += 4) {
      const int c = 2 * here[x];
      const int across = std::abs(c - up1[x] - down1[x]);
      const int within = std::abs(c - up2[x] - down2[x]);
      lineTotal += static_cast<uint32_t>(std::max(across - within, 0));
    }
    total += lineTotal;
    count += (width_ + 3) / 4;
  }
  return count == 0 ? 0.0f : static_cast<float>(static_cast<double>(total) / (2.0 * count));
}

void CadenceMeter::Add(const uint8_t* luma) {
  const size_t bytes = static_cast<size_t>(width_) * height_;
  BlockSums(luma, &top_, &bottom_);
  CadenceMeasure current;
  current.combSelf = Comb(luma, luma);
  if (!measures_.empty()) {
    CadenceMeasure& last = measures_.back();
    const float topDiff = MeanBlockDifference(previousTop_, top_);
    const float bottomDiff = MeanBlockDifference(previousBottom_, bottom_);
    last.firstFieldDiff = topFieldFirst_ ? topDiff : bottomDiff;
    last.secondFieldDiff = topFieldFirst_ ? bottomDiff : topDiff;
    // The second field of the frame before woven with the first field of this one.
    last.combWoven = topFieldFirst_ ? Comb(luma, previous_.data()) : Comb(previous_.data(), luma);
  }
  measures_.push_back(current);
  previous_.assign(luma, luma + bytes);
  previousTop_.swap(top_);
  previousBottom_.swap(bottom_);
}

void CadenceMeter::AddStandIn() {
  const std::vector<uint8_t> standIn =
      measures_.empty() ? std::vector<uint8_t>(static_cast<size_t>(width_) * height_, 128)
                        : previous_;
  Add(standIn.data());
}

TAV_CADENCE CadenceOfRange(const std::vector<CadenceMeasure>& measures, int64_t firstFrame) {
  TAV_CADENCE cadence = {};
  const std::vector<int> verdicts = CycleVerdicts(measures, firstFrame);
  const Tally t = TallyOf(verdicts, 0, verdicts.size());
  cadence.cycles = t.cycles;
  cadence.movingCycles = t.moving;
  const int best =
      static_cast<int>(std::max_element(t.film.begin(), t.film.end()) - t.film.begin());
  // Film when at least half the moving cycles agree on one phase.
  if (t.film[best] > 0 && 2 * t.film[best] >= t.moving) {
    cadence.filePhase = best;
    cadence.phase = PositionOf(firstFrame, best);
    cadence.confidence = Agreement(t, best);
  } else {
    cadence.filePhase = TAV_CADENCE_NONE;
    cadence.phase = TAV_CADENCE_NONE;
    cadence.confidence =
        t.moving == 0 ? 0.0f
                      : 1.0f - static_cast<float>(t.film[best]) / static_cast<float>(t.moving);
  }
  return cadence;
}

std::vector<TAV_CADENCE_SEGMENT> CadenceSegments(const std::vector<CadenceMeasure>& measures,
                                                 int64_t firstFrame) {
  std::vector<TAV_CADENCE_SEGMENT> segments;
  const int64_t frames = static_cast<int64_t>(measures.size());
  if (frames == 0) return segments;
  const std::vector<int> verdicts = CycleVerdicts(measures, firstFrame);
  const std::vector<Run> runs = RunsOf(verdicts);
  if (runs.size() <= 1) {
    const TAV_CADENCE whole = CadenceOfRange(measures, firstFrame);
    segments.push_back({firstFrame, firstFrame + frames - 1, whole.phase, whole.confidence});
    return segments;
  }

  // Boundaries between runs, searched from the last cycle of the one before to the first
  // cycle of the one after.
  const BoundaryFinder finder(measures, firstFrame);
  // Video is told apart from film by its repeats, and interlaced video also by its combing.
  std::vector<Side> sides;
  for (const Run& run : runs) {
    const bool video = run.label == kNoCadence;
    sides.push_back({run.label, video && finder.MostlyCombed(run.first, run.last)});
  }
  std::vector<size_t> starts = {0};
  for (size_t r = 1; r < runs.size(); ++r) {
    size_t low = runs[r - 1].last * 5 + 1;
    low = std::max(low, starts.back() + 1);
    const size_t high = std::min(runs[r].first * 5 + 5, static_cast<size_t>(frames - 1));
    starts.push_back(finder.Find(sides[r - 1], sides[r], low, std::max(low, high)));
  }

  for (size_t r = 0; r < runs.size(); ++r) {
    const int64_t first = static_cast<int64_t>(starts[r]);
    const int64_t last = r + 1 < runs.size() ? static_cast<int64_t>(starts[r + 1]) - 1 : frames - 1;
    const int label = runs[r].label;
    // Agreement over the cycles that lie wholly inside the segment.
    const size_t cycleFirst = static_cast<size_t>((first + 4) / 5);
    const size_t cycleEnd = std::min(verdicts.size(), static_cast<size_t>((last + 1) / 5));
    const Tally t = TallyOf(verdicts, cycleFirst, std::max(cycleFirst, cycleEnd));
    TAV_CADENCE_SEGMENT segment = {};
    segment.firstFrame = firstFrame + first;
    segment.lastFrame = firstFrame + last;
    segment.phase = label == kNoCadence ? TAV_CADENCE_NONE : PositionOf(firstFrame + first, label);
    segment.confidence = Agreement(t, label);
    segments.push_back(segment);
  }
  return segments;
}
