// Field extraction and weaving of decoded pictures, for 2:3 pulldown removal.
#ifndef TAVDV_PLATFORM_TAV_IMAGE_H_
#define TAVDV_PLATFORM_TAV_IMAGE_H_

#include <cstdint>

enum COLOR_FORMAT_TYPE : uint32_t {
  COLOR_FORMAT_YUY2 = 0,
  COLOR_FORMAT_RGB24 = 2,
  COLOR_FORMAT_RGB32 = 3,
  COLOR_FORMAT_YUV420 = 6,
};

// A field holds every second buffer line: the flag-true field the even lines (the top field),
// the flag-false field the odd lines. The weave puts the first field's lines back on the
// flag-true lines and the second field's on the others. Under 2:3 pulldown of bottom-field-first
// DV, a split film frame is the top field of the earlier source frame woven with the bottom
// field of the later one; of top-field-first DV (1080 lines), the other way round.
//
// Layouts. A picture is height lines of step bytes (step >= width x bytes per pixel; the bytes
// past the pixels of a line are neither read nor written). A field is height / 2 lines with the
// same step, packed: field line i is picture line 2i (flag true) or 2i + 1 (flag false).
// YUV 4:2:0 (I420 and YV12) is three planes: luma, height lines of step bytes, then two chroma
// planes of height / 2 lines of step / 2 bytes each (width / 2 pixels). Each plane is split by
// line parity on its own, so a 4:2:0 field is the luma field followed by the two chroma fields
// (height / 4 lines each), in the picture's plane order; height must be a multiple of 4.
// Sizes: a picture takes step x height bytes (4:2:0: step x height + 2 x (step / 2) x
// (height / 2)), a field exactly half of that.
//
// Codes: 0; TAV_E_IMAGE_ARGUMENT (a null pointer, a zero or odd width or height, a 4:2:0 height
// not a multiple of 4, a step shorter than a line); TAV_E_IMAGE_CAPACITY (the destination's
// capacity is below the field's or the picture's size). On any nonzero code nothing is
// written; no operation writes past the capacity it is given.
class TavImage {
 public:
  // Bytes of one tightly packed row of the picture (for YUV 4:2:0, of the luma plane); 0 for
  // an unknown type or a row too long for an int. The height does not enter.
  static int GetGenericStep(COLOR_FORMAT_TYPE type, uint32_t width, uint32_t height);

  [[nodiscard]] static uint32_t GetFieldRGB24(const uint8_t* src, uint8_t* dst,
                                              uint32_t dstCapacity, uint32_t width, uint32_t height,
                                              int step, bool topField);
  [[nodiscard]] static uint32_t GetFieldRGB32(const uint8_t* src, uint8_t* dst,
                                              uint32_t dstCapacity, uint32_t width, uint32_t height,
                                              int step, bool topField);
  [[nodiscard]] static uint32_t GetFieldYUY2(const uint8_t* src, uint8_t* dst, uint32_t dstCapacity,
                                             uint32_t width, uint32_t height, int step,
                                             bool topField);
  [[nodiscard]] static uint32_t GetFieldYUV420(const uint8_t* src, uint8_t* dst,
                                               uint32_t dstCapacity, uint32_t width,
                                               uint32_t height, int step, bool topField);

  [[nodiscard]] static uint32_t MakeFrameRGB24(const uint8_t* firstField,
                                               const uint8_t* secondField, uint8_t* dst,
                                               uint32_t dstCapacity, uint32_t width,
                                               uint32_t height, int step);
  [[nodiscard]] static uint32_t MakeFrameRGB32(const uint8_t* firstField,
                                               const uint8_t* secondField, uint8_t* dst,
                                               uint32_t dstCapacity, uint32_t width,
                                               uint32_t height, int step);
  [[nodiscard]] static uint32_t MakeFrameYUY2(const uint8_t* firstField, const uint8_t* secondField,
                                              uint8_t* dst, uint32_t dstCapacity, uint32_t width,
                                              uint32_t height, int step);
  [[nodiscard]] static uint32_t MakeFrameYUV420(const uint8_t* firstField,
                                                const uint8_t* secondField, uint8_t* dst,
                                                uint32_t dstCapacity, uint32_t width,
                                                uint32_t height, int step);
};

#endif  // TAVDV_PLATFORM_TAV_IMAGE_H_
