#!/usr/bin/env bash
# Lint: clang-format in check mode over every C++ file the repository tracks, then clang-tidy
# (.clang-tidy; tests/.clang-tidy for the tests) over every source the builds compile, tests,
# benchmarks and fuzz targets included: the release build's sources with its compile commands,
# the sources only the fuzz preset or the install checks' outside host compile as those builds
# compile them, and the Windows-only sources (and those with Windows branches) as the mingw-w64
# build compiles them.
#   tools/lint.sh [format|tidy|tidy-linux|tidy-windows]   all of them by default
# Environment: LINT_JOBS (parallel clang-tidy runs, default nproc), LINT_FILES (a list of
# files to format-check instead of the whole tree).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${LINT_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Sources outside the tree or made by the build (GoogleTest's, when built from source).
not_checked='^\.\./|^build'
windows_cxx=x86_64-w64-mingw32-g++-posix

format_check() {
  local files bad=()
  if [ -n "${LINT_FILES:-}" ]; then
    read -r -a files <<<"$LINT_FILES"
  else
    mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
  fi
  [ ${#files[@]} -gt 0 ] || return 0
  for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'clang-format: not formatted: %s\n' "${bad[@]}" >&2
    echo "clang-format: ${#bad[@]} of ${#files[@]} files; clang-format -i FILE fixes one" >&2
    return 1
  fi
  echo "clang-format: ${#files[@]} files formatted"
}

# The sources of a compile commands file, relative to the repository, one a line.
sources_of() {
  python3 -c '
import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"])))' "$1" |
    grep -Ev "$not_checked" | sort -u
}

# clang-tidy -p DIR over the files given, each on its own, several at once; fails when any
# file has a finding, and when there is none to check (a compile commands file gone wrong).
# GCC's own warning options are unknown to clang: not a finding. Statuses are tested by hand
# here and below: called as `tidy_linux || status=1`, a function runs without errexit.
run_tidy() {
  local dir=$1 what=$2
  shift 2
  [ $# -gt 0 ] || { echo "lint: no $what files found in $dir/compile_commands.json" >&2; return 1; }
  if ! printf '%s\n' "$@" |
    xargs -P "$jobs" -n 1 clang-tidy -p "$dir" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null; then
    echo "clang-tidy: findings in the $what files above" >&2
    return 1
  fi
  echo "clang-tidy: $# $what files clean"
}

tidy_linux() {
  [ -f build/compile_commands.json ] || { echo "lint: build the release preset first" >&2; return 1; }
  local sources=() status=0
  mapfile -t sources < <(sources_of build/compile_commands.json)
  run_tidy build Linux "${sources[@]}" || status=1
  # libFuzzer's hooks, in the fuzz targets alone (the release build replays their seeds
  # without them).
  tidy_not_released build-fuzz "fuzz preset" cmake --preset fuzz || status=1
  # The install checks' host: outside projects build it against the installed or the added
  # tree; the one that adds this tree gives its compile command (configured only).
  tidy_not_released build/lint-host "install host" cmake -S tests/install/add_subdirectory_host \
    -B build/lint-host -DTAVDV_TREE="$PWD" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON || status=1
  return "$status"
}

# tidy_not_released DIR WHAT CONFIGURE...: configures another build with the command given,
# then checks the sources of DIR's compile commands that the release build does not compile.
tidy_not_released() {
  local dir=$1 what=$2 sources=()
  shift 2
  "$@" >/dev/null || { echo "lint: cannot configure the $what build" >&2; return 1; }
  mapfile -t sources < <(comm -23 <(sources_of "$dir/compile_commands.json") \
    <(sources_of build/compile_commands.json))
  run_tidy "$dir" "$what" "${sources[@]}"
}

# The win64 preset's compile commands, rewritten for clang: the mingw-w64 target, the cross
# compiler's own C++ headers (clang does not find the posix flavour's), and none of GCC's
# options that clang refuses. Only what the Linux pass does not already see: the files the
# Windows build alone compiles and the ones with a Windows branch. The 32-bit Windows build
# compiles the same files with the same branches (no code is for one pointer width only), so
# win64 stands for both.
tidy_windows() {
  if ! command -v "$windows_cxx" >/dev/null; then
    echo "lint: the Windows pass needs $windows_cxx (./ci.sh lint installs the Windows stage's packages)" >&2
    return 1
  fi
  cmake --preset win64 >/dev/null || { echo "lint: cannot configure the win64 preset" >&2; return 1; }
  local linux_sources=() sources=()
  [ -f build/compile_commands.json ] && mapfile -t linux_sources < <(sources_of build/compile_commands.json)
  mapfile -t sources < <(sources_of build-win64/compile_commands.json |
    while read -r file; do
      if ! grep -qxF "$file" <<<"$(printf '%s\n' "${linux_sources[@]}")" || grep -q '_WIN32' "$file"; then
        echo "$file"
      fi
    done)
  mkdir -p build-win64/lint
  python3 - "$windows_cxx" "${sources[@]}" <<'EOF' || return 1
import json, os, shlex, subprocess, sys
cxx, wanted = sys.argv[1], set(sys.argv[2:])
probe = subprocess.run([cxx, "-E", "-v", "-x", "c++", os.devnull], capture_output=True,
                       text=True, check=True).stderr.splitlines()
found = probe[probe.index("#include <...> search starts here:") + 1:probe.index("End of search list.")]
headers = [os.path.normpath(d.strip()) for d in found if "/c++" in d]
refused = ("-fno-keep-inline-dllexport",)
out = []
for entry in json.load(open("build-win64/compile_commands.json")):
    if os.path.relpath(os.path.join(entry["directory"], entry["file"])) not in wanted:
        continue
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = [a for a in args[1:] if a not in refused and not a.startswith("-Wa,")]
    system = [arg for d in headers for arg in ("-isystem", d)]
    out.append({"directory": entry["directory"], "file": entry["file"],
                "arguments": ["clang++", "--target=x86_64-w64-mingw32", "-nostdinc++"] + system + kept})
json.dump(out, open("build-win64/lint/compile_commands.json", "w"), indent=1)
EOF
  run_tidy build-win64/lint Windows "${sources[@]}"
}

case "${1:-all}" in
  format) format_check ;;
  tidy-linux) tidy_linux ;;
  tidy-windows) tidy_windows ;;
  tidy|all)
    # Every part runs, so that one report shows every finding.
    status=0
    if [ "${1:-all}" = all ]; then format_check || status=1; fi
    tidy_linux || status=1
    tidy_windows || status=1
    exit "$status"
    ;;
  *) echo "usage: $0 [format|tidy|tidy-linux|tidy-windows]" >&2; exit 2 ;;
esac
