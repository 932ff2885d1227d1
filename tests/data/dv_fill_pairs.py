#!/usr/bin/env python3
"""Gives a 1080-line clip audio in all four channel pairs.

ffmpeg writes at most two audio streams into a DV file, so the last two DIF channels of its
100 Mb/s frames carry no AAUX packs. This copies the audio blocks (AAUX pack and samples, the
block IDs kept) of DONOR's first two DIF channels into CLIP's last two, frame by frame; DONOR is
a clip of the same system and length with other tones. CLIP is replaced through a temporary
file, and left alone when it already holds those blocks.

usage: dv_fill_pairs.py CLIP DONOR
"""
import os
import sys

BLOCK = 80
SEQUENCE = 150 * BLOCK


def audio_payloads(channel, channel_size):
    """(offset, length) of the pack and sample bytes of one DIF channel's audio blocks."""
    base = channel * channel_size
    for s in range(channel_size // SEQUENCE):
        for n in range(9):
            yield base + s * SEQUENCE + (6 + 16 * n) * BLOCK + 3, BLOCK - 3


def main():
    clip_path, donor_path = sys.argv[1], sys.argv[2]
    clip = bytearray(open(clip_path, 'rb').read())
    donor = open(donor_path, 'rb').read()
    channel_size = 12 * SEQUENCE if clip[3] & 0x80 else 10 * SEQUENCE
    frame_size = 4 * channel_size
    if len(clip) != len(donor) or len(clip) % frame_size != 0:
        sys.exit('dv_fill_pairs: %s and %s are not clips of the same 1080-line system and length'
                 % (clip_path, donor_path))
    for f in range(0, len(clip), frame_size):
        for target in (2, 3):
            sources = audio_payloads(target - 2, channel_size)
            for (to, length), (frm, _) in zip(audio_payloads(target, channel_size), sources):
                clip[f + to:f + to + length] = donor[f + frm:f + frm + length]
    if bytes(clip) == open(clip_path, 'rb').read():
        return
    with open(clip_path + '.tmp', 'wb') as out:
        out.write(clip)
    os.replace(clip_path + '.tmp', clip_path)


if __name__ == '__main__':
    main()
