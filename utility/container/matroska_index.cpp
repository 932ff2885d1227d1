// Matroska.
#include "utility/container/byte_reader.h"

namespace tavcontainer {

uint32_t IndexMatroska(const ByteReader&, CTavFrameIndex* index) {
  index->container = TavContainerKind::kMatroska;
  return kTavIndexNoDv;
}

}  // namespace tavcontainer
