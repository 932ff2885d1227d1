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
                                   TAV_FRAMERATE_MODE frameRate, int32_t phase) {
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
  const uint32_t indexed = IndexFile();
  if (indexed != TAV_OK) {
    delete file;
    file = nullptr;
    return indexed;
  }

  // Phase p is kept as the pattern value 16 + p, so 16 and 18 stay what the factory's callers
  // passed; no phase is no pattern, and the probe then turns pulldown removal off.
  repeatPattern = phase < 0
                      ? TAV_REPEAT_PATTERN_NONE
                      : static_cast<TAV_REPEAT_PATTERN_24P>(TAV_REPEAT_PATTERN_PHASE0 + phase);
  frameRateMode = frameRate;
  pulldownPhase = phase;
  readAheadAllowed = openMode.openFlag == 0;
  return TAV_OK;
}

namespace {

uint32_t CreateDecoder(CTavRawDvDecode** decoder, const wchar_t* path,
                       const TAV_OPEN_MODE& openMode, TAV_FRAMERATE_MODE frameRateMode,
                       int32_t pulldownPhase) {
  if (decoder == nullptr) return TAV_E_INVALID_ARGUMENT;
  auto* impl = new (std::nothrow) CTavRawDvDecodeImpl();
  if (impl == nullptr) return TAV_E_MEMORY;
  const uint32_t result = impl->Open(path, openMode, frameRateMode, pulldownPhase);
  if (result != TAV_OK) {
    impl->Release();
    *decoder = nullptr;
    return result;
  }
  *decoder = impl;
  return TAV_OK;
}

}  // namespace

TAV_RAWDV_API uint32_t TavCreateRawDvDecode(CTavRawDvDecode** decoder, const wchar_t* path,
                                            const TAV_OPEN_MODE& openMode,
                                            TAV_FRAMERATE_MODE frameRateMode,
                                            TAV_REPEAT_PATTERN_24P repeatPattern) {
  // A pattern other than the two known phases counts as no pattern, so that no undefined
  // phase reaches the cadence tables.
  return CreateDecoder(decoder, path, openMode, frameRateMode, PulldownPhaseOf(repeatPattern));
}

TAV_RAWDV_API uint32_t TavCreateRawDvDecodeAtPhase(CTavRawDvDecode** decoder, const wchar_t* path,
                                                   const TAV_OPEN_MODE& openMode,
                                                   TAV_FRAMERATE_MODE frameRateMode,
                                                   int32_t pulldownPhase) {
  if (decoder == nullptr || pulldownPhase < -1 || pulldownPhase > 4) {
    return TAV_E_INVALID_ARGUMENT;
  }
  return CreateDecoder(decoder, path, openMode, frameRateMode, pulldownPhase);
}
