// The C API's header compiles as C++ too, also beside the other public headers in either
// order: its macros and the interface's enumerators do not collide, and the version macros
// it shares with the interface's header are the same (a differing redefinition is an error
// under -Werror).
#include "interface/tavdv.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tavdv_metadata.h"
#include "interface/tavdv_film.h"
#include "interface/tavdv_merge.h"
#include "interface/tavdv_tape.h"
#include "interface/tavdv_overview.h"
#include "interface/tavdv.h"

static_assert(TAVDV_E_OPEN == TAV_E_OPEN, "one code, two headers");

extern "C" tavdv_result (*const tavdv_open_from_cxx)(tavdv_decoder**, const char*,
                                                     const tavdv_open_settings*) = &tavdv_open;
