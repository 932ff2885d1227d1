#!/usr/bin/env bash
# One entry point for developers and CI.
#   ./ci.sh deps           install the Debian packages the project needs
#   ./ci.sh build [PRESET] configure and build (release by default)
#   ./ci.sh test [PRESET]  deps, build and run the tests (release by default)
#   ./ci.sh layout32       compile the record layout check with g++ -m32
#   ./ci.sh asan           build and run every test under AddressSanitizer + UBSan (+ leaks)
#   ./ci.sh tsan           build and run every test under ThreadSanitizer
#   ./ci.sh m32            32-bit build of the system with the test doubles; unit tests
#   ./ci.sh install        install the release build into build/install-prefix and run every
#                          tests/install/check_*.sh on it (outside hosts built on it alone)
#   ./ci.sh fuzz [SECONDS] build the libFuzzer targets (clang) and run each for SECONDS
#                          (default 60, or $FUZZ_SECONDS) over its committed seed corpus
#   ./ci.sh lint           clang-format check over the tree, clang-tidy over every source but
#                          the tests' (tools/lint.sh: the release build's compile commands,
#                          and the win64 preset's for the Windows files)
#   ./ci.sh demo [FILE]    deps, build, then run the tavdv host on FILE (or on a sample clip
#                          it makes with ffmpeg)
#   ./ci.sh windows        installs mingw-w64 and Wine, builds tavrawdv.dll 32- and 64-bit, and
#                          runs its checks under Wine (needs the release build's parity host
#                          and test files: builds and makes them when missing)
#   ./ci.sh all            what CI runs: all of the above, then the quick benchmark
set -euo pipefail
# A FILE given to demo is relative to where the command was typed, not to the repository.
if [ "${1:-}" = demo ] && [ -n "${2:-}" ] && [ "${2#/}" = "$2" ]; then
  set -- demo "$PWD/$2"
fi
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# googletest: its sources under /usr/src/googletest, built with -m32 (libgtest-dev has
# 64-bit libraries only). g++-multilib: the 32-bit build. clang + libclang-rt: libFuzzer.
# clang-format, clang-tidy: the lint stage.
# python3-dev, pybind11-dev, python3-numpy, python3-pytest: the Python module and its tests;
# python3-distributed: tavdv.catalog on a dask cluster. libxml2-utils: xmllint, for the check
# report's schema. zlib1g-dev: the tool's PNG pictures; libpng-dev, libjpeg-dev: the tests
# read back the tool's PNG and JPEG pictures with them; chromium, chromium-driver,
# python3-selenium: the report page's test in a real browser.
PACKAGES=(build-essential cmake pkg-config ffmpeg libavcodec-dev libswscale-dev libavutil-dev
          libgtest-dev libgmock-dev googletest libbenchmark-dev libpng-dev g++-multilib clang
          libclang-rt-14-dev clang-format clang-tidy python3 python3-opencv valgrind time
          python3-dev pybind11-dev python3-numpy python3-pytest python3-distributed libxml2-utils
          libdv4-dev libjpeg-dev chromium chromium-driver python3-selenium zlib1g-dev)

# The Windows stage's own packages: the cross compilers (posix thread model), 32- and 64-bit
# Wine (i386 packages), lld + llvm for the MSVC-ABI host and the MSVC import library, zip and
# unzip for the package, zlib for tavdv.exe's PNG pictures.
WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32 wine64 lld
                  llvm zip unzip libz-mingw-w64-dev)

# The packages of those given that are not installed, one a line.
missing_packages() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

apt_install() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

windows_deps() {
  local missing=()
  mapfile -t missing < <(missing_packages "${WINDOWS_PACKAGES[@]}")
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  apt_install "${missing[@]}"
}

deps() {
  local missing=()
  mapfile -t missing < <(missing_packages "${PACKAGES[@]}")
  [ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
}

stage() { echo "=== $* ($(date +%H:%M:%S))"; }

build() {
  local preset=${1:-release}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

run_tests() {
  local preset=${1:-release}
  ctest --preset "$preset" -j "$jobs" --timeout 900
}

# ThreadSanitizer needs a memory layout it knows; newer kernels randomise mmap beyond it, so the
# run turns address randomisation off for itself when setarch is there.
no_aslr() {
  if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}

layout32() {
  g++ -m32 -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I. tests/layout/record_layout_check.cpp
  g++ -m32 -std=c++17 -Wall -Wextra -Werror -Wpadded -fsyntax-only -I. tests/layout/metadata_layout_check.cpp
  g++ -m32 -std=c++17 -Wall -Wextra -Werror -Wpadded -fsyntax-only -I. tests/layout/tape_layout_check.cpp
  echo "32-bit record layouts: ok"
}

asan() { build asan; run_tests asan; }

# The DLL's checks compare with the release build's parity host on its test files.
windows() {
  windows_deps
  if [ ! -x build/bin/tavdv_parity_host ] || [ ! -x build/bin/tavdv ] ||
     [ ! -e build/testdata/ntsc_48k.dv ]; then
    build release
    ctest --preset release -R 'testdata_setup|damaged_data_setup' --timeout 900
  fi
  for preset in win32 win64; do
    stage "windows $preset"
    build "$preset"
    ctest --preset "$preset" -j "$jobs" --timeout 900
  done
}
tsan() { build tsan; no_aslr ctest --preset tsan -j "$jobs" --timeout 900; }
m32() {
  build m32
  file build-m32/bin/tavdv_unit_tests 2>/dev/null | grep -q 'ELF 32-bit' ||
    { echo "m32: the unit test binary is not 32-bit" >&2; exit 1; }
  ctest --preset m32 -j "$jobs" --timeout 900 -L unit
}

# cmake --install into a scratch prefix, then each tests/install/check_*.sh PREFIX in turn; all
# of them run, and the stage fails if any did.
install_checks() {
  build release
  local prefix=$PWD/build/install-prefix
  rm -rf "$prefix"
  cmake --install build --prefix "$prefix" >/dev/null
  local failed=()
  for check in tests/install/check_*.sh; do
    stage "install: $(basename "$check" .sh)"
    bash "$check" "$prefix" || failed+=("$(basename "$check")")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "install checks failed: ${failed[*]}" >&2
    return 1
  fi
}

# Each fuzz/*_fuzz.cpp target runs over fuzz/corpus/NAME/ (NAME without _fuzz): first every seed
# once (the seeds include the regression cases of earlier finds), then mutation for the time
# given. New inputs go to a scratch corpus in the build tree, crashes to build-fuzz/artifacts/.
# Each target keeps to one core of its own accord (fuzz/one_core.cpp): a run needs no more.
fuzz() {
  local seconds=${1:-${FUZZ_SECONDS:-60}}
  # Only the fuzz targets: the shared library and the tool are not built with the fuzzer's
  # instrumentation.
  local targets=()
  for source in fuzz/*_fuzz.cpp; do
    [ -e "$source" ] && targets+=(--target "$(basename "$source" .cpp)")
  done
  [ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets"; return 0; }
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" "${targets[@]}"
  mkdir -p build-fuzz/artifacts
  local found=0
  for target in build-fuzz/bin/*_fuzz; do
    [ -x "$target" ] || continue
    found=1
    local name seeds scratch
    name=$(basename "$target" _fuzz)
    seeds=fuzz/corpus/$name
    scratch=build-fuzz/corpus/$name
    mkdir -p "$scratch" "$seeds"
    stage "fuzz $name for ${seconds}s"
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/${name}-" "$scratch" "$seeds"
  done
  [ "$found" = 1 ] || echo "fuzz: no targets built"
}

quick_bench() {
  if [ -x bench/compare ]; then
    stage "quick benchmark"
    bench/compare --quick
  elif [ -e bench/compare ]; then
    stage "quick benchmark"
    bash bench/compare --quick
  else
    echo "bench/compare not there yet: no quick benchmark"
  fi
}

case "${1:-test}" in
  deps) deps ;;
  build) build "${2:-release}" ;;
  test) deps; build "${2:-release}"; run_tests "${2:-release}" ;;
  layout32) layout32 ;;
  asan) deps; asan ;;
  tsan) deps; tsan ;;
  m32) deps; m32 ;;
  windows) deps; windows ;;
  install) deps; install_checks ;;
  fuzz) deps; fuzz "${2:-}" ;;
  lint) deps; windows_deps; build release; tools/lint.sh ;;
  demo)
    deps; build release
    bash tools/demo.sh "${2:-}" ;;
  all)
    start=$(date +%s)
    stage deps; deps
    stage release; build release; run_tests release
    # The Windows pass of the lint configures the win64 preset: the Windows stage's packages.
    stage lint; windows_deps; tools/lint.sh
    stage install; install_checks
    stage layout32; layout32
    stage asan; asan
    stage tsan; tsan
    stage m32; m32
    stage windows; windows
    stage fuzz; fuzz "${FUZZ_SECONDS:-60}"
    quick_bench
    echo "=== all done in $(( $(date +%s) - start )) s"
    ;;
  *) echo "usage: $0 {deps|build|test|layout32|asan|tsan|m32|windows|install|fuzz|lint|demo|all} [arg]" >&2; exit 2 ;;
esac
