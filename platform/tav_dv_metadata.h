// The DV engine's frame metadata reader, as the library's exported tavdv_read_frame_metadata
// reaches it: the engine reads the packs and block statuses, the library checks arguments.
#ifndef TAVDV_PLATFORM_TAV_DV_METADATA_H_
#define TAVDV_PLATFORM_TAV_DV_METADATA_H_

#include <cstddef>
#include <cstdint>

#include "interface/tavdv_metadata.h"

// Fills *out from the size bytes at frame (frame and out not null). Codes and the layout read
// as tavdv_read_frame_metadata documents them.
// blocks, when not null, receives the per-sequence counts (zeroed when the code is not 0).
[[nodiscard]] uint32_t ReadTavDvFrameMetadata(const uint8_t* frame, size_t size,
                                              tavdv_frame_metadata* out,
                                              tavdv_frame_blocks* blocks = nullptr);

#endif  // TAVDV_PLATFORM_TAV_DV_METADATA_H_
