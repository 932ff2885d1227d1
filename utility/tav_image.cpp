// Placeholder until the field operations are built.
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_image.h"

int TavImage::GetGenericStep(COLOR_FORMAT_TYPE, uint32_t, uint32_t) { return 0; }
uint32_t TavImage::GetFieldRGB24(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int, bool) { return TAV_E_IMAGE_ARGUMENT; }
uint32_t TavImage::GetFieldRGB32(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int, bool) { return TAV_E_IMAGE_ARGUMENT; }
uint32_t TavImage::GetFieldYUY2(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int, bool) { return TAV_E_IMAGE_ARGUMENT; }
uint32_t TavImage::GetFieldYUV420(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int, bool) { return TAV_E_IMAGE_ARGUMENT; }
uint32_t TavImage::MakeFrameRGB24(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int) { return TAV_E_IMAGE_ARGUMENT; }
uint32_t TavImage::MakeFrameRGB32(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int) { return TAV_E_IMAGE_ARGUMENT; }
uint32_t TavImage::MakeFrameYUY2(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int) { return TAV_E_IMAGE_ARGUMENT; }
uint32_t TavImage::MakeFrameYUV420(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, int) { return TAV_E_IMAGE_ARGUMENT; }
