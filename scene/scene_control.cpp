// Placeholder until scene detection is built.
#include "decoder/tav_raw_dv_decode_impl.h"

uint32_t CTavRawDvDecodeImpl::StartSceneDetect(int64_t, int64_t, uint32_t,
                                               ITavSceneChangeNotify* sink, int) {
  if (sink == nullptr) return TAV_E_NO_SINK;
  return TAV_E_THREAD;
}

uint32_t CTavRawDvDecodeImpl::StopSceneDetect() {
  runFlag.store(0);
  return TAV_OK;
}

bool CTavRawDvDecodeImpl::IsSceneDetecting() { return detectThread.load() != nullptr; }

TAV_SCENE_LIST* CTavRawDvDecodeImpl::GetSceneList() { return &sceneResult; }

void CTavRawDvDecodeImpl::StopAndAwaitSceneDetect() {}
