// Conversion of decoded DV planes (4:1:1, 4:2:0 or 4:2:2, limited range: BT.601, or BT.709 for
// the 100 Mb/s pictures of more than 576 lines) to the engine's pixel formats: RGB with
// interpolated chroma, packed 4:2:2, and planar 4:2:0 with field-based chroma.
#ifndef TAVDV_ENGINE_DV_PIXEL_CONVERT_H_
#define TAVDV_ENGINE_DV_PIXEL_CONVERT_H_

#include <cstdint>

#include "engine/dv_cpu.h"
#include "engine/dv_planes.h"

namespace dvvideo {

// Writes the picture of planes (720 x 480 or 576; 4:2:2 also 1280 or 1440 x 1080, 960 x 720)
// into dest in pixelFormat (TAV_PIXEL_BGR24, RGB24, BGRA32, RGBA32, YUY2, UYVY, I420 or YV12):
// tight rows, top-down, PictureSize bytes.
// Chroma positions are DV's own:
//   4:1:1: each chroma sample is co-sited with the first of its four luma samples;
//   4:2:2 (50 and 100 Mb/s): chroma co-sited with the even luma samples of its line;
//   4:2:0 (625/50 IEC 61834): chroma co-sited with the even luma samples, and in each field
//          Cr lies on the field's even lines and Cb on its odd lines (so a frame holds two lines
//          with Cr, then two with Cb); chroma row 2k + f belongs to field f.
// RGB and 4:2:2 interpolate chroma linearly between those positions, within one field for
// 4:2:0. I420/YV12 of 4:1:1 build each chroma row from the lines of one field (rows of even
// index from the top field, odd from the bottom), sited as interlaced 4:2:0 is (a quarter and
// three quarters down the field's line pair), so fields woven from two pictures keep their own
// chroma, and so do those of 4:2:2; those of progressive 4:2:2 (720 lines) site each chroma row
// halfway between two lines of the one picture; I420/YV12 of 4:2:0 are the planes unchanged;
// YUY2/UYVY of 4:2:2 are its planes packed.
// The 4:2:0 positions are those of IEC 61834-2's 625/50 sampling structure (drawn, after
// Panasonic's schematics, in Adam Wilt's DV FAQ, "DV Pix - Sampling Methods").
// Returns 0, or TAV_E_ENGINE_PIXEL_FORMAT for another format or planes of another size
// (nothing written then).
uint32_t ConvertPlanes(const DvPlanes& planes, uint32_t pixelFormat, uint8_t* dest);

// The instruction sets the conversions can run on: the active level's (ActiveCpuLevel()) is
// used; tests and benchmarks name one to compare the forms.
using ConvertPath = CpuLevel;
bool ConvertPathAvailable(ConvertPath path);
// ConvertPlanes on the named path (0, or TAV_E_ENGINE_PIXEL_FORMAT also when the path is not
// available on this machine or build).
uint32_t ConvertPlanesOn(ConvertPath path, const DvPlanes& planes, uint32_t pixelFormat,
                         uint8_t* dest);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_PIXEL_CONVERT_H_
