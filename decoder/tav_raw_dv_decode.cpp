// The exported interface class: its constructors and assignment make an instance of the
// interface and copy nothing, there being nothing to copy.
#include "interface/tav_raw_dv_decode.h"

CTavRawDvDecode::CTavRawDvDecode() = default;
CTavRawDvDecode::CTavRawDvDecode(const CTavRawDvDecode&) {}
CTavRawDvDecode& CTavRawDvDecode::operator=(const CTavRawDvDecode&) { return *this; }
