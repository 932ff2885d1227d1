// ffmpeg's conversion of a DV file's pictures told DV's own chroma positions: the reference of
// the engine's pixel conversions.
#ifndef TAVDV_TESTS_SUPPORT_CONVERSION_REFERENCE_H_
#define TAVDV_TESTS_SUPPORT_CONVERSION_REFERENCE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace convref {

// The ffmpeg layout a TAV_PIXEL code is compared with: "rgb24" for the four RGB formats,
// "yuyv422" for YUY2 and UYVY, "yuv420p" for I420 and YV12.
std::string TargetOf(uint32_t pixelFormat);

// The first `frames` pictures of the file converted by ffmpeg to target, with bilinear
// interpolation and accurate rounding, chroma positions in 1/256 of a luma sample given as DV
// has them: 4:1:1 and 4:2:0 chroma co-sited with the first luma sample horizontally; 4:2:0
// converted field by field with Cr on each field's even lines (position 0) and Cb on its odd
// lines (256), merged and woven back; 4:1:1 to yuv420p interlace-aware (each chroma row from
// one field, sited as interlaced 4:2:0 is). RGB with the BT.601 matrix, or with bt709 the BT.709
// one. progressive (720-line) 4:2:2 goes to yuv420p as one picture, each chroma row halfway
// between two lines. Frames one after the other; empty on failure.
std::vector<uint8_t> ConvertedByFfmpeg(const std::string& path, size_t frames,
                                       const std::string& target, bool chroma420,
                                       bool bt709 = false, bool progressive = false);

// One picture of target's layout (from ConvertedByFfmpeg, or the yuv420p planes) rearranged into
// pixelFormat's: channel order, alpha 255, YV12's swapped chroma planes.
std::vector<uint8_t> InFormat(uint32_t pixelFormat, const uint8_t* picture, uint32_t width,
                              uint32_t height);

// Bytes of a picture in pixelFormat (1..6, 8, 9).
uint32_t PictureBytes(uint32_t pixelFormat, uint32_t width, uint32_t height);

// Largest and mean absolute difference of two byte runs of the same length.
struct Difference {
  int worst = 0;
  size_t worstAt = 0;
  double mean = 0;
};
Difference Compare(const uint8_t* a, const uint8_t* b, size_t bytes);

}  // namespace convref

#endif  // TAVDV_TESTS_SUPPORT_CONVERSION_REFERENCE_H_
