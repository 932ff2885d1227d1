// A test-side AVI writer: DV frames in a type-1 ('iavs') or type-2 ('vids') AVI with the
// OpenDML indexes (an 'indx' super index, one 'ix00' per RIFF) and, for the first RIFF, idx1.
// Gaps of JUNK between frames are left as holes, so a file past 4 GB costs a few megabytes.
#ifndef TAVDV_TESTS_SUPPORT_AVI_WRITER_H_
#define TAVDV_TESTS_SUPPORT_AVI_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace aviwriter {

struct Layout {
  bool type1 = true;            // 'iavs' (else 'vids' with the dvsd FourCC)
  bool superIndex = true;       // 'indx' and 'ix00' chunks
  bool idx1 = true;             // the AVI 1.0 index of the first RIFF
  int framesPerRiff = 1 << 20;  // frames in each RIFF before an 'AVIX' one begins
  int64_t gapBytes = 0;         // a JUNK chunk of this many bytes before each frame (a hole)
};

// Writes frames into path as laid out; false when the file cannot be written.
bool Write(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
           const Layout& layout);

}  // namespace aviwriter

#endif  // TAVDV_TESTS_SUPPORT_AVI_WRITER_H_
