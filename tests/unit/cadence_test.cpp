// The cadence search on made-up luma (films telecined here, field by field, so that the film
// frame of every field is known), and the served frames of cadence maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interface/tav_cadence.h"
#include "video/cadence_detect.h"
#include "video/cadence_plan.h"
#include "video/pulldown.h"

namespace {

constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;
constexpr double kPi = 3.14159265358979323846;

// What a field shows: a film frame of a recording, or a moment of video.
struct FieldTag {
  int recording;  // 0 for video
  int index;      // film frame, or the field's moment
  bool operator==(const FieldTag& o) const { return recording == o.recording && index == o.index; }
};

struct Picture {
  std::vector<uint8_t> luma;
  FieldTag top, bottom;
};

// A smooth stripe picture for a moment t of recording r: its angle and period move with t.
std::vector<uint8_t> Stripes(int r, double t, double still = -1) {
  const double at = still >= 0 ? still : t;
  std::vector<uint8_t> luma(kWidth * kHeight);
  const double angle = at * 0.7 + r * 1.9;
  const double period = 14 + 3 * std::fmod(at * 1.3 + r, 4.0);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double along = x * std::cos(angle) + y * std::sin(angle);
      const double v = 128 + 70 * std::sin(2 * kPi * along / period);
      luma[y * kWidth + x] = static_cast<uint8_t>(v);
    }
  }
  return luma;
}

Picture Weave(const std::vector<uint8_t>& top, FieldTag topTag, const std::vector<uint8_t>& bottom,
              FieldTag bottomTag) {
  Picture p{top, topTag, bottomTag};
  for (uint32_t y = 1; y < kHeight; y += 2) {
    std::copy(bottom.begin() + y * kWidth, bottom.begin() + (y + 1) * kWidth,
              p.luma.begin() + y * kWidth);
  }
  return p;
}

// A film recording telecined bottom field first (or top field first, as 1080/60i is): frames
// frames from cycle position `phase`. Film frames at or after stillFrom hold the picture of
// stillFrom (a still), up to stillTo. speed scales the motion from one film frame to the next.
void AddFilm(std::vector<Picture>* out, int recording, int phase, int frames, int stillFrom = -1,
             int stillTo = -1, double speed = 1, bool topFirst = false) {
  // Film frames of a cycle per position: top and bottom (a, a), (b, a), (c, b), (c, c), (d, d);
  // top field first, the other way round.
  const int earlier[5] = {0, 0, 1, 2, 3};
  const int later[5] = {0, 1, 2, 2, 3};
  const int* topOf = topFirst ? earlier : later;
  const int* bottomOf = topFirst ? later : earlier;
  auto film = [&](int f) {
    const bool still = stillFrom >= 0 && f >= stillFrom && f <= stillTo;
    return Stripes(recording, f * speed, still ? stillFrom * speed : -1);
  };
  for (int i = 0; i < frames; ++i) {
    const int position = (phase + i) % 5;
    const int cycle = (phase + i) / 5;
    const int top = cycle * 4 + topOf[position];
    const int bottom = cycle * 4 + bottomOf[position];
    out->push_back(Weave(film(top), {recording, top}, film(bottom), {recording, bottom}));
  }
}

// Interlaced video: the bottom field a moment before the top field (or after it, top field
// first), every field its own.
void AddVideo(std::vector<Picture>* out, int frames, double speed = 1, bool topFirst = false) {
  for (int i = 0; i < frames; ++i) {
    const int moment = static_cast<int>(out->size()) * 2;
    const int top = topFirst ? moment : moment + 1;
    const int bottom = topFirst ? moment + 1 : moment;
    out->push_back(Weave(Stripes(0, top * 0.37 * speed), {0, top},
                         Stripes(0, bottom * 0.37 * speed), {0, bottom}));
  }
}

// Progressive 30p: both fields of one moment.
void AddProgressive(std::vector<Picture>* out, int frames) {
  for (int i = 0; i < frames; ++i) {
    const int moment = static_cast<int>(out->size());
    const std::vector<uint8_t> p = Stripes(0, moment * 0.5);
    out->push_back(Weave(p, {0, moment}, p, {0, moment}));
  }
}

void AddNoise(std::vector<Picture>* pictures, int amplitude) {
  uint32_t state = 12345;
  for (Picture& p : *pictures) {
    for (uint8_t& v : p.luma) {
      state = state * 1103515245u + 12345u;
      const int n = static_cast<int>((state >> 16) % (2 * amplitude + 1)) - amplitude;
      v = static_cast<uint8_t>(std::min(255, std::max(0, v + n)));
    }
  }
}

std::vector<CadenceMeasure> Measure(const std::vector<Picture>& pictures, bool topFirst = false) {
  CadenceMeter meter(kWidth, kHeight, topFirst);
  for (const Picture& p : pictures) meter.Add(p.luma.data());
  return meter.Measures();
}

TEST(CadenceSearchTest, FindsThePhaseOfFilmAndNoneElsewhere) {
  struct Case {
    std::string name;
    std::vector<Picture> pictures;
    int phase;              // of the first frame
    bool topFirst = false;  // measured as top field first
  };
  std::vector<Case> cases;
  for (int phase = 0; phase < 5; ++phase) {
    Case c{"film at phase " + std::to_string(phase), {}, phase};
    AddFilm(&c.pictures, 1, phase, 40);
    cases.push_back(c);
    Case t{"film at phase " + std::to_string(phase) + ", top field first", {}, phase, true};
    AddFilm(&t.pictures, 1, phase, 40, -1, -1, 1, true);
    cases.push_back(t);
  }
  {
    Case c{"noisy film", {}, 3};
    AddFilm(&c.pictures, 1, 3, 40);
    AddNoise(&c.pictures, 12);
    cases.push_back(c);
  }
  // Slow motion under heavy noise: the repeats differ by the noise alone, hardly less than
  // the fields that move; cycle after cycle they are the least, which video's never are.
  {
    Case c{"slow film under heavy noise", {}, 1};
    AddFilm(&c.pictures, 1, 1, 60, -1, -1, 0.02);
    AddNoise(&c.pictures, 30);
    cases.push_back(c);
  }
  {
    Case c{"slow interlaced video under the same noise", {}, TAV_CADENCE_NONE};
    AddVideo(&c.pictures, 60, 0.02);
    AddNoise(&c.pictures, 30);
    cases.push_back(c);
  }
  {
    Case c{"film standing still for most of the range", {}, 4};
    AddFilm(&c.pictures, 1, 4, 60, 6, 40);
    cases.push_back(c);
  }
  {
    Case c{"interlaced video", {}, TAV_CADENCE_NONE};
    AddVideo(&c.pictures, 40);
    cases.push_back(c);
  }
  {
    Case c{"interlaced video measured top field first", {}, TAV_CADENCE_NONE, true};
    AddVideo(&c.pictures, 40);
    cases.push_back(c);
  }
  {
    Case c{"progressive 30p", {}, TAV_CADENCE_NONE};
    AddProgressive(&c.pictures, 40);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    const TAV_CADENCE found = CadenceOfRange(Measure(c.pictures, c.topFirst), 0);
    EXPECT_EQ(found.phase, c.phase) << c.name;
    EXPECT_GE(found.confidence, 0.8f) << c.name;
    EXPECT_GT(found.movingCycles, 0) << c.name;
  }

  // Counted from a later first frame, the phase is that frame's cycle position; the file's
  // phase stays.
  std::vector<Picture> film;
  AddFilm(&film, 1, 2, 40);
  const std::vector<CadenceMeasure> all = Measure(film);
  const TAV_CADENCE later =
      CadenceOfRange(std::vector<CadenceMeasure>(all.begin() + 7, all.end()), 7);
  EXPECT_EQ(later.phase, (2 + 7) % 5);
  EXPECT_EQ(later.filePhase, 2);
}

TEST(CadenceSearchTest, AStillSaysNothing) {
  std::vector<Picture> still;
  AddFilm(&still, 1, 0, 30, 0, 1000);
  const TAV_CADENCE found = CadenceOfRange(Measure(still), 0);
  EXPECT_EQ(found.phase, TAV_CADENCE_NONE);
  EXPECT_EQ(found.movingCycles, 0);
  EXPECT_EQ(found.confidence, 0.0f);
}

// Serves pictures through the segments found for them, and checks what a viewer would see:
// every served film frame has both fields from one film frame, each film frame is served once
// and in order, and video is served as it is.
// A segment start within `slack` frames of the recording's start: where clean frames of its
// own film frames could as well be progressive video, or film frames of either cadence, the
// same pictures are served either way.
struct Start {
  int64_t frame;
  int64_t slack;
};

void ExpectServedCleanly(const std::vector<Picture>& pictures, const std::string& name,
                         int maxLostPerBreak, const std::vector<Start>& starts,
                         bool topFirst = false) {
  const std::vector<TAV_CADENCE_SEGMENT> segments = CadenceSegments(Measure(pictures, topFirst), 0);
  ASSERT_EQ(segments.size(), starts.size()) << name;
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_LE(std::abs(segments[i].firstFrame - starts[i].frame), starts[i].slack)
        << name << " segment " << i << " starts at " << segments[i].firstFrame;
  }
  TAV_CADENCE_MAP map = {static_cast<uint32_t>(segments.size()), 0,
                         const_cast<TAV_CADENCE_SEGMENT*>(segments.data())};
  CTavCadencePlan plan;
  ASSERT_TRUE(plan.Build(map)) << name;
  std::map<int, std::set<int>> served;  // recording -> film frames
  std::map<int, int> lastServed;
  for (int64_t n = 0; n < plan.ServedCount(static_cast<int64_t>(pictures.size())); ++n) {
    int64_t first = -1, second = -1;
    plan.Map(n, &first, &second);
    ASSERT_GE(first, 0) << name << " n=" << n;
    ASSERT_LT(second, static_cast<int64_t>(pictures.size())) << name << " n=" << n;
    // A split film frame: the later field of the earlier source frame, the earlier field of
    // the later one.
    const FieldTag top = pictures[topFirst ? second : first].top;
    const FieldTag bottom = pictures[topFirst ? first : second].bottom;
    if (top.recording == 0 && first == second && bottom.recording == 0) continue;  // video as it is
    ASSERT_TRUE(top == bottom) << name << " n=" << n << " sources " << first << "," << second
                               << ": top " << top.recording << ":" << top.index << ", bottom "
                               << bottom.recording << ":" << bottom.index;
    EXPECT_TRUE(served[top.recording].insert(top.index).second)
        << name << " film frame served twice: " << top.recording << ":" << top.index;
    if (lastServed.count(top.recording) != 0) {
      EXPECT_GT(top.index, lastServed[top.recording]) << name;
    }
    lastServed[top.recording] = top.index;
  }
  // Every film frame with both fields in the file is served, but for a few at each break.
  std::map<int, std::set<int>> present;
  for (const Picture& p : pictures) {
    if (p.top.recording != 0) present[p.top.recording].insert(p.top.index);
  }
  for (const auto& [recording, frames] : present) {
    int lost = 0;
    for (int f : frames) {
      if (served[recording].count(f) == 0) ++lost;
    }
    EXPECT_LE(lost, 2 * maxLostPerBreak) << name << " recording " << recording;
  }
}

TEST(CadenceSearchTest, SegmentsServeEveryBreakCleanly) {
  // Video (interlaced, or progressive 30p), then film from every cycle position, then a second
  // film whose cycle restarts at every position: every break offset the boundary search can
  // meet. Interlaced video ends exactly where film begins.
  for (const bool progressive : {false, true}) {
    for (int phaseA = 0; phaseA < 5; ++phaseA) {
      for (int phaseB = 0; phaseB < 5; ++phaseB) {
        if (phaseB == (phaseA + 37) % 5) continue;  // the cycle runs on: no break to find
        std::vector<Picture> pictures;
        if (progressive) {
          AddProgressive(&pictures, 23);
        } else {
          AddVideo(&pictures, 23);
        }
        AddFilm(&pictures, 1, phaseA, 37);
        AddFilm(&pictures, 2, phaseB, 36);
        ExpectServedCleanly(pictures,
                            std::string(progressive ? "30p" : "60i") + ", A at " +
                                std::to_string(phaseA) + ", B at " + std::to_string(phaseB),
                            1, {{0, 0}, {23, progressive ? 2 : 0}, {60, 2}});
      }
    }
  }
  // Film that ends where interlaced video begins, at every cycle position.
  for (int phase = 0; phase < 5; ++phase) {
    std::vector<Picture> pictures;
    AddFilm(&pictures, 1, phase, 37 + phase);
    AddVideo(&pictures, 25);
    ExpectServedCleanly(pictures, "film at " + std::to_string(phase) + ", then 60i", 1,
                        {{0, 0}, {37 + phase, 0}});
  }
  std::vector<Picture> noisy;
  AddFilm(&noisy, 1, 1, 41);
  AddVideo(&noisy, 30);
  AddFilm(&noisy, 2, 4, 41);
  AddNoise(&noisy, 10);
  ExpectServedCleanly(noisy, "film, video, film, noisy", 1, {{0, 0}, {41, 0}, {71, 0}});

  // A still inside film, and a still at a break, stay in their film segments.
  std::vector<Picture> stills;
  AddFilm(&stills, 1, 0, 50, 10, 30);
  AddFilm(&stills, 2, 3, 50, 0, 8);
  ExpectServedCleanly(stills, "film with stills", 1, {{0, 0}, {50, 2}});
}

// Top field first (1080/60i): interlaced video, then film A and film B restarting, at every
// cycle position.
TEST(CadenceSearchTest, TopFieldFirstSegmentsServeEveryBreakCleanly) {
  for (int phaseA = 0; phaseA < 5; ++phaseA) {
    for (int phaseB = 0; phaseB < 5; ++phaseB) {
      if (phaseB == (phaseA + 37) % 5) continue;
      std::vector<Picture> pictures;
      AddVideo(&pictures, 23, 1, true);
      AddFilm(&pictures, 1, phaseA, 37, -1, -1, 1, true);
      AddFilm(&pictures, 2, phaseB, 36, -1, -1, 1, true);
      ExpectServedCleanly(pictures,
                          "top field first: 60i, A at " + std::to_string(phaseA) + ", B at " +
                              std::to_string(phaseB),
                          1, {{0, 0}, {23, 0}, {60, 2}}, true);
    }
  }
}

TEST(CadencePlanTest, FilmFrameCountsMatchTheMapping) {
  // The film frames of a span are those whose source frames all lie in it, at every phase.
  for (int32_t phase = 0; phase < 5; ++phase) {
    for (int64_t length = 0; length < 40; ++length) {
      int64_t whole = 0;
      int64_t first = 0, second = 0;
      while (MapFilmFrame(phase, whole, &first, &second) && second < length) ++whole;
      EXPECT_EQ(FilmFramesIn(length, phase), whole) << "phase " << phase << " frames " << length;
    }
  }
}

TEST(CadencePlanTest, MapsServedAndSourceFramesBothWays) {
  TAV_CADENCE_SEGMENT segments[] = {{0, 9, TAV_CADENCE_NONE, 1}, {10, 28, 3, 1}, {29, 49, 1, 1}};
  const TAV_CADENCE_MAP map = {3, 0, segments};
  int64_t count = 0;
  ASSERT_EQ(TavCadenceServedCount(&map, &count), TAV_OK);
  // 10 video frames, then the film frames of 19 frames from position 3 (the last one, at
  // position 1, holds half a film frame) and of 21 frames from position 1.
  const int64_t secondFilm = 10 + FilmFramesIn(19, 3);
  EXPECT_EQ(count, secondFilm + FilmFramesIn(21, 1));
  struct Case {
    int64_t served, first, second;
  };
  const Case cases[] = {{0, 0, 0},    {9, 9, 9},    {10, 10, 10}, {11, 11, 11},
                        {12, 12, 12}, {13, 13, 14}, {14, 15, 15}, {secondFilm, 29, 30}};
  for (const Case& c : cases) {
    int64_t first = -1, second = -1;
    ASSERT_EQ(TavCadenceSourceFrames(&map, c.served, &first, &second), TAV_OK) << c.served;
    EXPECT_EQ(first, c.first) << c.served;
    EXPECT_EQ(second, c.second) << c.served;
  }
  // Source -> served: every served frame's sources map back to it; a frame that shows no
  // film frame of its own maps to the next served frame.
  for (int64_t n = 0; n < count; ++n) {
    int64_t first = -1, second = -1, back = -1;
    ASSERT_EQ(TavCadenceSourceFrames(&map, n, &first, &second), TAV_OK);
    ASSERT_EQ(TavCadenceServedFrame(&map, first, &back), TAV_OK);
    EXPECT_EQ(back, n);
  }
  int64_t served = -1;
  ASSERT_EQ(TavCadenceServedFrame(&map, 28, &served), TAV_OK);  // half a film frame: not served
  EXPECT_EQ(served, secondFilm);
  EXPECT_EQ(TavCadenceServedFrame(&map, 50, &served), TAV_E_INVALID_ARGUMENT);
  int64_t first = 0, second = 0;
  EXPECT_EQ(TavCadenceSourceFrames(&map, count, &first, &second), TAV_E_INVALID_ARGUMENT);
  EXPECT_EQ(TavCadenceSourceFrames(&map, -1, &first, &second), TAV_E_INVALID_ARGUMENT);
}

TEST(CadencePlanTest, RefusesMapsThatDoNotTileTheFrames) {
  struct Case {
    const char* name;
    std::vector<TAV_CADENCE_SEGMENT> segments;
  };
  const Case cases[] = {
      {"empty", {}},
      {"gap", {{0, 9, 0, 1}, {11, 20, 0, 1}}},
      {"overlap", {{0, 9, 0, 1}, {9, 20, 0, 1}}},
      {"first after last", {{5, 4, 0, 1}}},
      {"negative first frame", {{-1, 4, 0, 1}}},
      {"phase 5", {{0, 9, 5, 1}}},
      {"phase -2", {{0, 9, -2, 1}}},
  };
  for (const Case& c : cases) {
    const TAV_CADENCE_MAP map = {static_cast<uint32_t>(c.segments.size()), 0,
                                 const_cast<TAV_CADENCE_SEGMENT*>(c.segments.data())};
    int64_t count = 0;
    EXPECT_EQ(TavCadenceServedCount(&map, &count), TAV_E_INVALID_ARGUMENT) << c.name;
    CTavRawDvDecode* dec = reinterpret_cast<CTavRawDvDecode*>(1);
    const TAV_OPEN_MODE mode = {};
    EXPECT_EQ(TavCreateRawDvDecodeWithCadence(&dec, L"mem://none.dv", mode, &map),
              TAV_E_INVALID_ARGUMENT)
        << c.name;
    EXPECT_EQ(dec, reinterpret_cast<CTavRawDvDecode*>(1)) << c.name;  // nothing written
  }
  int64_t count = 0;
  EXPECT_EQ(TavCadenceServedCount(nullptr, &count), TAV_E_INVALID_ARGUMENT);
}

}  // namespace
