// The stream probe: frame count, times and bit rates, the stream records, the pulldown check,
// the decoder fields it sets, and every failure.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "tests/doubles/alloc_faults.h"
#include "tests/doubles/memory_file.h"
#include "tests/doubles/scripted_engine.h"
#include "tests/doubles/test_decoder.h"

namespace {

const std::wstring kPath = L"mem://probe.dv";

class ProbeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    alloc_faults::Reset();
    if (dec_ != nullptr) dec_->Release();
    dec_ = nullptr;
    ScriptedEngine::Disarm();
    MemoryFiles::Reset();
  }
  // A decoder over a file of fileBytes bytes; the engine reports param.
  void Open(size_t fileBytes, const TAV_DV_STREAM_PARAM& param,
            TAV_FRAMERATE_MODE rate = TAV_FRAMERATE_NATIVE,
            TAV_REPEAT_PATTERN_24P pattern = TAV_REPEAT_PATTERN_NONE) {
    if (dec_ != nullptr) dec_->Release();
    dec_ = nullptr;
    ScriptedEngine::Disarm();
    engine_ = std::make_unique<ScriptedEngine>();
    engine_->param = param;
    MemoryFiles::Reset();
    MemoryFiles::Put(kPath, std::vector<uint8_t>(fileBytes, 0));
    ScriptedEngine::Arm(engine_.get());
    dec_ = CreateTestDecoder(kPath, rate, pattern);
    ASSERT_NE(dec_, nullptr);
  }
  std::unique_ptr<ScriptedEngine> engine_;
  CTavRawDvDecodeImpl* dec_ = nullptr;
};

TEST_F(ProbeTest, TimesAndBitRates) {
  struct Case {
    bool pal;
    size_t bytes;
    int64_t frames;
    uint32_t durationMs, bitRate, videoBitRate;
  };
  const Case cases[] = {
      {false, 1200000, 10, 333, 9600000, 28800000},
      {true, 36000000, 250, 10000, 26181816, 34560000},
      {false, 100000, 0, 0, 800000, 28800000},        // no whole frame
      {false, 1250000, 10, 333, 10000000, 28800000},  // trailing partial frame ignored
  };
  for (const Case& c : cases) {
    Open(c.bytes, c.pal ? ScriptedEngine::DefaultParam625() : ScriptedEngine::DefaultParam525());
    TAV_STREAM_INFO* info = nullptr;
    ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK) << "bytes=" << c.bytes;
    EXPECT_EQ(dec_->frameCount, c.frames) << "bytes=" << c.bytes;
    EXPECT_EQ(dec_->frameSize, c.pal ? 144000u : 120000u);
    EXPECT_EQ(info->durationMs, c.durationMs) << "bytes=" << c.bytes;
    EXPECT_EQ(info->bitRate, c.bitRate) << "bytes=" << c.bytes;
    ASSERT_EQ(info->videoStreams.size(), 1u);
    const TAV_VIDEO_STREAM_INFO* v = info->videoStreams[0];
    EXPECT_EQ(v->bitRate, c.videoBitRate);
    EXPECT_EQ(v->durationMs, c.durationMs);
    EXPECT_EQ(v->frameCount, c.frames);
    ASSERT_EQ(info->audioStreams.size(), 1u);
    EXPECT_EQ(info->audioStreams[0]->totalSamples, c.frames * (c.pal ? 1920 : 1602))
        << "bytes=" << c.bytes;
    dec_->ReleaseStreamInfo(info);
  }
}

TEST_F(ProbeTest, RecordsCarryEngineFieldsAndSetDecoderTables) {
  TAV_DV_STREAM_PARAM p = ScriptedEngine::DefaultParam625();
  p.videoAttr1 = 1;
  p.videoAttr2 = 1;
  p.is625 = 7;  // kept as reported in the frame reader, reduced to 1 in the record
  p.audioStreamCount = 2;
  p.audio[0] = {2, 48000, 16, 1, 1920, 3};
  p.audio[1] = {1, 32000, 12, 0, 0, 1};  // no nominal count
  Open(144000 * 3, p);
  MemoryFiles::ClearReads();
  TAV_STREAM_INFO* info = nullptr;
  ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);

  const auto reads = MemoryFiles::ReadsOf(kPath);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].count, 576000u);  // the largest frame of the family
  EXPECT_EQ(reads[0].origin, 1u);
  EXPECT_EQ(reads[0].position, 0);
  ASSERT_EQ(engine_->CallsOf("GetStreamParam").size(), 1u);

  const TAV_VIDEO_STREAM_INFO* v = info->videoStreams[0];
  EXPECT_EQ(v->id, 1u);
  EXPECT_EQ(v->videoAttr1, 1u);
  EXPECT_EQ(v->videoAttr2, 1u);
  EXPECT_EQ(v->frameRateNum, 25u);
  EXPECT_EQ(v->frameRateDen, 1u);
  EXPECT_EQ(v->is625, 1u);
  EXPECT_EQ(v->imageHeight, 576u);
  EXPECT_EQ(v->imageWidth, 720u);
  EXPECT_EQ(v->reservedFlag, 0);
  EXPECT_EQ(dec_->is625, 7);
  EXPECT_EQ(dec_->frameSize, 144000u);

  ASSERT_EQ(info->audioStreams.size(), 2u);
  const TAV_AUDIO_STREAM_INFO* a0 = info->audioStreams[0];
  const TAV_AUDIO_STREAM_INFO* a1 = info->audioStreams[1];
  EXPECT_EQ(a0->index, 0u);
  EXPECT_EQ(a0->channels, 2u);
  EXPECT_EQ(a0->sampleRate, 48000u);
  EXPECT_EQ(a0->audioAttr1, 16u);
  EXPECT_EQ(a0->audioAttr2, 1u);
  EXPECT_EQ(a0->channelLayout, 3u);
  EXPECT_EQ(a0->totalSamples, 5760);
  EXPECT_EQ(a0->durationMs, info->durationMs);
  EXPECT_EQ(a1->index, 1u);
  EXPECT_EQ(a1->channels, 1u);
  EXPECT_EQ(a1->audioAttr1, 12u);
  EXPECT_EQ(a1->totalSamples, 0);

  // The source description is the last stream's; the block timing follows its rate.
  EXPECT_EQ(dec_->audioSourceParam.channels, 1u);
  EXPECT_EQ(dec_->audioSourceParam.channelLayout, 1u);
  EXPECT_EQ(dec_->audioSourceParam.sampleRate, 32000u);
  EXPECT_EQ(dec_->audioSourceParam.bitsPerSample, 16u);
  EXPECT_EQ(dec_->samplesPerBlock, 32000u);
  EXPECT_EQ(dec_->framesPerBlock, 25u);
  EXPECT_EQ(dec_->audioSlotCount, 2u);
  const uint32_t channels[] = {2, 1, 0, 0}, rates[] = {48000, 32000, 0, 0},
                 perFrame[] = {1920, 1643, 1643, 1643}, bytes[] = {4, 2, 0, 0},
                 defaults[] = {1920, 0, 0, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dec_->audio[i].audioChannels, channels[i]) << "stream=" << i;
    EXPECT_EQ(dec_->audio[i].audioSampleRate, rates[i]) << "stream=" << i;
    EXPECT_EQ(dec_->audio[i].audioSamplesPerFrame, perFrame[i]) << "stream=" << i;
    EXPECT_EQ(dec_->audio[i].audioBytesPerSample, bytes[i]) << "stream=" << i;
    EXPECT_EQ(dec_->audio[i].defaultSamplesPerFrame, defaults[i]) << "stream=" << i;
  }
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_NE(dec_->audio[i].frameSampleCounts, nullptr);
    for (int64_t f = 0; f < 3; ++f) EXPECT_EQ(dec_->audio[i].frameSampleCounts[f], 0);
  }
  dec_->ReleaseStreamInfo(info);
}

TEST_F(ProbeTest, NoAudioStream) {
  TAV_DV_STREAM_PARAM p = ScriptedEngine::DefaultParam525();
  p.audioStreamCount = 0;
  Open(120000 * 2, p);
  TAV_STREAM_INFO* info = nullptr;
  ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);
  EXPECT_EQ(info->audioStreams.size(), 0u);
  EXPECT_EQ(dec_->audioSlotCount, 0u);
  for (const CDvAudioStream& stream : dec_->audio) EXPECT_EQ(stream.audioSamplesPerFrame, 1643u);
  dec_->ReleaseStreamInfo(info);
}

TEST_F(ProbeTest, PulldownFilmFrameCounts) {
  struct Case {
    TAV_REPEAT_PATTERN_24P pattern;
    int64_t sourceFrames, filmFrames;
  };
  const Case cases[] = {
      {TAV_REPEAT_PATTERN_PHASE0, 1, 1},  {TAV_REPEAT_PATTERN_PHASE0, 2, 1},
      {TAV_REPEAT_PATTERN_PHASE0, 6, 5},  {TAV_REPEAT_PATTERN_PHASE0, 7, 5},
      {TAV_REPEAT_PATTERN_PHASE0, 10, 8}, {TAV_REPEAT_PATTERN_PHASE2, 1, 0},
      {TAV_REPEAT_PATTERN_PHASE2, 4, 3},  {TAV_REPEAT_PATTERN_PHASE2, 10, 7},
      {TAV_REPEAT_PATTERN_PHASE2, 0, 0},
  };
  for (const Case& c : cases) {
    Open(120000 * static_cast<size_t>(c.sourceFrames), ScriptedEngine::DefaultParam525(),
         TAV_FRAMERATE_REMOVE_PULLDOWN, c.pattern);
    TAV_STREAM_INFO* info = nullptr;
    ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);
    const TAV_VIDEO_STREAM_INFO* v = info->videoStreams[0];
    EXPECT_EQ(v->frameCount, c.filmFrames)
        << "pattern=" << c.pattern << " frames=" << c.sourceFrames;
    EXPECT_EQ(v->frameRateNum, 24000u);
    EXPECT_EQ(v->frameRateDen, 1001u);
    EXPECT_EQ(dec_->frameRateMode, TAV_FRAMERATE_REMOVE_PULLDOWN);
    // Audio counts the file's frames, never the film frames.
    EXPECT_EQ(info->audioStreams[0]->totalSamples, c.sourceFrames * 1602);
    dec_->ReleaseStreamInfo(info);
  }
}

TEST_F(ProbeTest, PulldownTurnedOffForGoodWhereItDoesNotApply) {
  struct Case {
    bool pal;
    TAV_REPEAT_PATTERN_24P pattern;
  };
  const Case cases[] = {{true, TAV_REPEAT_PATTERN_PHASE0},
                        {false, TAV_REPEAT_PATTERN_NONE},
                        {false, static_cast<TAV_REPEAT_PATTERN_24P>(17)}};
  for (const Case& c : cases) {
    const TAV_DV_STREAM_PARAM p =
        c.pal ? ScriptedEngine::DefaultParam625() : ScriptedEngine::DefaultParam525();
    Open((c.pal ? 144000 : 120000) * 7, p, TAV_FRAMERATE_REMOVE_PULLDOWN, c.pattern);
    for (int probe = 0; probe < 2; ++probe) {
      TAV_STREAM_INFO* info = nullptr;
      ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);
      EXPECT_EQ(dec_->frameRateMode, TAV_FRAMERATE_NATIVE) << "pattern=" << c.pattern;
      EXPECT_EQ(info->videoStreams[0]->frameCount, 7);
      EXPECT_EQ(info->videoStreams[0]->frameRateNum, p.frameRateNum);
      EXPECT_EQ(info->videoStreams[0]->frameRateDen, p.frameRateDen);
      dec_->ReleaseStreamInfo(info);
    }
  }
}

TEST_F(ProbeTest, FailuresLeaveNoRecord) {
  enum Fault { kRecord, kProbeBuffer, kRead, kEngine, kVideoRecord, kTooManyStreams, kCountArray };
  struct Case {
    Fault fault;
    uint32_t code;
  };
  const Case cases[] = {{kRecord, TAV_E_MEMORY},      {kProbeBuffer, TAV_E_MEMORY},
                        {kRead, TAV_E_READ},          {kEngine, TAV_E_ENGINE_NOT_DV},
                        {kVideoRecord, TAV_E_MEMORY}, {kTooManyStreams, TAV_E_AUDIO_STREAMS},
                        {kCountArray, TAV_E_MEMORY}};
  for (const Case& c : cases) {
    TAV_DV_STREAM_PARAM p = ScriptedEngine::DefaultParam525();
    if (c.fault == kTooManyStreams) p.audioStreamCount = 5;
    Open(120000 * 4, p);
    if (c.fault == kRead)
      MemoryFiles::FailReadsWhen(kPath, [](const MemoryFileRead&) { return true; });
    if (c.fault == kEngine) {
      engine_->onGetStreamParam = [](const uint8_t*, TAV_DV_STREAM_PARAM*) {
        return static_cast<uint32_t>(TAV_E_ENGINE_NOT_DV);
      };
    }
    // Non-throwing allocations of a probe, in order: record, video record, audio record,
    // then the count array of each stream.
    const int failAt = c.fault == kRecord        ? 1
                       : c.fault == kVideoRecord ? 2
                       : c.fault == kCountArray  ? 4
                                                 : 0;
    alloc_faults::FailNothrowNewAt(failAt);
    // The first frame's bytes go to the decoder's working storage, its only aligned buffer.
    alloc_faults::FailAlignedAllocAt(c.fault == kProbeBuffer ? 1 : 0);
    TAV_STREAM_INFO* info = reinterpret_cast<TAV_STREAM_INFO*>(0x1);
    EXPECT_EQ(dec_->GetStreamInfo(&info), c.code) << "fault=" << c.fault;
    alloc_faults::FailNothrowNewAt(0);
    alloc_faults::FailAlignedAllocAt(0);
    if (c.fault == kProbeBuffer) {
      EXPECT_EQ(dec_->frameSize, 0u) << "nothing probed";
    }
    EXPECT_EQ(info, nullptr) << "fault=" << c.fault;
    // A probe that got its record gives each unset nominal count the fallback on the way out;
    // one that did not does nothing else at all.
    EXPECT_EQ(dec_->audio[0].audioSamplesPerFrame, c.fault == kRecord       ? 0u
                                                   : c.fault == kCountArray ? 1602u
                                                                            : 1643u)
        << "fault=" << c.fault;
  }
}

TEST_F(ProbeTest, NullRecordPointerIsRefusedBeforeAnyWork) {
  Open(120000 * 4, ScriptedEngine::DefaultParam525());
  MemoryFiles::ClearReads();
  EXPECT_EQ(dec_->GetStreamInfo(nullptr), TAV_E_INVALID_ARGUMENT);
  EXPECT_TRUE(MemoryFiles::ReadsOf(kPath).empty());
  EXPECT_EQ(dec_->frameSize, 0u);
}

TEST_F(ProbeTest, FailedReadKeepsEarlierStreamFields) {
  Open(144000 * 5, ScriptedEngine::DefaultParam625());
  TAV_STREAM_INFO* info = nullptr;
  ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);
  dec_->ReleaseStreamInfo(info);
  MemoryFiles::FailReadsWhen(kPath, [](const MemoryFileRead&) { return true; });
  EXPECT_EQ(dec_->GetStreamInfo(&info), TAV_E_READ);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(dec_->frameSize, 144000u);
  EXPECT_EQ(dec_->is625, 1);
  EXPECT_EQ(dec_->frameCount, 5);
  EXPECT_EQ(dec_->audioSlotCount, 1u);
}

TEST_F(ProbeTest, ProbeFailingAfterTheAnalysisLeavesNoAudioServed) {
  Open(120000 * 5, ScriptedEngine::DefaultParam525());
  TAV_STREAM_INFO* info = nullptr;
  ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);
  dec_->ReleaseStreamInfo(info);
  ASSERT_EQ(dec_->audioSlotCount, 1u);
  // The frame count changed under the count tables of the earlier probe: no request may use
  // them until a probe sets them up again.
  engine_->param.audioStreamCount = 5;
  MemoryFiles::Put(kPath, std::vector<uint8_t>(120000 * 9, 0));
  EXPECT_EQ(dec_->GetStreamInfo(&info), TAV_E_AUDIO_STREAMS);
  EXPECT_EQ(dec_->audioSlotCount, 0u);
  std::vector<uint8_t> buffer(400);
  uint32_t bytes = 400;
  EXPECT_EQ(dec_->GetAudio(0, 100, buffer.data(), &bytes, 2, 0, true), TAV_E_AUDIO_STREAM);
}

TEST_F(ProbeTest, AudioRecordThatCannotBeAllocatedShortensTheList) {
  TAV_DV_STREAM_PARAM p = ScriptedEngine::DefaultParam525();
  p.audioStreamCount = 2;
  p.audio[1] = p.audio[0];
  p.audio[1].samplesPerFrame = 1601;
  Open(120000 * 2, p);
  alloc_faults::FailNothrowNewAt(4);  // record, video, audio 0, audio 1
  TAV_STREAM_INFO* info = nullptr;
  ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);
  alloc_faults::FailNothrowNewAt(0);
  ASSERT_EQ(info->audioStreams.size(), 1u);
  EXPECT_EQ(dec_->audio[1].defaultSamplesPerFrame, 0u);
  EXPECT_EQ(dec_->audio[1].audioSamplesPerFrame, 1643u);
  dec_->ReleaseStreamInfo(info);
}

TEST_F(ProbeTest, EachProbeHandsOutAFreshRecordAndFreshCounts) {
  Open(120000 * 3, ScriptedEngine::DefaultParam525());
  TAV_STREAM_INFO* first = nullptr;
  TAV_STREAM_INFO* second = nullptr;
  ASSERT_EQ(dec_->GetStreamInfo(&first), TAV_OK);
  dec_->audio[0].frameSampleCounts[1] = 1601;
  ASSERT_EQ(dec_->GetStreamInfo(&second), TAV_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(dec_->audio[0].frameSampleCounts[1], 0);
  EXPECT_EQ(first->durationMs, second->durationMs);
  dec_->ReleaseStreamInfo(first);
  dec_->ReleaseStreamInfo(second);
}

}  // namespace
