// QuickTime / ISO BMFF.
#include "utility/container/byte_reader.h"

namespace tavcontainer {

uint32_t IndexQuickTime(const ByteReader&, CTavFrameIndex* index) {
  index->container = TavContainerKind::kQuickTime;
  return kTavIndexNoDv;
}

}  // namespace tavcontainer
