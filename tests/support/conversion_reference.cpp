// Builds ffmpeg filter graphs that convert with DV's chroma positions, and rearranges their
// output into the engine's layouts.
#include "tests/support/conversion_reference.h"

#include <algorithm>
#include <cstdlib>

#include "interface/tav_raw_dv_decode.h"
#include "tests/support/ffmpeg_reference.h"

namespace convref {
namespace {

std::string Graph(const std::string& target, bool chroma420, bool bt709, bool progressive) {
  const std::string flags = std::string("flags=bilinear+accurate_rnd+full_chroma_int") +
                            (bt709 ? ":in_color_matrix=bt709" : "");
  const std::string at = "scale=" + flags + ":in_h_chr_pos=0:out_h_chr_pos=0";
  if (target == "yuv420p") {
    return std::string(progressive ? "scale=" : "scale=interl=1:") + flags +
           ":in_h_chr_pos=0:out_h_chr_pos=0:in_v_chr_pos=0" +
           (progressive ? ":out_v_chr_pos=128" : "") + ",format=yuv420p";
  }
  if (!chroma420) return at + ",format=" + target;
  const std::string full = target == "rgb24" ? "yuv444p" : "yuv422p";
  std::string g = "split=2[t][b];[t]field=top,split[t1][t2];[b]field=bottom,split[b1][b2];";
  for (const std::string f : {"t", "b"}) {
    g += "[" + f + "1]" + at + ":out_v_chr_pos=0:in_v_chr_pos=0,format=" + full +
         ",extractplanes=y+v[" + f + "y][" + f + "v];";
    g += "[" + f + "2]" + at + ":out_v_chr_pos=0:in_v_chr_pos=256,format=" + full +
         ",extractplanes=u[" + f + "u];";
    g += "[" + f + "y][" + f + "u][" + f + "v]mergeplanes=0x001020:" + full + "[" + f + "f];";
  }
  return g + "[tf][bf]vstack,il=l=i:c=i,scale=" + flags + ",format=" + target;
}

}  // namespace

std::string TargetOf(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case TAV_PIXEL_YUY2:
    case TAV_PIXEL_UYVY:
      return "yuyv422";
    case TAV_PIXEL_I420:
    case TAV_PIXEL_YV12:
      return "yuv420p";
    default:
      return "rgb24";
  }
}

std::vector<uint8_t> ConvertedByFfmpeg(const std::string& path, size_t frames,
                                       const std::string& target, bool chroma420, bool bt709,
                                       bool progressive) {
  return ffref::Capture("ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " +
                        ffref::Quote(path) + " -frames:v " + std::to_string(frames) + " -vf " +
                        ffref::Quote(Graph(target, chroma420, bt709, progressive)) +
                        " -f rawvideo - 2>/dev/null");
}

uint32_t PictureBytes(uint32_t pixelFormat, uint32_t width, uint32_t height) {
  const uint32_t pixels = width * height;
  switch (pixelFormat) {
    case TAV_PIXEL_BGR24:
    case TAV_PIXEL_RGB24:
      return pixels * 3;
    case TAV_PIXEL_BGRA32:
    case TAV_PIXEL_RGBA32:
      return pixels * 4;
    case TAV_PIXEL_YUY2:
    case TAV_PIXEL_UYVY:
      return pixels * 2;
    default:
      return pixels * 3 / 2;
  }
}

std::vector<uint8_t> InFormat(uint32_t pixelFormat, const uint8_t* ref, uint32_t width,
                              uint32_t height) {
  const size_t pixels = size_t{width} * height;
  std::vector<uint8_t> out(PictureBytes(pixelFormat, width, height));
  switch (pixelFormat) {
    case TAV_PIXEL_BGR24:
    case TAV_PIXEL_RGB24:
    case TAV_PIXEL_BGRA32:
    case TAV_PIXEL_RGBA32: {
      const bool blueFirst = pixelFormat == TAV_PIXEL_BGR24 || pixelFormat == TAV_PIXEL_BGRA32;
      const size_t step = out.size() / pixels;
      for (size_t i = 0; i < pixels; ++i) {
        out[i * step] = ref[3 * i + (blueFirst ? 2 : 0)];
        out[i * step + 1] = ref[3 * i + 1];
        out[i * step + 2] = ref[3 * i + (blueFirst ? 0 : 2)];
        if (step == 4) out[i * step + 3] = 255;
      }
      break;
    }
    case TAV_PIXEL_UYVY:
      for (size_t i = 0; i < out.size(); i += 2) {
        out[i] = ref[i + 1];
        out[i + 1] = ref[i];
      }
      break;
    case TAV_PIXEL_YV12:
      std::copy(ref, ref + pixels, out.begin());
      std::copy(ref + pixels, ref + pixels * 5 / 4, out.begin() + pixels * 5 / 4);
      std::copy(ref + pixels * 5 / 4, ref + pixels * 3 / 2, out.begin() + pixels);
      break;
    default:
      std::copy(ref, ref + out.size(), out.begin());  // YUY2, I420
  }
  return out;
}

Difference Compare(const uint8_t* a, const uint8_t* b, size_t bytes) {
  Difference d;
  double sum = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const int e = std::abs(int(a[i]) - int(b[i]));
    sum += e;
    if (e > d.worst) d.worst = e, d.worstAt = i;
  }
  d.mean = bytes == 0 ? 0 : sum / double(bytes);
  return d;
}

}  // namespace convref
