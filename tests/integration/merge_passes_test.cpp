// tavdv_merge on passes made from one clean capture, each with damage of its own: garbage
// video blocks with an error status, audio error codes, subcode dropouts, frames a capture
// dropped or repeated. The merge must give the clean capture back wherever some pass read a
// block intact, and leave damage exactly where none did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interface/tavdv.h"
#include "interface/tavdv_merge.h"
#include "interface/tavdv_metadata.h"
#include "tests/support/dv_fixture_writer.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kFrame = 120000;
constexpr uint32_t kSequence = 12000;
constexpr uint32_t kBlock = 80;
constexpr uint32_t kBlocksPerFrame = 1500;

uint32_t VideoPlace(uint32_t sequence, uint32_t n) {
  return sequence * 150 + 7 + (n / 15) * 16 + n % 15;
}

// What one pass suffers, in frames of the clean source.
struct VideoErrors {
  uint32_t frame, sequence, firstBlock, lastBlock;  // video blocks firstBlock..lastBlock (0..134)
};
struct AudioErrors {
  uint32_t frame, firstSample, lastSample;  // left channel
};
struct PassPlan {
  std::vector<VideoErrors> video;
  std::vector<AudioErrors> audio;
  std::vector<uint32_t> subcodeDropouts;
  std::vector<uint32_t> dropped;
  std::vector<uint32_t> repeated;   // captured twice in a row
  std::vector<uint32_t> destroyed;  // nothing read: every block in error, the subcode lost
};

// A made pass: its bytes and, per source frame, the block places it damaged.
struct MadePass {
  std::vector<uint8_t> bytes;
  std::vector<std::set<uint32_t>> damaged;
  std::set<uint32_t> dropped;
  std::string path;
};

// The frame's video blocks of v filled with noise (the generator's state in *noise) and
// marked in error.
void DamageVideo(const VideoErrors& v, uint32_t* noise, std::vector<uint8_t>* frame,
                 std::set<uint32_t>* damaged) {
  for (uint32_t n = v.firstBlock; n <= v.lastBlock; ++n) {
    const uint32_t place = VideoPlace(v.sequence, n);
    uint8_t* block = frame->data() + place * kBlock;
    for (uint32_t i = 4; i < kBlock; ++i) {
      *noise = *noise * 1103515245u + 12345u;
      block[i] = static_cast<uint8_t>(*noise >> 16);
    }
    dvfixture::WriteVideoStatus(frame->data(), v.sequence, n, 0x7);
    damaged->insert(place);
  }
}

void DamageAudio(const AudioErrors& a, std::vector<uint8_t>* frame, std::set<uint32_t>* damaged) {
  for (uint32_t n = a.firstSample; n <= a.lastSample; ++n) {
    dvfixture::WriteErrorSample(frame->data(), false, 16, 0, n);
    damaged->insert(dvfixture::SampleOffset(false, 16, 0, n) / kBlock);
  }
}

// Every sequence's two subcode blocks lost.
void DropSubcode(std::vector<uint8_t>* frame, std::set<uint32_t>* damaged) {
  for (uint32_t s = 0; s < 10; ++s) {
    for (uint32_t b = 1; b <= 2; ++b) {
      std::memset(frame->data() + s * kSequence + b * kBlock + 3, 0xFF, 48);
      damaged->insert(s * 150 + b);
    }
  }
}

// Nothing read but the sequences' headers (kept from the clean frame).
void Destroy(const uint8_t* cleanFrame, std::vector<uint8_t>* frame, std::set<uint32_t>* damaged) {
  for (uint32_t place = 0; place < kBlocksPerFrame; ++place) {
    if (place % 150 != 0) damaged->insert(place);
  }
  std::memset(frame->data(), 0xFF, kFrame);
  for (uint32_t s = 0; s < 10; ++s)
    std::memcpy(frame->data() + s * kSequence, cleanFrame + s * kSequence, kBlock);
}

MadePass MakePass(const std::vector<uint8_t>& clean, const PassPlan& plan, uint32_t seed,
                  const std::string& name) {
  const uint32_t frames = static_cast<uint32_t>(clean.size() / kFrame);
  MadePass pass;
  pass.damaged.resize(frames);
  pass.dropped.insert(plan.dropped.begin(), plan.dropped.end());
  uint32_t noise = seed;
  for (uint32_t f = 0; f < frames; ++f) {
    std::vector<uint8_t> frame(clean.begin() + f * kFrame, clean.begin() + (f + 1) * kFrame);
    std::set<uint32_t>* damaged = &pass.damaged[f];
    for (const VideoErrors& v : plan.video) {
      if (v.frame == f) DamageVideo(v, &noise, &frame, damaged);
    }
    for (const AudioErrors& a : plan.audio) {
      if (a.frame == f) DamageAudio(a, &frame, damaged);
    }
    for (const uint32_t d : plan.subcodeDropouts) {
      if (d == f) DropSubcode(&frame, damaged);
    }
    if (std::count(plan.destroyed.begin(), plan.destroyed.end(), f) != 0)
      Destroy(clean.data() + f * kFrame, &frame, damaged);
    if (pass.dropped.count(f) != 0) continue;
    const int copies =
        1 + static_cast<int>(std::count(plan.repeated.begin(), plan.repeated.end(), f));
    for (int c = 0; c < copies; ++c)
      pass.bytes.insert(pass.bytes.end(), frame.begin(), frame.end());
  }
  pass.path = testpaths::Scratch(name);
  testpaths::WriteAll(pass.path, pass.bytes);
  return pass;
}

int Collect(void* context, const void* frame, size_t bytes) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(frame);
  out->insert(out->end(), p, p + bytes);
  return 0;
}

struct MergeRun {
  tavdv_result result = TAVDV_OK;
  std::vector<uint8_t> merged;
  tavdv_merge_report* report = nullptr;
  ~MergeRun() { tavdv_merge_report_free(report); }
  tavdv_merge_counts Counts(uint32_t pass) const {
    tavdv_merge_counts c = {};
    EXPECT_EQ(tavdv_merge_get_counts(report, pass, &c), TAVDV_OK);
    return c;
  }
};

void Merge(const std::vector<std::string>& paths, MergeRun* run) {
  std::vector<const char*> list;
  for (const std::string& p : paths) list.push_back(p.c_str());
  run->result = tavdv_merge(list.data(), list.size(), nullptr, Collect, &run->merged, nullptr,
                            nullptr, &run->report);
}

// The clean capture, with or without the packs that name each frame (timecode, recording date
// and time), so that alignment works from the keys or from the contents alone.
std::vector<uint8_t> CleanSource(bool keys) {
  std::vector<uint8_t> clean = testpaths::ReadAll(testpaths::TestData("damaged/base.dv"));
  if (!keys) {
    for (size_t f = 0; f < clean.size() / kFrame; ++f) {
      uint8_t* frame = clean.data() + f * kFrame;
      dvfixture::RemovePacks(frame, false, 0x13, dvfixture::kSubcode);
      dvfixture::RemovePacks(frame, false, 0x62, dvfixture::kBoth);
      dvfixture::RemovePacks(frame, false, 0x63, dvfixture::kBoth);
    }
  }
  return clean;
}

// Damage that overlaps between passes, so that some places need the third pass, and a video
// and an audio place that every pass has damaged.
const PassPlan kPlans[] = {
    // video errors; audio errors; subcode dropouts; dropped; repeated; destroyed
    {{{3, 0, 0, 40}, {4, 1, 10, 30}, {8, 9, 100, 134}, {50, 3, 7, 7}},
     {{12, 0, 10}, {45, 100, 100}},
     {20},
     {},
     {30},
     {}},
    {{{3, 0, 20, 60}, {10, 5, 30, 60}, {50, 3, 7, 7}},
     {{12, 5, 20}, {45, 100, 100}},
     {},
     {15, 40},
     {},
     {25}},
    {{{3, 0, 41, 45}, {10, 5, 50, 70}, {20, 2, 0, 134}, {50, 3, 7, 7}},
     {{12, 15, 25}, {45, 100, 100}},
     {33},
     {},
     {},
     {}},
};

class MergePassesTest : public ::testing::TestWithParam<bool> {};

TEST_P(MergePassesTest, GivesTheCleanSourceWhereAnyPassReadABlock) {
  const std::vector<uint8_t> clean = CleanSource(GetParam());
  ASSERT_FALSE(clean.empty());
  const uint32_t frames = static_cast<uint32_t>(clean.size() / kFrame);
  std::vector<MadePass> passes;
  std::vector<std::string> paths;
  for (uint32_t p = 0; p < 3; ++p) {
    passes.push_back(MakePass(clean, kPlans[p], 7 + p, "pass" + std::to_string(p) + ".dv"));
    paths.push_back(passes.back().path);
  }
  MergeRun run;
  Merge(paths, &run);
  ASSERT_EQ(run.result, TAVDV_OK) << tavdv_result_name(run.result);
  ASSERT_EQ(run.merged.size(), clean.size()) << "frames and order as the clean source";

  uint32_t leftVideo = 0;
  uint32_t leftAudioSamples = 0;
  int64_t damagedFrames = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    std::set<uint32_t> everywhere;  // damaged in every pass that holds the frame
    for (uint32_t place = 0; place < kBlocksPerFrame; ++place) {
      bool intactSomewhere = false;
      for (const MadePass& pass : passes) {
        if (pass.dropped.count(f) == 0 && pass.damaged[f].count(place) == 0) {
          intactSomewhere = true;
        }
      }
      if (!intactSomewhere) {
        everywhere.insert(place);
        continue;
      }
      ASSERT_EQ(0, std::memcmp(run.merged.data() + f * kFrame + place * kBlock,
                               clean.data() + f * kFrame + place * kBlock, kBlock))
          << "frame " << f << " block " << place;
    }
    tavdv_frame_metadata meta;
    ASSERT_EQ(tavdv_read_frame_metadata(run.merged.data() + f * kFrame, kFrame, &meta),
              TAVDV_METADATA_OK);
    leftVideo += meta.error_video_blocks;
    leftAudioSamples += meta.audio_error_samples[0] + meta.audio_error_samples[1];
    damagedFrames += meta.error_video_blocks != 0 || meta.audio_error_samples[0] != 0;
    EXPECT_EQ(meta.error_video_blocks + (meta.audio_error_samples[0] != 0 ? 1u : 0u),
              everywhere.size())
        << "frame " << f;
  }
  EXPECT_EQ(leftVideo, 1u) << "frame 50's block is damaged in every pass";
  EXPECT_EQ(leftAudioSamples, 1u) << "frame 45's sample is damaged in every pass";

  tavdv_merge_summary summary;
  ASSERT_EQ(tavdv_merge_get_summary(run.report, &summary), TAVDV_OK);
  EXPECT_EQ(summary.pass_count, 3u);
  EXPECT_EQ(summary.merged_frames, frames);
  EXPECT_EQ(summary.left_damaged_blocks, 2);
  const tavdv_merge_counts merged = run.Counts(TAVDV_MERGE_MERGED);
  EXPECT_EQ(merged.frames, frames);
  EXPECT_EQ(merged.damaged_frames, damagedFrames);
  EXPECT_EQ(merged.error_video_blocks, 1);
  EXPECT_EQ(merged.audio_error_samples, 1);

  const tavdv_merge_counts first = run.Counts(0);
  EXPECT_EQ(first.frames, frames + 1);
  EXPECT_EQ(first.repeated_frames, 1);
  EXPECT_EQ(first.missing_frames, 0);
  EXPECT_EQ(first.error_video_blocks, 41 + 21 + 35 + 1 + 0) << "frame 30's repeat is clean";
  EXPECT_EQ(first.audio_error_samples, 11 + 1);
  EXPECT_EQ(first.damaged_frames, 6);
  const tavdv_merge_counts second = run.Counts(1);
  EXPECT_EQ(second.frames, frames - 2);
  EXPECT_EQ(second.missing_frames, 2);
  EXPECT_EQ(second.repeated_frames, 0);
  EXPECT_EQ(second.unmatched_frames, 1) << "frame 25, unreadable, stands in its place";
  const tavdv_merge_counts third = run.Counts(2);
  EXPECT_EQ(third.error_video_blocks, 5 + 21 + 135 + 1);
  EXPECT_EQ(third.unmatched_frames, 0);

  // The records name, for the frames pass 1 did not give whole, where each block came from.
  std::set<int64_t> differing;
  for (int64_t i = 0; i < summary.differing_frames; ++i) {
    tavdv_merge_frame record;
    ASSERT_EQ(tavdv_merge_get_frame(run.report, static_cast<size_t>(i), &record), TAVDV_OK);
    differing.insert(record.frame);
    uint32_t total = record.blocks[0][TAVDV_MERGE_BLOCK_VIDEO] +
                     record.blocks[1][TAVDV_MERGE_BLOCK_VIDEO] +
                     record.blocks[2][TAVDV_MERGE_BLOCK_VIDEO];
    EXPECT_EQ(total, 1350u);
    if (record.frame == 3) {
      EXPECT_EQ(record.pass_frame[0], 3);
      EXPECT_EQ(record.pass_frame[1], 3);
      EXPECT_EQ(record.blocks[1][TAVDV_MERGE_BLOCK_VIDEO], 20u) << "blocks 0..19 of sequence 0";
      EXPECT_EQ(record.blocks[2][TAVDV_MERGE_BLOCK_VIDEO], 21u) << "blocks 20..40";
    }
    if (record.frame == 20) {
      EXPECT_EQ(record.blocks[1][TAVDV_MERGE_BLOCK_SUBCODE], 20u) << "the subcode of pass 2";
    }
  }
  EXPECT_EQ(differing, (std::set<int64_t>{3, 4, 8, 12, 20}));
}

INSTANTIATE_TEST_SUITE_P(ByKeysAndByContent, MergePassesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "TimecodeAndDate" : "ContentOnly";
                         });

// Passes that cover different stretches of the tape: each merge gives the whole capture back,
// also across a gap longer than the search, which the recorded keys order.
TEST(MergePassesTest, PassesCoveringDifferentStretches) {
  const std::vector<uint8_t> clean = CleanSource(true);
  const auto frames = [&](size_t first, size_t last) {  // source frames first..last - 1
    return std::vector<uint8_t>(clean.begin() + first * kFrame, clean.begin() + last * kFrame);
  };
  std::vector<uint8_t> gapped = frames(0, 10);
  const std::vector<uint8_t> after = frames(30, 60);
  gapped.insert(gapped.end(), after.begin(), after.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> first, second;
    int64_t missingFirst, missingSecond;
  };
  const Case cases[] = {
      {"the second starts late and ends early", clean, frames(5, 55), 0, 10},
      {"the first starts late", frames(12, 60), clean, 12, 0},
      {"the first lacks more than the search reaches", gapped, clean, 20, 0},
      {"the second lacks it", clean, gapped, 0, 20},
  };
  for (const Case& c : cases) {
    const std::string a = testpaths::Scratch("stretch_a.dv");
    const std::string b = testpaths::Scratch("stretch_b.dv");
    testpaths::WriteAll(a, c.first);
    testpaths::WriteAll(b, c.second);
    const char* paths[] = {a.c_str(), b.c_str()};
    tavdv_merge_settings settings = TAVDV_MERGE_SETTINGS_DEFAULT;
    settings.search_frames = 16;
    MergeRun run;
    run.result =
        tavdv_merge(paths, 2, &settings, Collect, &run.merged, nullptr, nullptr, &run.report);
    ASSERT_EQ(run.result, TAVDV_OK) << c.what;
    EXPECT_TRUE(run.merged == clean) << c.what << ": " << run.merged.size() / kFrame << " frames";
    EXPECT_EQ(run.Counts(0).missing_frames, c.missingFirst) << c.what;
    EXPECT_EQ(run.Counts(1).missing_frames, c.missingSecond) << c.what;
  }
}

// Both systems: a block each pass lost comes from the other, in 525/60 and in 625/50 frames
// (twelve sequences, audio halves of six).
// Both 25 Mb/s systems and a 1080/50i file, whose later DIF channels hold the second pass's
// damage: every channel's blocks are chosen from the copy that read them.
TEST(MergePassesTest, EverySystem) {
  struct Case {
    const char* name;
    size_t frameBytes, channelBytes;
  };
  const Case cases[] = {
      {"ntsc_48k.dv", 120000, 120000},
      {"pal_48k.dv", 144000, 144000},
      {"dv100_1080_50_ten.dv", 576000, 144000},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    const size_t frameBytes = c.frameBytes;
    const std::vector<uint8_t> clean = testpaths::ReadAll(testpaths::TestData(name));
    ASSERT_GE(clean.size(), 10 * frameBytes);
    std::vector<uint8_t> a = clean, b = clean;
    const size_t lastSequence = frameBytes / kSequence - 1;
    const size_t lastChannel = frameBytes - c.channelBytes;
    for (size_t f = 2; f < 8; ++f) {
      dvfixture::WriteVideoStatus(b.data() + f * frameBytes, 0, 3, 0xF);
      dvfixture::WriteVideoStatus(a.data() + f * frameBytes, static_cast<uint32_t>(lastSequence),
                                  134, 0x7);
      dvfixture::WriteErrorSample(a.data() + f * frameBytes + lastChannel, c.channelBytes == 144000,
                                  16, 1, 5);
    }
    const std::string pa = testpaths::Scratch("system_a.dv");
    const std::string pb = testpaths::Scratch("system_b.dv");
    testpaths::WriteAll(pa, a);
    testpaths::WriteAll(pb, b);
    MergeRun run;
    Merge({pa, pb}, &run);
    ASSERT_EQ(run.result, TAVDV_OK) << name;
    EXPECT_TRUE(run.merged == clean) << name;
    EXPECT_EQ(run.Counts(TAVDV_MERGE_MERGED).damaged_frames, 0) << name;
    EXPECT_EQ(run.Counts(0).audio_error_samples, 6) << name;
  }
}

// Each file of the damaged corpus merged with the clean file it was made from, in both orders:
// frames that cannot be matched (zeroed, a broken header, a frame of the other system) stand
// in their place and lose to the clean copy; damage no block status shows (flipped bits) makes
// two frames that differ, each kept whole, the first pass's taken.
TEST(MergePassesTest, DamagedCorpusAgainstItsCleanFile) {
  const std::string base = testpaths::TestData("damaged/base.dv");
  const std::vector<uint8_t> clean = testpaths::ReadAll(base);
  struct Case {
    const char* file;
    bool undetected;  // frame 7 holds damage no status shows
  };
  const Case cases[] = {
      {"zeroed_frames.dv", false},    {"header_flips.dv", false},
      {"pal_frame_inside.dv", false}, {"truncated_mid_frame.dv", false},
      {"video_bit_flips.dv", true},   {"audio_sample_flips.dv", true},
      {"audio_pack_flips.dv", true},
  };
  for (const Case& c : cases) {
    const std::string damaged = testpaths::TestData(std::string("damaged/") + c.file);
    const std::vector<uint8_t> bytes = testpaths::ReadAll(damaged);
    for (const bool damagedFirst : {true, false}) {
      MergeRun run;
      Merge(damagedFirst ? std::vector<std::string>{damaged, base}
                         : std::vector<std::string>{base, damaged},
            &run);
      ASSERT_EQ(run.result, TAVDV_OK) << c.file;
      std::vector<uint8_t> expected = clean;
      if (c.undetected && damagedFirst) {
        std::copy(bytes.begin() + 7 * kFrame, bytes.begin() + 8 * kFrame,
                  expected.begin() + 7 * kFrame);
      }
      EXPECT_TRUE(run.merged == expected) << c.file << (damagedFirst ? ", first" : ", second");
      EXPECT_EQ(run.Counts(damagedFirst ? 1 : 0).frames, 60) << c.file;
    }
  }
}

TEST(MergePassesTest, SelfMergeGivesThePassBack) {
  const std::vector<uint8_t> clean = CleanSource(true);
  const MadePass pass = MakePass(clean, kPlans[0], 3, "self.dv");
  for (const size_t copies : {1u, 2u, 3u}) {
    MergeRun run;
    Merge(std::vector<std::string>(copies, pass.path), &run);
    ASSERT_EQ(run.result, TAVDV_OK) << tavdv_result_name(run.result);
    EXPECT_TRUE(run.merged == pass.bytes) << copies << " copies";
    tavdv_merge_summary summary;
    ASSERT_EQ(tavdv_merge_get_summary(run.report, &summary), TAVDV_OK);
    EXPECT_EQ(summary.differing_frames, 0);
    EXPECT_EQ(run.Counts(0).repeated_frames, 0) << "a repeat in every pass is the tape's own";
  }
}

TEST(MergePassesTest, RefusesPassesOfDifferentTapes) {
  const std::vector<uint8_t> clean = CleanSource(true);
  std::vector<uint8_t> otherDay = clean;
  for (size_t f = 0; f < otherDay.size() / kFrame; ++f) {
    dvfixture::WriteRecordingDateTime(otherDay.data() + f * kFrame, false,
                                      dvfixture::DateTime{2001, 2, 3, 4, 5, 6}, dvfixture::kBoth);
  }
  const std::string base = testpaths::TestData("damaged/base.dv");
  const std::string moved = testpaths::Scratch("other_day.dv");
  testpaths::WriteAll(moved, otherDay);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {testpaths::TestData("noise_ntsc.dv"), "other pictures"},
      {moved, "the same pictures recorded on another day"},
      {testpaths::TestData("pal_48k.dv"), "another system"},
  };
  for (const auto& [other, what] : cases) {
    MergeRun run;
    Merge({base, other}, &run);
    EXPECT_EQ(run.result, TAVDV_E_MERGE_DIFFERENT_TAPES) << what;
    EXPECT_EQ(run.report, nullptr);
    EXPECT_TRUE(run.merged.empty()) << what;
  }
}

TEST(MergePassesTest, RefusesBadArguments) {
  const std::string base = testpaths::TestData("damaged/base.dv");
  const char* paths[] = {base.c_str(), nullptr};
  std::vector<uint8_t> out;
  tavdv_merge_report* report = nullptr;
  EXPECT_EQ(tavdv_merge(paths, 0, nullptr, Collect, &out, nullptr, nullptr, &report),
            TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_merge(paths, 2, nullptr, Collect, &out, nullptr, nullptr, &report),
            TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_merge(paths, 1, nullptr, nullptr, &out, nullptr, nullptr, &report),
            TAVDV_E_INVALID_ARGUMENT);
  const char* missing[] = {"/nonexistent/pass.dv"};
  EXPECT_EQ(tavdv_merge(missing, 1, nullptr, Collect, &out, nullptr, nullptr, &report),
            TAVDV_E_OPEN);
  EXPECT_EQ(report, nullptr);
  // A write that fails and a progress callback that stops both end the merge.
  const auto failing = [](void*, const void*, size_t) { return 1; };
  EXPECT_EQ(tavdv_merge(paths, 1, nullptr, failing, nullptr, nullptr, nullptr, &report),
            TAVDV_E_MERGE_WRITE);
  const auto stop = [](void*, uint32_t progress) { return progress > 0 ? 1 : 0; };
  EXPECT_EQ(tavdv_merge(paths, 1, nullptr, Collect, &out, stop, nullptr, &report), TAVDV_E_STOPPED);
  EXPECT_EQ(report, nullptr);
}

}  // namespace
