// The exported frame metadata reader: argument checks here, the reading in the engine.
#include "interface/tavdv_metadata.h"

#include "platform/tav_dv_metadata.h"

extern "C" uint32_t tavdv_read_frame_metadata(const void* frame, size_t size,
                                              tavdv_frame_metadata* out) {
  if (frame == nullptr || out == nullptr) return TAVDV_METADATA_E_INVALID_ARGUMENT;
  return ReadTavDvFrameMetadata(static_cast<const uint8_t*>(frame), size, out);
}

extern "C" uint32_t tavdv_read_frame_blocks(const void* frame, size_t size,
                                            tavdv_frame_metadata* meta,
                                            tavdv_frame_blocks* blocks) {
  if (frame == nullptr || meta == nullptr || blocks == nullptr) {
    return TAVDV_METADATA_E_INVALID_ARGUMENT;
  }
  return ReadTavDvFrameMetadata(static_cast<const uint8_t*>(frame), size, meta, blocks);
}
