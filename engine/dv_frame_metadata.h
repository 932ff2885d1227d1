// What one DV frame says about its recording, read from the packs of its subcode, VAUX and
// AAUX areas and from the status of its DIF blocks (IEC 61834-4, SMPTE 314M), without decoding
// the picture. Backs tavdv_read_frame_metadata (platform/tav_dv_metadata.h).
#ifndef TAVDV_ENGINE_DV_FRAME_METADATA_H_
#define TAVDV_ENGINE_DV_FRAME_METADATA_H_

#include <cstdint>

#include "interface/tavdv_metadata.h"

namespace dvmeta {

constexpr uint8_t kTimecodePack = 0x13;
constexpr uint8_t kRecordingDatePack = 0x62;
constexpr uint8_t kRecordingTimePack = 0x63;

// Pack decoders, on the five bytes of a pack. False (and *out untouched) when a digit is not
// decimal or a value is out of range.
bool DecodeTimecode(const uint8_t* pack, bool is625, tavdv_timecode* out);
bool DecodeDate(const uint8_t* pack, tavdv_datetime* out);
bool DecodeTime(const uint8_t* pack, tavdv_datetime* out);

// Reads the frame with the layout of is625 (FrameSize(is625) bytes readable) into *out and
// *blocks, which the caller has zeroed and whose system fields it has set. Returns 0 or
// TAVDV_METADATA_E_NOT_DV.
uint32_t ReadFrame(const uint8_t* frame, bool is625, tavdv_frame_metadata* out,
                   tavdv_frame_blocks* blocks);

}  // namespace dvmeta

#endif  // TAVDV_ENGINE_DV_FRAME_METADATA_H_
