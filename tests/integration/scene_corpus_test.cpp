// Scene detection on the scene corpus (tests/data/scene_corpus.py): real camcorder frames
// panned, zoomed and shaken, lavfi shots, dark, flat and noisy shots, dropouts, jump cuts,
// fades, a dissolve, flashes, cuts between shots of alike tone (grey textures, grey photographs,
// dark pictures), jumps within one moving source and telecined film, in both systems, scored
// against the corpus's truth: the half the decision was tuned on and the half kept apart.
//
// Scoring: a listed frame within one frame of a cut finds it; one at a flash (its first frame
// to the frame after it) is a flash detection, counted apart (the rule lists a flash's start
// whatever the measure); one inside a fade or dissolve (or next to it) is neither right nor
// wrong; any other listed frame is a false detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/integration/decoder_session.h"
#include "tests/support/test_paths.h"

namespace {

struct Cut {
  int64_t frame;
  std::string tags;
  bool Has(const std::string& tag) const { return tags.find(tag) != std::string::npos; }
};
struct Range {
  int64_t first;
  int64_t last;
  bool Holds(int64_t n) const { return n >= first && n <= last; }
};
struct Truth {
  std::vector<Cut> cuts;
  std::vector<Range> flashes;  // the white frames and the frame after them
  std::vector<Range> gradual;  // widened by a frame either side
  std::vector<Range> damaged;
  std::vector<Range> steady;  // still or slowly moving pictures
};

Truth ReadTruth(const std::string& path) {
  Truth t;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "truth file missing: " << path;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "cut") {
      Cut c;
      words >> c.frame;
      std::getline(words, c.tags);
      t.cuts.push_back(c);
    } else if (kind == "flash") {
      int64_t first = 0, length = 0;
      words >> first >> length;
      t.flashes.push_back({first, first + length});
    } else if (kind == "gradual") {
      int64_t first = 0, last = 0;
      words >> first >> last;
      t.gradual.push_back({first - 1, last + 1});
    } else if (kind == "damaged") {
      int64_t first = 0, last = 0;
      words >> first >> last;
      t.damaged.push_back({first, last});
    } else if (kind == "steady") {
      int64_t first = 0, last = 0;
      words >> first >> last;
      t.steady.push_back({first, last});
    }
  }
  return t;
}

struct Score {
  size_t listed = 0;
  size_t found = 0;
  size_t falseDetections = 0;
  size_t flashDetections = 0;
  std::vector<bool> hit;  // per cut
  std::vector<int64_t> falseFrames;
  double Recall(const Truth& t) const { return double(found) / double(t.cuts.size()); }
  double Precision() const {
    return found + falseDetections == 0 ? 1.0 : double(found) / double(found + falseDetections);
  }
  double F1(const Truth& t) const {
    const double r = Recall(t), p = Precision();
    return r + p == 0 ? 0 : 2 * r * p / (r + p);
  }
};

Score ScoreList(const Truth& t, const std::vector<int64_t>& list, int64_t first) {
  Score s;
  s.hit.assign(t.cuts.size(), false);
  for (int64_t n : list) {
    if (n == first) continue;  // the range's first frame always begins a scene
    ++s.listed;
    bool matched = false;
    for (size_t c = 0; c < t.cuts.size(); ++c) {
      if (std::llabs(n - t.cuts[c].frame) <= 1) {
        matched = true;
        s.hit[c] = true;
      }
    }
    if (matched) continue;
    bool flash = false, gradual = false;
    for (const Range& r : t.flashes) flash |= r.Holds(n);
    for (const Range& r : t.gradual) gradual |= r.Holds(n);
    if (flash) {
      ++s.flashDetections;
    } else if (!gradual) {
      ++s.falseDetections;
      s.falseFrames.push_back(n);
    }
  }
  for (bool h : s.hit) s.found += h ? 1 : 0;
  return s;
}

std::vector<int64_t> ScenesOf(CTavRawDvDecode* dec) {
  const tav::vector<int64_t>& v = dec->GetSceneList()->scenes;
  return std::vector<int64_t>(v.data, v.data + v.count);
}

// Sanitizer builds scan each file once, at the default: the scan's code is the same at every
// sensitivity, and what the other nine lists show is the same in every build, which the
// other builds check.
#if TAVDV_SANITIZED
constexpr bool kEverySensitivity = false;
#else
constexpr bool kEverySensitivity = true;
#endif

struct FileResult {
  std::vector<size_t> listed = std::vector<size_t>(11, 0);
  double recall = 0;  // at sensitivity 5
  double precision = 0;
};

// One system's file of the corpus: its lists at every sensitivity, checked on their own.
FileResult CheckCorpusFile(const std::string& name) {
  FileResult result;
  std::vector<size_t>& listed = result.listed;
  const Truth truth = ReadTruth(testpaths::TestData(name + ".truth"));
  EXPECT_GT(truth.cuts.size(), 20u) << name;
  session::Decoder dec(testpaths::TestData(name + ".dv"));
  EXPECT_EQ(dec.created(), TAV_OK) << name;
  if (dec.created() != TAV_OK || dec.Probe() != TAV_OK || truth.cuts.empty()) {
    ADD_FAILURE() << name << " cannot be scanned";
    return result;
  }
  const int64_t last = dec.video().frameCount - 1;

  std::vector<Score> scores(11);
  std::vector<std::vector<int64_t>> lists(11);
  for (uint32_t sensitivity = 1; sensitivity <= 10; ++sensitivity) {
    if (!kEverySensitivity && sensitivity != 5) continue;
    uint32_t status = 0, started = 0;
    EXPECT_TRUE(dec.Scan(0, last, sensitivity, &status, &started)) << name;
    EXPECT_EQ(started, TAV_OK);
    EXPECT_EQ(status, TAV_SCENE_COMPLETED);
    lists[sensitivity] = ScenesOf(dec.get());
    scores[sensitivity] = ScoreList(truth, lists[sensitivity], 0);
    listed[sensitivity] = scores[sensitivity].listed;
    const Score& s = scores[sensitivity];
    std::cout << name << " sensitivity " << sensitivity << ": listed " << s.listed << ", cuts "
              << s.found << "/" << truth.cuts.size() << ", false " << s.falseDetections
              << ", at flashes " << s.flashDetections << ", recall " << s.Recall(truth)
              << ", precision " << s.Precision() << ", F1 " << s.F1(truth) << "\n";
  }

  // The default finds the cuts, those after fast camera motion among them, and little else.
  const Score& standard = scores[5];
  result.recall = standard.Recall(truth);
  result.precision = standard.Precision();
  EXPECT_GE(standard.Recall(truth), 0.97) << name;
  EXPECT_GE(standard.Precision(), 0.97) << name;
  for (size_t c = 0; c < truth.cuts.size(); ++c) {
    if (truth.cuts[c].Has("after-motion")) {
      EXPECT_TRUE(standard.hit[c])
          << name << ": cut at " << truth.cuts[c].frame << " after a fast-moving shot";
    }
  }
  // Dropouts are no scene changes.
  for (int64_t n : standard.falseFrames) {
    for (const Range& r : truth.damaged) EXPECT_FALSE(r.Holds(n)) << name << ": frame " << n;
  }
  if (!kEverySensitivity) return result;
  // A higher sensitivity lists what a lower one does.
  for (uint32_t s = 1; s < 10; ++s) {
    for (int64_t n : lists[s]) {
      EXPECT_NE(std::find(lists[s + 1].begin(), lists[s + 1].end(), n), lists[s + 1].end())
          << name << ": frame " << n << " listed at " << s << " but not at " << s + 1;
    }
  }
  // Every setting means something on the file alone: at least 8 of the 10 lists differ.
  std::vector<std::vector<int64_t>> distinct(lists.begin() + 1, lists.end());
  std::sort(distinct.begin(), distinct.end());
  EXPECT_GE(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 8) << name;
  // Even the most sensitive setting lists nothing inside a still or slowly moving shot.
  for (int64_t n : lists[10]) {
    for (const Range& r : truth.steady) EXPECT_FALSE(r.Holds(n)) << name << ": frame " << n;
  }
  // The default is the best setting.
  for (uint32_t s = 1; s <= 10; ++s) {
    EXPECT_LE(scores[s].F1(truth), standard.F1(truth)) << name << " sensitivity " << s;
  }
  // The least sensitive setting still finds every cut between very different shots.
  for (size_t c = 0; c < truth.cuts.size(); ++c) {
    if (truth.cuts[c].Has("distinct")) {
      EXPECT_TRUE(scores[1].hit[c])
          << name << ": cut at " << truth.cuts[c].frame << " missed at sensitivity 1";
    }
  }
  return result;
}

// At sensitivity 5 the cuts are found (those after fast camera motion among them) with few
// false detections and none at dropouts, on the tuning half and on the half kept apart alike;
// 5 is the best setting of the ten; 1 still finds every cut between very different shots;
// each file's ten lists are nested and mostly distinct, the most sensitive one listing nothing
// inside steady shots; and over the corpus every step of the sensitivity lists more.
TEST(SceneCorpusTest, SensitivityScalesAndTheDefaultFindsTheCuts) {
  std::vector<size_t> listed(11, 0);
  for (const char* system : {"", "_pal"}) {
    const FileResult tuning = CheckCorpusFile(std::string("scene_corpus") + system);
    const FileResult held = CheckCorpusFile(std::string("scene_corpus_held") + system);
    EXPECT_GE(held.recall, tuning.recall - 0.02) << system;
    EXPECT_GE(held.precision, tuning.precision - 0.02) << system;
    for (size_t s = 0; s < listed.size(); ++s) listed[s] += tuning.listed[s] + held.listed[s];
  }
  for (uint32_t s = 1; s < 10 && kEverySensitivity; ++s) {
    EXPECT_LT(listed[s], listed[s + 1])
        << "the corpus lists as much at " << s + 1 << " as at " << s;
  }
}

}  // namespace
