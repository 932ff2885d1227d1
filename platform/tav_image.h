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
// flag-true lines. Codes: 0, TAV_E_IMAGE_CAPACITY, TAV_E_IMAGE_ARGUMENT.
class TavImage {
 public:
  // Bytes of one row of the picture (for YUV 4:2:0, of the luma plane).
  static int GetGenericStep(COLOR_FORMAT_TYPE type, uint32_t width, uint32_t height);

  static uint32_t GetFieldRGB24(const uint8_t* src, uint8_t* dst, uint32_t dstCapacity,
                                uint32_t width, uint32_t height, int step, bool topField);
  static uint32_t GetFieldRGB32(const uint8_t* src, uint8_t* dst, uint32_t dstCapacity,
                                uint32_t width, uint32_t height, int step, bool topField);
  static uint32_t GetFieldYUY2(const uint8_t* src, uint8_t* dst, uint32_t dstCapacity,
                               uint32_t width, uint32_t height, int step, bool topField);
  static uint32_t GetFieldYUV420(const uint8_t* src, uint8_t* dst, uint32_t dstCapacity,
                                 uint32_t width, uint32_t height, int step, bool topField);

  static uint32_t MakeFrameRGB24(const uint8_t* firstField, const uint8_t* secondField,
                                 uint8_t* dst, uint32_t dstCapacity, uint32_t width,
                                 uint32_t height, int step);
  static uint32_t MakeFrameRGB32(const uint8_t* firstField, const uint8_t* secondField,
                                 uint8_t* dst, uint32_t dstCapacity, uint32_t width,
                                 uint32_t height, int step);
  static uint32_t MakeFrameYUY2(const uint8_t* firstField, const uint8_t* secondField,
                                uint8_t* dst, uint32_t dstCapacity, uint32_t width,
                                uint32_t height, int step);
  static uint32_t MakeFrameYUV420(const uint8_t* firstField, const uint8_t* secondField,
                                  uint8_t* dst, uint32_t dstCapacity, uint32_t width,
                                  uint32_t height, int step);
};

#endif  // TAVDV_PLATFORM_TAV_IMAGE_H_
