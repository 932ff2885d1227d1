// The header blocks of every DIF sequence, outvoting a damaged one.
#include "engine/dv_frame_header.h"

#include "engine/dv_dif.h"

namespace dvheader {

HeaderReading ReadHeaders(const uint8_t* frame, bool is625) {
  const uint32_t sequences = dvdif::Sequences(is625);
  uint32_t votes625 = 0;
  uint32_t votes525 = 0;
  int32_t first625 = -1;
  int32_t first525 = -1;
  for (uint32_t s = 0; s < sequences; ++s) {
    const uint8_t* block = dvdif::Block(frame, s, dvdif::HeaderBlockIndex());
    if (dvdif::SectionOf(block) != dvdif::kHeader || dvdif::BlockNumberOf(block) != 0 ||
        dvdif::SequenceOf(block) != s) {
      continue;
    }
    if ((block[3] & 0x80) != 0) {
      if (votes625++ == 0) first625 = static_cast<int32_t>(s);
    } else if (votes525++ == 0) {
      first525 = static_cast<int32_t>(s);
    }
  }
  HeaderReading reading{false, is625, 0};
  if (votes625 == 0 && votes525 == 0) return reading;
  reading.found = true;
  reading.is625 =
      votes625 > votes525 || (votes625 == votes525 && first625 < first525 && first625 >= 0);
  const int32_t from = reading.is625 ? first625 : first525;
  reading.apt =
      dvdif::Block(frame, static_cast<uint32_t>(from), dvdif::HeaderBlockIndex())[4] & 0x07;
  return reading;
}

}  // namespace dvheader
