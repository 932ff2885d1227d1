#!/usr/bin/env bash
# One entry point for developers and CI.
#   ./ci.sh deps           install the Debian packages the project needs
#   ./ci.sh build [PRESET] configure and build (release by default)
#   ./ci.sh test [PRESET]  deps, build and run the tests (release by default)
#   ./ci.sh layout32       compile the record layout check with g++ -m32
#   ./ci.sh demo [FILE]    deps, build, then run the tavdv host on FILE (or on a sample clip
#                          it makes with ffmpeg)
#   ./ci.sh all            what CI runs
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

PACKAGES=(build-essential cmake pkg-config ffmpeg libavcodec-dev libswscale-dev libavutil-dev
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev g++-multilib clang
          libclang-rt-14-dev python3 python3-opencv valgrind)

deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() {
  local preset=${1:-release}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

run_tests() {
  local preset=${1:-release}
  ctest --preset "$preset" -j "$jobs" --timeout 900
}

layout32() {
  g++ -m32 -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I. tests/layout/record_layout_check.cpp
  echo "32-bit record layouts: ok"
}

case "${1:-test}" in
  deps) deps ;;
  build) build "${2:-release}" ;;
  test) deps; build "${2:-release}"; run_tests "${2:-release}" ;;
  layout32) layout32 ;;
  demo)
    deps; build release
    bash tools/demo.sh "${2:-}" ;;
  all)
    deps
    build release; run_tests release
    layout32
    ;;
  *) echo "usage: $0 {deps|build|test|layout32|demo|all} [preset]" >&2; exit 2 ;;
esac
