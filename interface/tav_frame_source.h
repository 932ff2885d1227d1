// tavdv frame source: where a decoder's frames come from. A file is a raw DV stream or a
// container holding one (AVI type 1 and 2 with OpenDML, QuickTime/MP4, Matroska), told by its
// bytes, never by its name; the DV frames are served as the file holds them, never rebuilt.
// These functions describe what the decoder found and read a frame whole at its own size, a
// frame of the other system included (GetVideoFrame and ReadRawFrame serve the system the
// probe found). Probe the decoder (GetStreamInfo) first.
//
//   TAV_SOURCE_INFO source;
//   TavGetSourceInfo(decoder, &source);
//   for (uint32_t i = 0; i < source.segmentCount; ++i) {
//     TAV_SOURCE_SEGMENT s;
//     TavGetSourceSegment(decoder, i, &s);   // frames s.firstFrame.. of s.frameSize bytes
//   }
//   std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
//   uint32_t bytes = 0;
//   TavReadSourceFrame(decoder, n, frame.data(), frame.size(), &bytes);
#ifndef TAVDV_INTERFACE_TAV_FRAME_SOURCE_H_
#define TAVDV_INTERFACE_TAV_FRAME_SOURCE_H_

#include <cstdint>

#include "tav_raw_dv_decode.h"

enum TAV_CONTAINER : uint32_t {
  TAV_CONTAINER_RAW_DV = 0,
  TAV_CONTAINER_AVI = 1,
  TAV_CONTAINER_QUICKTIME = 2,  // QuickTime .mov and ISO .mp4
  TAV_CONTAINER_MATROSKA = 3,
};

// How the frames were found.
enum TAV_FRAME_INDEX : uint32_t {
  TAV_FRAME_INDEX_RAW_SCAN = 0,       // raw DV: each frame's header gives its size
  TAV_FRAME_INDEX_RAW_GRID = 1,       // raw DV without a readable first header: the probe's size
  TAV_FRAME_INDEX_AVI_IDX1 = 2,       // the AVI 1.0 index
  TAV_FRAME_INDEX_OPENDML = 3,        // OpenDML indexes (indx, ix##)
  TAV_FRAME_INDEX_AVI_SCAN = 4,       // an AVI without an index: its movi chunks
  TAV_FRAME_INDEX_QUICKTIME = 5,      // the sample tables (stsz, stsc, stco/co64)
  TAV_FRAME_INDEX_MATROSKA_SCAN = 6,  // the clusters' SimpleBlocks and Blocks
};

// The largest DV frame (100 Mb/s, 625/50): a buffer of this size holds any frame.
constexpr uint32_t TAV_SOURCE_LARGEST_FRAME = 576000;

struct TAV_SOURCE_INFO {
  uint32_t container;   // TAV_CONTAINER
  uint32_t frameIndex;  // TAV_FRAME_INDEX
  uint32_t aviType;     // AVI: 1 (one interleaved DV stream) or 2 (DV video beside audio); else 0
  // Audio tracks of the container beside the DV. They are not served: the audio is the DV
  // frames' own.
  uint32_t containerAudioTracks;
  int64_t frameCount;     // the frames served: the probe's frame count
  int64_t skippedBytes;   // raw DV: bytes before the first whole frame
  int64_t trailingBytes;  // raw DV: bytes after the last whole frame
  int64_t dvBytes;        // bytes of all served frames
  // Raw DV: frames whose header names the other system but that stand at this stretch's size
  // (a stray header, not a change of system); they do not decode.
  int64_t strayHeaderFrames;
  int64_t firstStrayHeaderFrame;  // -1 for none
  uint32_t segmentCount;          // stretches of one frame size (one system), at least 1
  // An AVI's first PCM track (type 2 carries a copy of the DV audio there): its channels,
  // sampling rate, bits per sample and samples per channel; all 0 without one, samples -1
  // when its index cannot be read.
  uint32_t pcmChannels;
  uint32_t pcmSampleRate;
  uint32_t pcmBits;
  uint32_t reserved;  // 0
  int64_t pcmSamples;
};

struct TAV_SOURCE_SEGMENT {
  int64_t firstFrame;
  int64_t frameCount;
  uint32_t frameSize;  // bytes of each of its frames
  uint32_t is625;      // 1 for 625/50, 0 for 525/60
};

// Codes: 0; TAV_E_INVALID_ARGUMENT (a null pointer, or a decoder not probed yet);
// TAV_E_MEMORY.
TAV_RAWDV_API uint32_t TavGetSourceInfo(CTavRawDvDecode* decoder, TAV_SOURCE_INFO* info);
// Codes: 0; TAV_E_INVALID_ARGUMENT (also index >= segmentCount); TAV_E_MEMORY.
TAV_RAWDV_API uint32_t TavGetSourceSegment(CTavRawDvDecode* decoder, uint32_t index,
                                           TAV_SOURCE_SEGMENT* segment);
// Frame n's bytes, as the file holds them, into buffer; *frameBytes is the frame's size (also
// when the buffer is too small). Codes: 0; TAV_E_INVALID_ARGUMENT (null pointers, not probed);
// TAV_E_READ (no such frame, or the read failed); TAV_E_BUFFER_TOO_SMALL (nothing written).
TAV_RAWDV_API uint32_t TavReadSourceFrame(CTavRawDvDecode* decoder, int64_t frame, uint8_t* buffer,
                                          uint32_t capacity, uint32_t* frameBytes);

#endif  // TAVDV_INTERFACE_TAV_FRAME_SOURCE_H_
