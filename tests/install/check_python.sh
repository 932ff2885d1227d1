#!/usr/bin/env bash
# The Python module's tests on the module installed in PREFIX's site-packages, which must find
# its library in PREFIX. Where no module was installed (the build had no Python development
# files, pybind11 or numpy) it says so and passes.
#   tests/install/check_python.sh PREFIX   (PYTHON: the interpreter, default /usr/bin/python3)
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/made_test_data.sh"
python=${PYTHON:-/usr/bin/python3}

module=$(find "$prefix/lib" -path '*-packages/tavdv*.so' -print -quit)
if [ -z "$module" ]; then
  echo "python: no tavdv module under $prefix/lib, nothing to check"
  exit 0
fi
site=$(dirname "$module")
library=$(readlink -f "$prefix/lib/libtavrawdv.so")

# Imported from the prefix, loading the prefix's library (through the module's RUNPATH).
PYTHONPATH=$site "$python" - "$prefix" "$library" <<'PY'
import os, sys
import tavdv
prefix, library = os.path.realpath(sys.argv[1]), sys.argv[2]
assert os.path.realpath(tavdv.__file__).startswith(prefix + "/"), tavdv.__file__
with open("/proc/self/maps") as maps:
    loaded = {os.path.realpath(line.split()[-1]) for line in maps if "libtavrawdv" in line}
assert loaded == {library}, f"libtavrawdv loaded from {loaded}, not {library}"
header = open(os.path.join(prefix, "include", "tavdv", "tavdv_version.h")).read()
assert f'#define TAVDV_VERSION_STRING "{tavdv.__version__}"' in header, tavdv.__version__
print("python: tavdv", tavdv.__version__, "from", tavdv.__file__, "with", library)
PY
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=$site TAVDV_TESTDATA=$(made_test_data) \
  TAVDV_SAMPLES=$source_dir/tests/data/real TAVDV_TOOL=$prefix/bin/tavdv \
  TAVDV_LIBRARY=$library "$python" -m pytest -q -p no:cacheprovider "$source_dir/tests/python"
