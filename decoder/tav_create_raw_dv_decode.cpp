// The exported factory and the open sequence of a new decoder.
#include <new>

#include "decoder/tav_raw_dv_decode_impl.h"

namespace {

int32_t PulldownPhaseOf(TAV_REPEAT_PATTERN_24P repeatPattern) {
  switch (repeatPattern) {
    case TAV_REPEAT_PATTERN_PHASE0:
      return 0;
    case TAV_REPEAT_PATTERN_PHASE2:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

uint32_t CTavRawDvDecodeImpl::Open(const wchar_t* path, const TAV_OPEN_MODE& openMode,
                                   TAV_FRAMERATE_MODE frameRate,
                                   TAV_REPEAT_PATTERN_24P pattern) {
  engine = CreateTavDvEngine();
  if (engine == nullptr) return TAV_E_MEMORY;

  const uint32_t openFlags = openMode.openFlag != 0 ? kTavFileReadRandomAccess : kTavFileRead;
  file = new (std::nothrow) CTavFile(path, openFlags, nullptr);
  if (file == nullptr) return TAV_E_MEMORY;
  if (file->GetError() != 0) {
    delete file;
    file = nullptr;
    return TAV_E_OPEN;
  }

  // A pattern other than the two known phases counts as no pattern, so that the probe turns
  // pulldown removal off and no undefined phase reaches the cadence tables.
  repeatPattern = PulldownPhaseOf(pattern) < 0 ? TAV_REPEAT_PATTERN_NONE : pattern;
  frameRateMode = frameRate;
  pulldownPhase = PulldownPhaseOf(pattern);
  return TAV_OK;
}

TAV_RAWDV_API uint32_t TavCreateRawDvDecode(CTavRawDvDecode** decoder, const wchar_t* path,
                                            const TAV_OPEN_MODE& openMode,
                                            TAV_FRAMERATE_MODE frameRateMode,
                                            TAV_REPEAT_PATTERN_24P repeatPattern) {
  auto* impl = new (std::nothrow) CTavRawDvDecodeImpl();
  if (impl == nullptr) return TAV_E_MEMORY;
  const uint32_t result = impl->Open(path, openMode, frameRateMode, repeatPattern);
  if (result != TAV_OK) {
    impl->Release();
    *decoder = nullptr;
    return result;
  }
  *decoder = impl;
  return TAV_OK;
}
