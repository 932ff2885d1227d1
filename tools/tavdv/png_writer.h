// PNG output over zlib: 8-bit RGB pictures, written row by row.
#ifndef TAVDV_TOOLS_TAVDV_PNG_WRITER_H_
#define TAVDV_TOOLS_TAVDV_PNG_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tavdv {

// Supplies row y (0 = top) of the picture: width x 3 bytes, R G B.
using PngRowSource = std::function<const uint8_t*(uint32_t y)>;

// How a picture is stored: zlib's level, whether rows are filtered (each row then takes the
// filter that suits it best), and the pixel aspect for a pHYs chunk (pixels per unit on x and y;
// none when either is 0).
struct PngOptions {
  int zlibLevel = 6;
  bool filterRows = true;
  uint32_t pixelsPerUnitX = 0;
  uint32_t pixelsPerUnitY = 0;
};

// Writes a width x height RGB picture to file and flushes it. On failure returns false with
// *error set to a short description; the caller drops the output (see OutputFile).
bool WritePngRgb(std::FILE* file, uint32_t width, uint32_t height, const PngRowSource& rows,
                 std::string* error, const PngOptions& options = PngOptions());

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_PNG_WRITER_H_
