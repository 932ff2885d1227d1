// Construction of the DV engine with a chosen number of decoder threads (benchmarks and tests
// that measure one core); CreateTavDvEngine (platform/tav_dv_engine.h) uses one per core.
#ifndef TAVDV_ENGINE_DV_ENGINE_H_
#define TAVDV_ENGINE_DV_ENGINE_H_

#include "platform/tav_dv_engine.h"

// decodeThreads: libavcodec slice threads for DecodeFrame; 0 = one per core. Null when the
// engine cannot be allocated.
ITavDvEngine* CreateTavDvEngineWithThreads(int decodeThreads);

#endif  // TAVDV_ENGINE_DV_ENGINE_H_
