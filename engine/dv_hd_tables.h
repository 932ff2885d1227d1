// The dequantisation of 100 Mb/s video (SMPTE 370M): every block is an 8-8 DCT block whose AC
// amplitudes are multiplied by the quantisation step of its quantisation number and class and
// by the weight of the coefficient, which differs between luma and chroma.
#ifndef TAVDV_ENGINE_DV_HD_TABLES_H_
#define TAVDV_ENGINE_DV_HD_TABLES_H_

#include <cstdint>

namespace dvvideo {

// The dequantiser of a block of the 1080-line system, for each scan position of the 8-8 scan
// (Scan(kDct88)), in units of 2^-kDequantShift, as Dequantiser gives those of DV25 blocks.
// Those of a system lie one after another, 64 apart, [chroma][class][qno], from (false, 0, 0) on.
const int32_t* DequantiserHd1080(bool chroma, uint32_t blockClass, uint32_t qno);
// The same for the 720-line system, whose weights differ.
const int32_t* DequantiserHd720(bool chroma, uint32_t blockClass, uint32_t qno);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_HD_TABLES_H_
