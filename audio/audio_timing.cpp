// Placeholder until the audio timing is built.
#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

uint32_t CDvFrame::SetupAudioTiming(uint32_t, uint32_t) { return TAV_OK; }

uint32_t CDvFrame::LocateAudioFrame(uint32_t, int64_t, int64_t* frameNumber,
                                    int64_t* firstSample) {
  *frameNumber = 0;
  *firstSample = 0;
  return TAV_E_AUDIO_STREAM;
}
