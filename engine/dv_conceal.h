// Concealment of lost macroblocks in a decoded DV picture: from the same place of the frame
// before when that frame's macroblock there is intact (motion is not followed: what a deck's
// own concealment does), else from the intact macroblocks around, interpolated from their
// edges field by field. Both work on the planes the picture decoder writes, with its map of
// MacroblockState: a degraded macroblock (what could be read of it) is replaced only by the frame
// before; a lost one (nothing could be read) by its neighbours when that frame cannot serve.
#ifndef TAVDV_ENGINE_DV_CONCEAL_H_
#define TAVDV_ENGINE_DV_CONCEAL_H_

#include <cstdint>

#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_planes.h"

namespace dvvideo {

// A decoded picture and where its macroblocks lie.
struct ConcealedPicture {
  DvPlaneTargets planes;
  DvChroma chroma;
  uint32_t width;                 // 720, or 1280 or 1440 (1080-line)
  uint32_t height;                // 480, 576 or 1080
  const MacroblockPlace* places;  // by macroblock index
  uint32_t macroblocks;           // 1350 or 1620 a DIF channel
};

// Copies every degraded or lost macroblock whose place is intact in the reference picture (same
// system and sampling) from there, and marks it intact. Returns the macroblocks copied.
uint32_t ConcealFromReference(const ConcealedPicture& picture, uint8_t* lost,
                              const DvPlaneTargets& reference, const uint8_t* referenceLost);

// Fills every lost macroblock from the intact (or degraded) pixels nearest to it on its four sides:
// each sample is the mean of the edge samples above and below (in its own field) and left and
// right, weighted by the inverse of their distance. Macroblocks with no intact neighbour are filled
// once their neighbours are, pass after pass; a picture with nothing intact becomes grey.
void ConcealFromNeighbours(const ConcealedPicture& picture, const uint8_t* lost);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_CONCEAL_H_
