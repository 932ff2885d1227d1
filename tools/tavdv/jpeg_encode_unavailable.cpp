// Builds without libjpeg (the Windows build: Debian has no libjpeg for mingw-w64): the pages
// that embed JPEG pictures are refused with a clear message.
#include "jpeg_encode.h"

namespace tavdv {

bool EncodeJpeg(const RgbImage&, int, std::string*, std::string* error) {
  *error = "JPEG pictures are not available in this build of tavdv";
  return false;
}

}  // namespace tavdv
