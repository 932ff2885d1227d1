// Reading the metadata of a range of a file's frames, long ranges in parts on threads of their
// own, each part through a decoder of its own on the file.
#ifndef TAVDV_TAPE_TAPE_READ_H_
#define TAVDV_TAPE_TAPE_READ_H_

#include <cstdint>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tavdv_tape.h"

namespace tavtape {

// Called on the reading thread with progress 0..TAVDV_PROGRESS_FULL; true stops the reading.
using StopAsked = bool (*)(void* context, uint32_t progress);

// Fills frames (last - first + 1 records, frame numbers, codes, metadata and blocks) through
// primary, which reads frames of size frameSize, and decoders of its own opened on path.
// TAVDV_OK, TAVDV_E_STOPPED when asked to stop, TAVDV_E_MEMORY.
uint32_t ReadFrames(CTavRawDvDecode* primary, const std::wstring& path, uint32_t frameSize,
                    int64_t first, int64_t last, StopAsked stop, void* context,
                    std::vector<tavdv_tape_frame>* frames);

}  // namespace tavtape

#endif  // TAVDV_TAPE_TAPE_READ_H_
