// The container is told by the file's first bytes, never by its name; whatever is not a known
// container is taken as raw DV.
#include <cstring>
#include <new>

#include "utility/container/byte_reader.h"

namespace {

using tavcontainer::Be32;
using tavcontainer::ByteReader;
using tavcontainer::FourCc;
using tavcontainer::Le32;

// The box types a QuickTime or ISO file begins with (as they stand in the file).
bool IsQuickTimeStart(uint32_t type) {
  for (const char* t : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"}) {
    if (type == Le32(reinterpret_cast<const uint8_t*>(t))) return true;
  }
  return false;
}

TavContainerKind KindOf(const uint8_t* head, int64_t got) {
  if (got >= 12 && Le32(head) == FourCc("RIFF") && Le32(head + 8) == FourCc("AVI ")) {
    return TavContainerKind::kAvi;
  }
  if (got >= 4 && Be32(head) == 0x1A45DFA3) return TavContainerKind::kMatroska;
  if (got >= 8 && IsQuickTimeStart(Le32(head + 4)) && (Be32(head) >= 8 || Be32(head) <= 1)) {
    return TavContainerKind::kQuickTime;
  }
  return TavContainerKind::kRawDv;
}

}  // namespace

uint32_t TavBuildFrameIndex(ITavFile* file, std::shared_ptr<const CTavFrameIndex>* index) {
  index->reset();
  try {
    auto built = std::make_shared<CTavFrameIndex>();
    const int64_t size = file->GetFileSize();
    built->fileSize = size > 0 ? size : 0;
    const ByteReader reader(file, built->fileSize);
    uint8_t head[16] = {};
    const int64_t got = reader.ReadSome(0, head, sizeof head);
    if (got < 0) return kTavIndexRead;
    uint32_t rc = kTavIndexOk;
    switch (KindOf(head, got)) {
      case TavContainerKind::kAvi:
        rc = tavcontainer::IndexAvi(reader, built.get());
        break;
      case TavContainerKind::kQuickTime:
        rc = tavcontainer::IndexQuickTime(reader, built.get());
        break;
      case TavContainerKind::kMatroska:
        rc = tavcontainer::IndexMatroska(reader, built.get());
        break;
      default:
        rc = tavcontainer::IndexRawDv(reader, built.get());
        if (rc != kTavIndexOk) {
          // A raw file whose headers cannot be read is cut into frames of the probe's size, as
          // though it had none: its reads then fail where the file does.
          auto grid = std::make_shared<CTavFrameIndex>();
          grid->fileSize = built->fileSize;
          built = std::move(grid);
          rc = kTavIndexOk;
        }
        break;
    }
    if (rc != kTavIndexOk) return rc;
    *index = std::move(built);
    return kTavIndexOk;
  } catch (const std::bad_alloc&) {
    return kTavIndexMemory;
  }
}
