// The benchmark build's libavcodec engine (bench/CMakeLists.txt) finds this header ahead of
// engine/dv_video_decoder.h, so the shipping dv_engine.cpp builds over the former picture
// decoding unchanged.
#ifndef TAVDV_ENGINE_LEGACY_INCLUDE_ENGINE_DV_VIDEO_DECODER_H_
#define TAVDV_ENGINE_LEGACY_INCLUDE_ENGINE_DV_VIDEO_DECODER_H_

#include "engine/legacy/dv_libav_video_decoder.h"

#endif  // TAVDV_ENGINE_LEGACY_INCLUDE_ENGINE_DV_VIDEO_DECODER_H_
