// Placeholder until pulldown removal is built.
#include "decoder/tav_raw_dv_decode_impl.h"

void CTavRawDvDecodeImpl::MapPulldownFrame(int64_t filmFrame, int64_t* firstSource,
                                           int64_t* secondSource) const {
  *firstSource = filmFrame;
  *secondSource = filmFrame;
}
