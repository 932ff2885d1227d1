// The pixel conversions fed with libavcodec's own planes of real and made DV files, against
// ffmpeg converting the same planes with DV's chroma positions and linear interpolation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dv_pixel_convert.h"
#include "engine/dv_video_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/support/conversion_reference.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

using dvvideo::ConvertPlanes;
using dvvideo::DvChroma;
using dvvideo::DvPlanes;

// Every clip listed below is this wide; plane sizes, strides and picture sizes are worked out from
// it.
constexpr uint32_t kWidth = 720;

// Height and sampling are stated by hand, not read from the file, and must match it: the decoded
// bytes are cut into frames by them.
struct Clip {
  std::string path;
  uint32_t height;
  DvChroma chroma;
};

// Every made clip of one system and every real sample (the mixed-system one for its leading
// 625/50 frames).
std::vector<Clip> Clips() {
  using testpaths::Sample;
  using testpaths::TestData;
  // Sampling does not follow from the height: one of the 576-line clips is 4:1:1.
  return {
      {TestData("ntsc_48k.dv"), 480, DvChroma::k411},
      {TestData("scene_cuts.dv"), 480, DvChroma::k411},
      {TestData("film24_phase0.dv"), 480, DvChroma::k411},
      {TestData("pal_48k.dv"), 576, DvChroma::k420},
      {TestData("scene_cuts_pal.dv"), 576, DvChroma::k420},
      {Sample("jj_dv-toolbox_sony_good_quality.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_perfect.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_drop_frame.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_head_clog.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_subcode_errors.dv"), 480, DvChroma::k411},
      {Sample("mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv"), 480, DvChroma::k411},
      {Sample("qtavplayer_shots0000.dv"), 576, DvChroma::k411},
      {Sample("qtavplayer_1.dv"), 576, DvChroma::k420},
  };
}

// The size of one chroma plane: 180 x 480 = 86400 bytes for 4:1:1 at 480 lines, 360 x 288 = 103680
// for 4:2:0 at 576.
size_t ChromaBytes(const Clip& c) {
  return size_t{dvvideo::ChromaWidth(c.chroma)} * dvvideo::ChromaHeight(c.chroma, c.height);
}
size_t PlanesBytes(const Clip& c) { return size_t{kWidth} * c.height + 2 * ChromaBytes(c); }

// Points into the decoded buffer without copying, so the buffer must outlive the result. The
// planes follow one another as Y, Cb, Cr with unpadded rows.
DvPlanes PlanesAt(const Clip& c, const uint8_t* p) {
  const size_t luma = size_t{kWidth} * c.height;
  return {
      p,        p + luma, p + luma + ChromaBytes(c), kWidth, dvvideo::ChromaWidth(c.chroma), kWidth,
      c.height, c.chroma};
}

struct Format {
  uint32_t code;
  const char* name;
  const char* reference;  // the ffmpeg target it is compared with
};
// Formats with the same reference stand next to each other, so the test converts with ffmpeg three
// times per clip instead of eight.
const Format kFormats[] = {
    {TAV_PIXEL_BGR24, "BGR24", "rgb24"}, {TAV_PIXEL_RGB24, "RGB24", "rgb24"},
    {TAV_PIXEL_BGRA32, "BGRA", "rgb24"}, {TAV_PIXEL_RGBA32, "RGBA", "rgb24"},
    {TAV_PIXEL_YUY2, "YUY2", "yuyv422"}, {TAV_PIXEL_UYVY, "UYVY", "yuyv422"},
    {TAV_PIXEL_I420, "I420", "yuv420p"}, {TAV_PIXEL_YV12, "YV12", "yuv420p"},
};

// Each format of each clip within 5 of ffmpeg's conversion, with a mean difference of 0.5 at
// most; 625/50 4:2:0 to I420/YV12 is the planes themselves.
TEST(PixelConvertTest, MatchesFfmpegOnLibavcodecPlanes) {
  constexpr size_t kFrames = 3;
  for (const Clip& clip : Clips()) {
    const bool is420 = clip.chroma == DvChroma::k420;
    // Asks for the clip's own sampling, so that the output has the layout PlanesBytes and PlanesAt
    // expect.
    const std::vector<uint8_t> planes = ffref::DecodeVideo(clip.path, is420 ? "yuv420p" : "yuv411p",
                                                           "-frames:v " + std::to_string(kFrames));
    // Up to kFrames; a shorter clip is compared on what it has. The two checks below refuse an
    // empty decode, which would also make the later division by frames fail, and a size that is
    // not whole frames.
    const size_t frames = planes.size() / PlanesBytes(clip);
    ASSERT_GE(frames, 1u) << clip.path;
    ASSERT_EQ(planes.size(), frames * PlanesBytes(clip)) << clip.path;
    std::string loaded;
    std::vector<uint8_t> reference;
    for (const Format& f : kFormats) {
      if (loaded != f.reference) {
        reference = convref::ConvertedByFfmpeg(clip.path, frames, f.reference, is420);
        loaded = f.reference;
      }
      const size_t referenceBytes = reference.size() / frames;
      ASSERT_EQ(reference.size(), referenceBytes * frames) << clip.path << " " << f.name;
      const uint32_t bytes = convref::PictureBytes(f.code, kWidth, clip.height);
      // Here the chroma needs no resampling, so the clip's own planes replace ffmpeg's conversion
      // as the expected picture and no difference is allowed.
      const bool exact = is420 && (f.code == TAV_PIXEL_I420 || f.code == TAV_PIXEL_YV12);
      for (size_t n = 0; n < frames; ++n) {
        const uint8_t* frame = planes.data() + n * PlanesBytes(clip);
        // Brings the shared reference into the byte order of this format, so that one rgb24
        // conversion serves all four RGB formats.
        const std::vector<uint8_t> expected = convref::InFormat(
            f.code, exact ? frame : reference.data() + n * referenceBytes, kWidth, clip.height);
        // The 64 extra bytes hold a known value, so a write past the picture's end shows in the
        // loop below.
        std::vector<uint8_t> picture(bytes + 64, 0xEE);
        ASSERT_EQ(ConvertPlanes(PlanesAt(clip, frame), f.code, picture.data()), 0u);
        for (size_t i = bytes; i < picture.size(); ++i) {
          ASSERT_EQ(picture[i], 0xEE) << f.name << " wrote past the picture";
        }
        const convref::Difference d = convref::Compare(picture.data(), expected.data(), bytes);
        const std::string where = clip.path + " " + f.name + " frame " + std::to_string(n);
        EXPECT_LE(d.worst, exact ? 0 : 5) << where << " byte " << d.worstAt;
        // Catches a small error spread over the whole picture, which the limit of 5 lets through:
        // every byte too high by 1 gives a mean of 1 and fails.
        EXPECT_LE(d.mean, 0.5) << where;
      }
    }
  }
}

}  // namespace
