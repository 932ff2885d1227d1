// JPEG in memory, for pictures embedded in pages: the tool's own baseline encoder, the same
// bytes on every system.
#ifndef TAVDV_TOOLS_TAVDV_JPEG_ENCODE_H_
#define TAVDV_TOOLS_TAVDV_JPEG_ENCODE_H_

#include <cstdint>
#include <string>

#include "picture.h"

namespace tavdv {

// The picture as a baseline JPEG of quality 1-100 (50: the example tables of T.81 Annex K).
// False (with *error) for an empty picture or one wider or taller than 65535.
bool EncodeJpeg(const RgbImage& image, int quality, std::string* jpeg, std::string* error);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_JPEG_ENCODE_H_
