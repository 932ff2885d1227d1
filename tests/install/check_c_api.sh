#!/usr/bin/env bash
# The C API's test program built against the installed prefix alone (its tavdv.h and its
# library, found through tavrawdv.pc) with C99 and every warning an error, then run on the
# made DV files.
#   tests/install/check_c_api.sh PREFIX
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/made_test_data.sh"

[ -f "$prefix/include/tavdv/tavdv.h" ] || { echo "no tavdv/tavdv.h in $prefix/include" >&2; exit 1; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
read -r -a flags <<<"$(pkg-config --cflags --libs tavrawdv)"
cc -std=c99 -Wall -Wextra -Werror -pedantic "$source_dir/tests/capi/capi_test.c" "${flags[@]}" \
  -pthread -Wl,-rpath,"$(pkg-config --variable=libdir tavrawdv)" -o "$work/capi_test"
# The program must load the installed library, not one of a build tree.
loaded=$(ldd "$work/capi_test" | awk '/libtavrawdv/ { print $3 }')
[ "$(readlink -f "$loaded")" = "$(readlink -f "$prefix/lib/libtavrawdv.so")" ] ||
  { echo "capi_test loads '$loaded', not the prefix's library" >&2; exit 1; }
mkdir "$work/scratch"
"$work/capi_test" "$(made_test_data)" "$work/scratch"
