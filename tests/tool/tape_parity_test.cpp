// The tool and a C host of the library tell the same tape: recordings, their timecodes and
// dates, damaged frames and the damage summary, on the made capture of three recordings and
// on the real samples.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tavdv/tavdv_tape.h>
#include "tests/support/tape_capture.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::JsonIntegers;
using tooltest::RunTool;

// Every value that follows `"key": ` in a JSON text: the string's text, or "null".
std::vector<std::string> JsonStrings(const std::string& json, const std::string& key) {
  // Values come back in the order they stand in the text, so entry i of two lists can be compared
  // recording by recording.
  std::vector<std::string> values;
  const std::string lead = "\"" + key + "\": ";
  for (size_t at = json.find(lead); at != std::string::npos; at = json.find(lead, at + 1)) {
    const size_t start = at + lead.size();
    // A null has no quotes, so it is kept as the word itself and the list still has an entry for
    // that recording. A value that is neither null nor a string, such as a number, is passed over.
    if (json.compare(start, 4, "null") == 0) {
      values.push_back("null");
    } else if (json[start] == '"') {
      // The string ends at the next quote and nothing is unescaped, which suits the timecodes and
      // dates it is used for.
      values.push_back(json.substr(start + 1, json.find('"', start + 1) - start - 1));
    }
  }
  return values;
}

// An empty text from the library's formatting becomes the word JsonStrings gives for a JSON null,
// so a missing timecode or date compares equal on both sides.
std::string OrNull(const std::string& text) { return text.empty() ? "null" : text; }

// The five lists of firsts, lasts, timecodes and dates run in parallel, one entry per recording;
// `damaged` has one entry per damaged frame instead.
struct Library {
  std::vector<int64_t> firsts, lasts, damaged;
  std::vector<std::string> timecodeIn, timecodeOut, recorded;
  tavdv_tape_summary summary = {};
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and cannot
// stand in a function that returns one.
Library ReadWithTheLibrary(const std::string& path) {
  Library out;
  tavdv_decoder* dv = nullptr;
  EXPECT_EQ(tavdv_open(&dv, path.c_str(), nullptr), TAVDV_OK) << path;
  std::unique_ptr<tavdv_decoder, void (*)(tavdv_decoder*)> handle(dv, tavdv_close);
  tavdv_stream_info info;
  tavdv_get_stream_info(dv, &info);
  tavdv_tape* read = nullptr;
  EXPECT_EQ(tavdv_read_tape(dv, 0, info.source_frame_count - 1, nullptr, nullptr, &read), TAVDV_OK);
  // Declared after the decoder's handle, so it is destroyed first: the tape is freed while the
  // decoder is still open.
  std::unique_ptr<tavdv_tape, void (*)(tavdv_tape*)> tape(read, tavdv_free_tape);
  size_t count = 0;
  // Called with no buffer only to learn the count; the second call fills a vector of that size.
  tavdv_tape_recordings(read, nullptr, 0, &count);
  std::vector<tavdv_recording> recordings(count);
  EXPECT_EQ(tavdv_tape_recordings(read, recordings.data(), count, &count), TAVDV_OK);
  char text[32];
  for (const tavdv_recording& r : recordings) {
    out.firsts.push_back(r.first_frame);
    out.lasts.push_back(r.last_frame);
    // The same buffer serves all three texts. OrNull makes a string of it before the next call
    // writes over it.
    tavdv_format_timecode(&r.timecode_in, text, sizeof text);
    out.timecodeIn.push_back(OrNull(text));
    tavdv_format_timecode(&r.timecode_out, text, sizeof text);
    out.timecodeOut.push_back(OrNull(text));
    tavdv_format_datetime(&r.recorded_first, text, sizeof text);
    out.recorded.push_back(OrNull(text));
  }
  // `n` is a position in the tape's list, while `f.frame` is the frame number that the tool's
  // report is compared with.
  for (int64_t n = 0; n < tavdv_tape_frame_count(read); ++n) {
    tavdv_tape_frame f;
    tavdv_tape_get_frame(read, n, &f);
    if ((f.flags & TAVDV_TAPE_DAMAGED) != 0) out.damaged.push_back(f.frame);
  }
  tavdv_tape_get_summary(read, &out.summary);
  return out;
}

TEST(ToolTapeParityTest, ToolAndLibraryTellTheSameRecordingsAndDamage) {
  std::vector<std::string> paths = {tapetest::ThreeRecordings().Save("parity_three.dv")};
  for (const char* sample :
       {"jj_dv-toolbox_sony_good_quality.dv", "jj_video-tools_sony_head_clog.dv",
        "jj_video-tools_sony_drop_frame.dv", "mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv",
        "qtavplayer_1.dv", "qtavplayer_shots0000.dv"}) {
    paths.push_back(testpaths::Sample(sample));
  }
  for (const std::string& path : paths) {
    const Library lib = ReadWithTheLibrary(path);
    const auto recordings = RunTool({"recordings", path, "--json"});
    ASSERT_EQ(recordings.exitCode, 0) << path << "\n" << recordings.err;
    EXPECT_EQ(JsonIntegers(recordings.out, "first"), lib.firsts) << path;
    EXPECT_EQ(JsonIntegers(recordings.out, "last"), lib.lasts) << path;
    EXPECT_EQ(JsonStrings(recordings.out, "timecodeIn"), lib.timecodeIn) << path;
    EXPECT_EQ(JsonStrings(recordings.out, "timecodeOut"), lib.timecodeOut) << path;
    EXPECT_EQ(JsonStrings(recordings.out, "recorded"), lib.recorded) << path;

    const auto check = RunTool({"check", path, "--json"});
    ASSERT_EQ(check.exitCode, lib.damaged.empty() ? 0 : 5) << path << "\n" << check.err;
    // The library reads whole frames; the tool reports the frame a file ends inside as damaged
    // too, after them, and in the worst stretch when it ends or makes one.
    const tavdv_tape_summary& s = lib.summary;
    std::vector<int64_t> damaged = lib.damaged;
    int64_t worstFirst = s.worst_first;
    int64_t worstLast = s.worst_last;
    if (JsonIntegers(check.out, "trailingBytes") != std::vector<int64_t>{0}) {
      // Frames count from 0, so the number of whole frames is also the number of the partial one
      // after them.
      const int64_t partial = s.frames;
      int64_t first = partial;  // of the damaged run it ends
      // Walks back over damaged frames that adjoin the partial one. With 10 whole frames and
      // damage at 3, 8 and 9, `first` goes from 10 to 8 and stops at 3.
      for (auto it = damaged.rbegin(); it != damaged.rend() && *it == first - 1; ++it) --first;
      // Strictly longer, so on a tie the earlier stretch stays the worst one. A negative
      // worstFirst means that there was no stretch yet.
      if (worstFirst < 0 || partial - first > worstLast - worstFirst) {
        worstFirst = first;
        worstLast = partial;
      }
      damaged.push_back(partial);
    }
    std::vector<int64_t> listed = JsonIntegers(check.out, "frame");
    // A list that is too short would be filled up with zeros here, so the damagedFrames count
    // below is needed as well.
    listed.resize(damaged.size());  // the events follow the frames
    EXPECT_EQ(listed, damaged) << path;
    EXPECT_EQ(JsonIntegers(check.out, "damagedFrames"),
              std::vector<int64_t>{static_cast<int64_t>(damaged.size())});
    // Block counts are taken from the library as they are: the partial frame adds a damaged frame
    // but no blocks.
    EXPECT_EQ(JsonIntegers(check.out, "videoBlocks"),
              std::vector<int64_t>{static_cast<int64_t>(s.video_blocks)});
    EXPECT_EQ(JsonIntegers(check.out, "badVideoBlocks"),
              std::vector<int64_t>{static_cast<int64_t>(s.bad_video_blocks)});
    if (worstFirst >= 0) {
      EXPECT_NE(check.out.find("\"worstStretch\": {\"first\": " + std::to_string(worstFirst) +
                               ", \"last\": " + std::to_string(worstLast)),
                std::string::npos)
          << path;
    }
  }
}

}  // namespace
