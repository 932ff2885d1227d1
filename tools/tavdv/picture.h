// Pictures from the decoder as 8-bit RGB: the pixel formats, their sizes, conversion of
// every decoded format to RGB, and scaling for thumbnails.
#ifndef TAVDV_TOOLS_TAVDV_PICTURE_H_
#define TAVDV_TOOLS_TAVDV_PICTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include <tavdv/tav_raw_dv_decode.h>

namespace tavdv {

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, top row first

  const uint8_t* Row(uint32_t y) const { return rgb.data() + static_cast<size_t>(y) * width * 3; }
  uint8_t* Row(uint32_t y) { return rgb.data() + static_cast<size_t>(y) * width * 3; }
};

// "rgb24", "bgra", ... or the number 1-9. False for anything else.
bool ParsePixelFormat(const std::string& text, uint32_t* format);
const char* PixelFormatName(uint32_t format);
// Converts a decoded picture (tav::PictureSize(format, ...) bytes at data) to RGB.
void ConvertToRgb(const uint8_t* data, uint32_t format, uint32_t width, uint32_t height,
                  RgbImage* out);

// Decodes frame n (a film frame under pulldown removal) in format and converts it to RGB.
// Returns the decoder's result code (TAV_OK, too, for a frame served as the one before it:
// the flags say so); *decodeInfo (may be null) gets its flags.
uint32_t DecodeToRgb(CTavRawDvDecode* decoder, int64_t n, uint32_t format, uint32_t width,
                     uint32_t height, RgbImage* out, uint32_t* decodeInfo);

// The picture scaled to width x height by averaging the source pixels each target pixel
// covers.
RgbImage ScaleRgb(const RgbImage& source, uint32_t width, uint32_t height);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_PICTURE_H_
