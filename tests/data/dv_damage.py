#!/usr/bin/env python3
"""Damage maker: copies of raw DV files with tape damage of a chosen kind in chosen frames.

Kinds (each seeded, so a name and a seed always make the same bytes):
  sta      runs of video DIF blocks whose status says "uncorrected error" (STA 0111) and whose
           data is garbage, as a deck marks what its error correction could not mend;
  noise    the same runs with garbage data and a clean status: what a head clog or a dropout
           hands on as if it were picture;
  header   every DIF sequence's header block garbage (its ID included), the rest intact;
  dropout  the whole frame garbage.

usage: dv_damage.py KIND IN OUT --frames 2,4 [--seed N] [--runs R] [--run-length L]
"""
import argparse
import random

BLOCK = 80
SEQUENCE = 150 * BLOCK


def frame_size(data):
    """The frame size the first frame's header names (DSF bit): 144000 or 120000."""
    return 144000 if data[3] & 0x80 else 120000


def video_blocks(base, sequences):
    """Byte offsets of the video DIF blocks of a frame, in recording order."""
    return [base + s * SEQUENCE + (7 + (n // 15) * 16 + n % 15) * BLOCK
            for s in range(sequences) for n in range(135)]


def damage_runs(data, base, sequences, rng, runs, length, flagged):
    blocks = video_blocks(base, sequences)
    for _ in range(runs):
        start = rng.randrange(len(blocks) - length)
        for at in blocks[start:start + length]:
            # ID kept (bytes 0-2); STA/QNO and the 76 data bytes garbage.
            qno = rng.randrange(16)
            data[at + 3] = (0x70 if flagged else 0x00) | qno
            data[at + 4:at + BLOCK] = bytes(rng.randrange(256) for _ in range(BLOCK - 4))


def damage_frame(data, kind, frame, rng, runs, length):
    size = frame_size(data)
    sequences = size // SEQUENCE
    base = frame * size
    if kind in ("sta", "noise"):
        damage_runs(data, base, sequences, rng, runs, length, kind == "sta")
    elif kind == "header":
        for s in range(sequences):
            at = base + s * SEQUENCE
            data[at:at + BLOCK] = bytes(rng.randrange(256) for _ in range(BLOCK))
            data[at] |= 0xe0  # never a header's section type by chance
    elif kind == "dropout":
        data[base:base + size] = bytes(rng.randrange(256) for _ in range(size))
    else:
        raise ValueError(f"unknown kind {kind}")


def damage(source, target, kind, frames, seed=1, runs=4, length=12):
    data = bytearray(open(source, "rb").read())
    rng = random.Random(f"{kind}:{seed}")
    for f in frames:
        damage_frame(data, kind, f, rng, runs, length)
    with open(target, "wb") as out:
        out.write(data)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("kind", choices=["sta", "noise", "header", "dropout"])
    p.add_argument("source")
    p.add_argument("target")
    p.add_argument("--frames", required=True, help="comma-separated frame numbers")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--runs", type=int, default=4, help="damaged runs of blocks a frame")
    p.add_argument("--run-length", type=int, default=12, help="video blocks a run")
    a = p.parse_args()
    damage(a.source, a.target, a.kind, [int(f) for f in a.frames.split(",")], a.seed, a.runs,
           a.run_length)


if __name__ == "__main__":
    main()
