// JPEG in memory through libjpeg, for pictures embedded in pages.
#ifndef TAVDV_TOOLS_TAVDV_JPEG_ENCODE_H_
#define TAVDV_TOOLS_TAVDV_JPEG_ENCODE_H_

#include <cstdint>
#include <string>

#include "picture.h"

namespace tavdv {

// The picture as a baseline JPEG of quality 1-100. False (with *error) when libjpeg fails.
bool EncodeJpeg(const RgbImage& image, int quality, std::string* jpeg, std::string* error);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_JPEG_ENCODE_H_
