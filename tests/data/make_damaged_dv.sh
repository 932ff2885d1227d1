#!/usr/bin/env bash
# Makes the damaged-file corpus from good DV files, into DIR/damaged/ (DIR as for
# make_test_dv.sh, which must have run: it provides pal_48k.dv). Every file below is made from
# base.dv (60 frames of 525/60, 48 kHz 16-bit stereo: two audio blocks of 30 frames) or is no
# DV at all. The damage sits in frame 7, inside the first audio block, so frames 0-6 and the
# whole second block (frames 30-59) must come out exactly as from base.dv.
#
# file                    damage                                          expected result
# ----------------------  ----------------------------------------------  -------------------------
# base.dv                 none                                            everything 0
# truncated_mid_frame.dv  the first 10 frames and half of frame 10        probe 0, 10 frames;
#                                                                         frame 10: 0x82000003
#                                                                         (video), 0x10005 (raw
#                                                                         read); audio to the end:
#                                                                         0x10012
# video_bit_flips.dv      frame 7: bits flipped in the coefficient        probe 0; frame 7 decodes
#                         bytes of every third video block                with 0; audio all 0
# audio_pack_flips.dv     frame 7: every AAUX pack byte inverted          probe 0; pictures 0;
#                                                                         audio over frame 7:
#                                                                         0x1000f with silence;
#                                                                         frame mode 0x83000010
# audio_sample_flips.dv   frame 7: bits flipped in every audio sample     probe 0; pictures 0;
#                         byte (packs intact)                             audio 0
# header_flips.dv         frame 7: section type bits of each sequence's   probe 0; frame 7:
#                         header block inverted                           0, base.dv's picture
#                                                                         (decoded from its video
#                                                                         blocks); audio 0 (audio
#                                                                         blocks intact)
# header_first_frame.dv   the same damage in frame 0                      probe 0x83000001
# pal_frame_inside.dv     frame 7 is the first 120000 bytes of a 625/50   probe 0; frame 7:
#                         frame                                           0x83000011; frame
#                                                                         mode audio 0x83000010,
#                                                                         sample-accurate
#                                                                         0x1000f (silence)
# zeroed_frames.dv        frames 7 and 8 all zero bytes                   probe 0; frames 7, 8:
#                                                                         0x00020002 with frame
#                                                                         6's picture (format 7:
#                                                                         0x83000001); audio over
#                                                                         them 0x1000f (silence)
# not_dv.dv               600000 bytes of noise (five 525/60 frames'      probe 0x83000001
#                         worth)
# empty.dv                no bytes                                        probe 0x83000001 (the
#                                                                         engine sees zeros)
# directory.dv            a directory                                     creation 0x10002
# unreadable.dv           base.dv with mode 000                           creation 0x10002 (not
#                                                                         as root: root reads it)
#
# tape/SOURCE_KIND.dv: tape damage from the damage maker (dv_damage.py) in frames 2 and 4 of
# clips of both systems (interlaced_ntsc, interlaced_pal, dvcpro_pal) and of a real camcorder
# capture, for each KIND: sta (blocks with an error status and garbage data), noise (garbage
# data with a clean status), header (every header block garbage), dropout (the whole frame
# garbage). Every frame must be served, closer to the clean decode than ffmpeg's.
#
# Files already there are kept, so a build tree makes them once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=${1:-testdata}
source "$here/dv_common.sh"
out=$top/damaged  # where make_dv writes
mkdir -p "$out"
frame=120000

[ -s "$top/pal_48k.dv" ] || { echo "make_damaged_dv.sh: run make_test_dv.sh first" >&2; exit 1; }

make_dv base.dv -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=2.002 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2.002 \
  -ac 2 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest
[ "$(stat -c %s "$out/base.dv")" -eq $((60 * frame)) ] ||
  { echo "make_damaged_dv.sh: base.dv is not 60 frames" >&2; exit 1; }

# damage NAME KIND [FRAME]: a copy of base.dv with KIND of damage in FRAME (default 7).
damage() {
  local name=$1 kind=$2 at=${3:-7}
  [ -s "$out/$name" ] && return 0
  python3 - "$out/base.dv" "$out/$name.tmp" "$kind" "$at" "$top/pal_48k.dv" <<'EOF'
import sys
src, dst, kind, at, pal = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
FRAME, SEQ, BLOCK = 120000, 12000, 80
data = bytearray(open(src, 'rb').read())
base = at * FRAME

def block(seq, index):  # byte offset of a DIF block of the damaged frame
    return base + seq * SEQ + index * BLOCK

def audio_blocks():
    return [block(s, 6 + 16 * n) for s in range(10) for n in range(9)]

def video_blocks():
    return [block(s, 7 + (n // 15) * 16 + n % 15) for s in range(10) for n in range(135)]

if kind == 'video':
    for b in video_blocks()[::3]:
        for i in range(10, BLOCK, 7):
            data[b + i] ^= 0x5A
elif kind == 'audio_pack':
    for b in audio_blocks():
        for i in range(3, 8):
            data[b + i] ^= 0xFF
elif kind == 'audio_samples':
    for b in audio_blocks():
        for i in range(8, BLOCK):
            data[b + i] ^= 0x5A
elif kind == 'header':
    for s in range(10):
        data[block(s, 0)] ^= 0xE0
elif kind == 'pal':
    data[base:base + FRAME] = open(pal, 'rb').read()[:FRAME]
elif kind == 'zero':
    data[base:base + 2 * FRAME] = bytes(2 * FRAME)
elif kind == 'truncate':
    del data[base + FRAME // 2:]
else:
    sys.exit('unknown damage ' + kind)
open(dst, 'wb').write(data)
EOF
  mv "$out/$name.tmp" "$out/$name"
}

damage truncated_mid_frame.dv truncate 10
damage video_bit_flips.dv video
damage audio_pack_flips.dv audio_pack
damage audio_sample_flips.dv audio_samples
damage header_flips.dv header
damage header_first_frame.dv header 0
damage pal_frame_inside.dv pal
damage zeroed_frames.dv zero

if [ ! -s "$out/not_dv.dv" ]; then
  ff -f lavfi -i anoisesrc=seed=7:sample_rate=48000:amplitude=1 -t 7 -f s16le -ac 1 \
    "$out/not_dv.raw.tmp"
  head -c $((5 * frame)) "$out/not_dv.raw.tmp" >"$out/not_dv.dv.tmp"
  rm -f "$out/not_dv.raw.tmp"
  mv "$out/not_dv.dv.tmp" "$out/not_dv.dv"
fi
: >"$out/empty.dv"
mkdir -p "$out/directory.dv"
[ -e "$out/unreadable.dv" ] || head -c $((5 * frame)) "$out/base.dv" >"$out/unreadable.dv"
chmod 000 "$out/unreadable.dv"
mkdir -p "$out/tape"
for source in "$top/interlaced_ntsc.dv" "$top/interlaced_pal.dv" "$top/dvcpro_pal.dv" \
  "$here/real/jj_dv-toolbox_sony_good_quality.dv"; do
  for kind in sta noise header dropout; do
    target="$out/tape/$(basename "$source" .dv)_$kind.dv"
    [ -s "$target" ] && continue
    python3 "$here/dv_damage.py" "$kind" "$source" "$target.tmp" --frames 2,4
    mv "$target.tmp" "$target"
  done
done
echo "damaged DV files ready in $out"
