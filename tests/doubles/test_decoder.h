// Creates a decoder for a unit test, over whatever the doubles hold for path (an in-memory
// image, the armed scripted engine). Null when the factory fails.
#ifndef TAVDV_TESTS_DOUBLES_TEST_DECODER_H_
#define TAVDV_TESTS_DOUBLES_TEST_DECODER_H_

#include <cstdint>
#include <string>

#include "decoder/tav_raw_dv_decode_impl.h"

inline CTavRawDvDecodeImpl* CreateTestDecoder(
    const std::wstring& path, TAV_FRAMERATE_MODE rate = TAV_FRAMERATE_NATIVE,
    TAV_REPEAT_PATTERN_24P pattern = TAV_REPEAT_PATTERN_NONE, uint8_t openFlag = 0) {
  TAV_OPEN_MODE mode = {};
  mode.openFlag = openFlag;
  CTavRawDvDecode* dec = nullptr;
  if (TavCreateRawDvDecode(&dec, path.c_str(), mode, rate, pattern) != TAV_OK) return nullptr;
  return static_cast<CTavRawDvDecodeImpl*>(dec);
}

#endif  // TAVDV_TESTS_DOUBLES_TEST_DECODER_H_
