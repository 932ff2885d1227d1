# Helpers for the clip scripts: ff runs ffmpeg quietly; make_dv NAME ARGS... writes NAME in the
# output folder through a temporary file, unless it is already there.
out=${TESTDATA_OUT:-${1:-testdata}}
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
make_dv() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  ff "$@" -f dv "$out/$name.tmp"
  mv "$out/$name.tmp" "$out/$name"
}
